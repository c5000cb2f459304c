// The process-wide shared handle on the projector catalogue: resolved below the plug-in
// folder, loaded on first use and loaded again when the file changes.
#pragma once

#include <cinema/cinema.h>

#include <ProjectorDatabase.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace cinema {

bool ResolveProjectorDbPath(std::filesystem::path& out);
// Hands the library the key of the enciphered database (once); the update client's
// installer needs it to check a download before the shared handle ever loaded.
void InstallProjectorDbKey();
// The current catalogue, or empty. Any thread.
std::shared_ptr<kestrune::ProjectorDatabase> GetSharedProjectorDatabase();
std::filesystem::path SharedProjectorDbPath();
// Warms the model cache with the projector's other lenses on a thread of its own.
void PreloadProjectorLensGeometryAsync(int projectorId, int skipLensId);

namespace projector_db_detail {
// Replaces the development candidates tried after the installed database (tests).
void SetDevelopmentCandidates(std::vector<std::filesystem::path> candidates);
// Forgets the loaded database and the preload set (tests).
void ResetSharedDatabase();
// Database loads started so far.
int LoadCount();
// Preload threads started so far.
int PreloadCount();
} // namespace projector_db_detail

} // namespace cinema
