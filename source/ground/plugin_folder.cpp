/*
 * Keeps the plug-in's root path, handed out by reference so that a later set shows through it, and
 * registers the update channel switch, off by default.
 */
#include "ground/plugin_folder.h"

namespace cinema {

Bool g_tarsel_beta_database = maxon::ConfigurationRegisterBool(
    "g_tarsel_beta_database", false, maxon::CONFIGURATION_CATEGORY::DEVELOPMENT,
    "Route the projector database update check to the beta/test CDN instead of production.");

namespace {

std::filesystem::path g_pluginRootPath;

} // namespace

const std::filesystem::path& GetPluginRootPath() { return g_pluginRootPath; }

void SetPluginRootPath(const std::filesystem::path& folder) { g_pluginRootPath = folder; }

} // namespace cinema
