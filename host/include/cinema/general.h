// Host services: threads, the clock, change events, the plug-in path, world preferences,
// string resources.
#pragma once

#include <cinema/basecontainer.h>
#include <cinema/filename.h>

namespace cinema {

// True on the thread that runs the host's main loop (and pumps its job queue).
BWHOST_API Bool GeIsMainThread();
// Milliseconds of the host's clock.
BWHOST_API Int32 GeGetTimer();
BWHOST_API Float GeGetMilliSeconds();
// Waits: on the host's clock on the main thread, in real time on any other.
BWHOST_API void GeSleep(Int32 milliseconds);

enum class EVENT : Int32 { NONE = 0 };
// Posts the global change event (delivered to windows as core message 604).
BWHOST_API void EventAdd(EVENT flags = EVENT::NONE);
enum : Int32 { EVMSG_CHANGE = 604 };

// Redraw flags of DrawViews.
enum class DRAWFLAGS : Int32 { NONE = 0, NO_THREAD = 0x2, NO_ANIMATION = 0x100, ONLY_ACTIVE_VIEW = 0x400 };
constexpr DRAWFLAGS operator|(DRAWFLAGS a, DRAWFLAGS b) { return DRAWFLAGS(Int32(a) | Int32(b)); }
// Redraws the views; main thread only (false elsewhere, and nothing is drawn).
BWHOST_API Bool DrawViews(DRAWFLAGS flags);

// Opens the file with the application the system associates with it; false when there is
// no such file. Main thread only. (The headless host records the call and launches nothing.)
BWHOST_API Bool GeExecuteFile(const Filename& path);

// The folder of the calling plug-in (as recorded by its entry point).
BWHOST_API Filename GeGetPluginPath();

// The world container of a plug-in id, or null. The container lives as long as the host;
// it may be read from any thread while the main thread writes it.
BWHOST_API BaseContainer* GetWorldPluginData(Int32 id);
// Stores bc under id (replacing, or merging when add is true).
BWHOST_API Bool SetWorldPluginData(Int32 id, const BaseContainer& bc, Bool add = true);
// Writes the world preferences to the host's preference file.
BWHOST_API Bool SaveWorldPreferences();

// The host's own settings, saved with the world preferences. It always exists and lives as
// long as the host.
enum : Int32 {
  WPREF_MAX_VIEWPORT_LIGHTS = 1072,  // lights the views show (int32, 20 at first start)
  WPREF_MAX_SHADOW_LIGHTS = 1073,    // lights that cast shadows in the views (int32, 40 at first start)
};
BWHOST_API BaseContainer* GetWorldContainerInstance();

// The string resources of a plug-in (its "res" folder).
class BWHOST_API GeResource {
public:
  Bool Init(const Filename& path);
  Bool Init();
  void Free();
  Bool IsLoaded() const { return _loaded; }
  // A string of the plug-in's string table, or empty.
  String LoadString(Int32 id) const;
private:
  Bool _loaded = false;
  Filename _path;
};

} // namespace cinema
