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
// The current catalogue, or empty. Any thread. Each use looks at the file for a new
// install, except within an evaluation pass (below).
std::shared_ptr<kestrune::ProjectorDatabase> GetSharedProjectorDatabase();
// A document's evaluation pass on the calling thread: within it the file is looked at on
// the first use (and again after a second), not on every use of thousands of projectors.
void BeginProjectorDbPass();
void EndProjectorDbPass();
// Held by each of the plug-in's callbacks from an evaluation pass: the pass's look at the
// file holds only while one runs. A pass the host gives up (a break, an exception, a job
// gone) never reaches its end, and a use after it must still see a new install at once.
class ProjectorDbPassCall {
public:
  ProjectorDbPassCall();
  ~ProjectorDbPassCall();
  ProjectorDbPassCall(const ProjectorDbPassCall&) = delete;
  ProjectorDbPassCall& operator=(const ProjectorDbPassCall&) = delete;
};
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
