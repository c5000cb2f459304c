// Threads the plug-in starts of its own (start-up sync, lens preload). They are detached,
// but counted: at the end of activity and at unload the plug-in raises a shutdown flag and
// waits a bounded time for them, so that none runs on into an unloaded module.
#pragma once

#include <chrono>
#include <functional>

namespace cinema {

// Starts body on a detached thread. False, with body not run, when the plug-in is
// shutting down or the system refuses the thread; never throws.
bool BwStartThread(std::function<void()> body);

// True once shutdown began; long-running bodies check it and return early.
bool BwThreadsStopping();

// Raises the shutdown flag and waits up to timeout for the live threads to end;
// answers whether none is left.
bool BwStopThreads(std::chrono::milliseconds timeout);

// Waits up to timeout for the live threads to end on their own, without asking them to
// stop; answers whether none is left.
bool BwWaitForThreads(std::chrono::milliseconds timeout);

// Clears the shutdown flag (a new start of the plug-in).
void BwAllowThreads();

int BwLiveThreadCount();

} // namespace cinema
