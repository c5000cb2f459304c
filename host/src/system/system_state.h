// What the host's system services keep that the host program and the tests read and set:
// configuration values, change events, the console, world preferences and RAM disks.
#pragma once

#include <cinema/types.h>

#include "host_testing.h"

#include <functional>
#include <string>
#include <vector>

namespace hostconfig {
// Sets values as the command line would ("name=value" arguments; others are ignored).
void SetConfigurationArguments(int argc, const char* const* argv);
std::vector<hosttest::ConfigurationEntry> ConfigurationEntries();
} // namespace hostconfig

namespace hostevents {
int EventAddCount();
// What a plug-in asked the application to end with (SetExitCode).
cinema::Int32 RequestedExitCode();
int DrawViewsCount();
cinema::Int32 LastDrawViewsFlags();
// Core messages broadcast to windows; a listener is called on the main thread.
int AddCoreMessageListener(std::function<void(cinema::Int32 id)> listener);
void RemoveCoreMessageListener(int handle);
int CoreMessageCount(cinema::Int32 id);
} // namespace hostevents

namespace hostconsole {
std::vector<hosttest::ConsoleLine> ConsoleLines();
std::vector<std::string> ConsoleTexts();
void ClearConsole();
// Whether lines are also written to stderr.
void EchoConsole(bool on);
} // namespace hostconsole

namespace hostprefs {
// Where SaveWorldPreferences writes (and whence the host reads at start-up).
void SetPreferencesFile(const std::string& path);
bool LoadWorldPreferences();
int WorldPreferencesSaveCount();
// Forgets every container; the host's own comes back with its first-start values.
void ResetWorldPreferences();
} // namespace hostprefs

namespace hostvfs {
void FailRamDiskCreation(int n);
} // namespace hostvfs
