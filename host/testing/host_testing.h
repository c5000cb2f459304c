// Controls of the host for tests and the host program only; never used by the plug-in.
#pragma once

#include <cinema/cinema.h>

#include "../src/detail/system_records.h"

#include <functional>
#include <string>
#include <vector>

namespace hosttest {

using cinema::Int32;
using cinema::Int64;

// ---- console ----
using hostdetail::ConsoleLine;
std::vector<ConsoleLine> ConsoleLines();
std::vector<std::string> ConsoleTexts();
void ClearConsole();
// Whether lines are also written to stderr (on by default).
void EchoConsole(bool on);
// Whether a job, an evaluation or a drawing failed for want of memory (its line says
// "out of memory"); and forgetting it.
bool RanOutOfMemory();
void ForgetOutOfMemory();

// ---- threads, jobs, clock ----
// Makes the calling thread the host's main thread.
void ClaimMainThread();
// Runs the jobs queued so far (and those they queue) on the calling thread; answers how many ran.
int PumpMainThread();
int PendingJobs();
int PendingTimers();
// Makes the next n job posts fail as if out of memory.
void FailNextJobPosts(int n);
// Moves the host's clock on; timers that fall due post their jobs.
void AdvanceClock(Int64 milliseconds);
Int64 ClockMilliseconds();
// The clock follows real time from now on, as in the host program (advancing it still adds);
// off, it is the tests' virtual clock again.
void SetClockFollowsRealTime(bool on);
// Pumps jobs and moves the clock to each next timer until nothing is left or the clock
// would pass limitMs from now; answers whether it became idle.
bool RunUntilIdle(Int64 limitMs);
// Asks the work on the thread to stop, as the host does when the user breaks.
void RequestBreak(cinema::BaseThread& thread);
// Milliseconds until the next timer falls due, or -1 without timers.
Int64 NextTimerDelay();
// Threads a ParallelFor uses, the caller's included; 0 (the default) uses every worker.
void SetParallelThreads(int threads);
// The same, leaving out the repeating ticks of open windows (idle time, not work).
Int64 NextWorkTimerDelay();
// Jobs run so far that were not such ticks.
int WorkJobsRun();

// ---- documents ----
// Frees every document the host holds (before plug-in modules are unloaded).
void FreeAllDocuments();
// Evaluates the active document after a change event (EventAdd) on a worker thread while
// the main thread waits, as a host does during playback and drags; a redraw (DrawViews)
// still evaluates on the main thread. Off at start.
void EvaluateOnWorkerThread(bool on);
bool EvaluatesOnWorkerThread();
// One pass of the active document as a change event runs it: on a worker thread in that
// mode (the main thread waits). False without an active document or when the pass fails.
bool EvaluateActiveDocument();
// Gives op a generator cache as a build does (the old cache is freed).
void SetGeneratorCache(cinema::BaseObject& op, cinema::BaseObject* cache);

// ---- file names ----
// A path of exactly these bytes, UTF-8 or not, as the system hands out names (a String
// would replace each byte that is not UTF-8); and the bytes a path holds.
cinema::Filename FilenameOfBytes(const std::string& bytes);
std::string BytesOfFilename(const cinema::Filename& name);

// ---- bitmaps ----
// A copy of the bitmap's raw storage: its RGB rows.
std::vector<cinema::UChar> BitmapBytes(const cinema::BaseBitmap& bmp);
// Saves the bitmap as a PNG file at path, replaced whole: empty, or why not (the
// system's reason, never a guess made by opening the file).
std::string SavePng(const cinema::BaseBitmap& bmp, const std::string& path);

// ---- change events ----
// Calls of EventAdd so far.
int EventAddCount();
// Redraws made by DrawViews on the main thread so far, and the flags of the last one.
int DrawViewsCount();
Int32 LastDrawViewsFlags();
// The status a plug-in set with SetExitCode (0 when none did), and back to 0.
Int32 ExitCode();
void ResetExitCode();
// Core messages broadcast to windows (604 after EventAdd, once per pump however many
// EventAdd calls came before it). A listener is called on the main thread.
int AddCoreMessageListener(std::function<void(Int32 id)> listener);
void RemoveCoreMessageListener(int handle);
// Broadcasts of id so far.
int CoreMessageCount(Int32 id);

// ---- configuration ----
// Sets values as the command line would ("name=value" arguments; others are ignored).
void SetConfigurationArguments(int argc, const char* const* argv);
using hostdetail::ConfigurationEntry;
std::vector<ConfigurationEntry> ConfigurationEntries();

// ---- registration ----
using hostdetail::PluginKind;
const char* KindName(PluginKind kind);
using hostdetail::Registration;
std::vector<Registration> Registrations();
// Makes registration attempt number n (1-based, counted from now on) fail; 0 clears.
void FailRegistration(int n);
// Forgets every registration (and the plug-in objects the host holds).
void ResetRegistrations();
// The icon copy the host keeps for a plug-in id, or null.
const cinema::BaseBitmap* RegisteredIcon(Int32 id);

// ---- world preferences ----
// Where SaveWorldPreferences writes (and whence the host reads at start-up).
void SetPreferencesFile(const std::string& path);
bool LoadWorldPreferences();
// Forgets every container; the host's own comes back with its first-start values.
void ResetWorldPreferences();
// Calls of SaveWorldPreferences so far (whether the file could be written or not).
int WorldPreferencesSaveCount();

// ---- RAM disk ----
void FailRamDiskCreation(int n);

// ---- HyperFile ----
// The next n typed reads or writes on hf succeed, then every call fails.
void FailHyperFileAfter(cinema::HyperFile* hf, int n);

} // namespace hosttest
