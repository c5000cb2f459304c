// The plug-in side of the database sync at program start.
#pragma once

namespace cinema {

// Starts the sync on a thread of its own and returns at once.
void SpawnUpdateCheck();

// The sync itself; runs on the sync thread.
void SyncProjectorDatabase();

} // namespace cinema
