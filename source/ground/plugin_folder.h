// The plug-in folder every file of the plug-in is found below, and the switch that
// sends the database update check to the test channel.
#pragma once

#include <cinema/cinema.h>

#include <filesystem>

namespace cinema {

// The plug-in folder; empty until PluginStart has run. Written once on the main thread
// before any registered class runs, read-only afterwards.
const std::filesystem::path& GetPluginRootPath();
void SetPluginRootPath(const std::filesystem::path& folder);

// Routes the database update check to the test channel instead of production.
extern Bool g_tarsel_beta_database;

// Installed database, below the plug-in folder.
inline constexpr const char* kDbRelPath = "modules/kestrune/data/db/projectors.db.enc";

} // namespace cinema
