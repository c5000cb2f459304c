// What the host's system services keep that the host program and the tests read and set:
// configuration values, change events, the console, world preferences and RAM disks.
#pragma once

#include <cinema/types.h>

#include "detail/system_records.h"
#include "detail/testing_api.h"

#include <functional>
#include <string>
#include <vector>

namespace hostconfig {
// Sets values as the command line would ("name=value" arguments; others are ignored).
BWHOST_TESTING_API void SetConfigurationArguments(int argc, const char* const* argv);
BWHOST_TESTING_API std::vector<hostdetail::ConfigurationEntry> ConfigurationEntries();
} // namespace hostconfig

namespace hostevents {
BWHOST_TESTING_API int EventAddCount();
BWHOST_TESTING_API int DrawViewsCount();
BWHOST_TESTING_API cinema::Int32 LastDrawViewsFlags();
BWHOST_TESTING_API cinema::Int32 ExitCode();
BWHOST_TESTING_API void ResetExitCode();
// Core messages broadcast to windows; a listener is called on the main thread.
BWHOST_TESTING_API int AddCoreMessageListener(std::function<void(cinema::Int32 id)> listener);
BWHOST_TESTING_API void RemoveCoreMessageListener(int handle);
BWHOST_TESTING_API int CoreMessageCount(cinema::Int32 id);
} // namespace hostevents

namespace hostconsole {
BWHOST_TESTING_API std::vector<hostdetail::ConsoleLine> ConsoleLines();
BWHOST_TESTING_API std::vector<std::string> ConsoleTexts();
BWHOST_TESTING_API void ClearConsole();
// Whether lines are also written to stderr.
BWHOST_TESTING_API void EchoConsole(bool on);
// Says "what: why" as a line that also reaches a quiet console's stderr. Never throws: when
// memory has run out and the line cannot be kept, it is written from the texts as they are.
void SayFailure(const char* what, const char* why) noexcept;
// The same inside a handler, for the exception being handled: "out of memory" for
// std::bad_alloc (remembered, see RanOutOfMemory), else its own text. Only from a catch block.
void SayCaughtFailure(const char* what) noexcept;
// Remembers that memory ran out where the failure is said in the caller's own words (a
// render that cannot take its image).
void NoteOutOfMemory() noexcept;
// Whether a failure said so far ran out of memory; and forgetting it.
BWHOST_TESTING_API bool RanOutOfMemory();
BWHOST_TESTING_API void ForgetOutOfMemory();
} // namespace hostconsole

namespace hostprefs {
// Where SaveWorldPreferences writes (and whence the host reads at start-up).
BWHOST_TESTING_API void SetPreferencesFile(const std::string& path);
BWHOST_TESTING_API bool LoadWorldPreferences();
BWHOST_TESTING_API int WorldPreferencesSaveCount();
// Forgets every container; the host's own comes back with its first-start values.
BWHOST_TESTING_API void ResetWorldPreferences();
} // namespace hostprefs

namespace hostvfs {
BWHOST_TESTING_API void FailRamDiskCreation(int n);
} // namespace hostvfs
