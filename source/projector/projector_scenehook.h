// The "Projector Interaction" scene hook (1069639) as far as the core needs it: the
// per-document projector registry; and the process-wide shared database handle.
#pragma once

#include <cinema/cinema.h>

#include <ProjectorDatabase.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace cinema {

class LumaMapOverlay;
struct LumaMapOverlayDeleter {
  void operator()(LumaMapOverlay* overlay) const;
};

class ProjectorSceneHook : public SceneHookData {
public:
  static NodeData* Alloc();
  ~ProjectorSceneHook() override;

  EXECUTIONRESULT Execute(BaseSceneHook* node, BaseDocument* doc, BaseThread* bt, Int32 priority,
                          EXECUTIONFLAGS flags) override;
  // The heat map in the document's active view, on the normal pass.
  Bool Draw(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, BaseDrawHelp* bh, BaseThread* bt,
            Int32 flags) override;
  // The document's heat map, made on first use (null when it cannot be made).
  LumaMapOverlay* LumaMap();
  // Brings solo in line for the document's projectors.
  void ReconcileProjectors(BaseDocument* doc);

  // Records a projector (evaluation threads; guarded by _registryLock).
  void RegisterProjector(BaseObject* projector);

  struct Entry {
    UInt64 key = 0;
    BaseList2D* object = nullptr;  // null once the projector was deleted
  };
  // A copy of the registry taken under its lock, links resolved in doc.
  std::vector<Entry> Snapshot(const BaseDocument* doc) const;

private:
  mutable maxon::Spinlock _registryLock;
  maxon::HashMap<UInt64, BaseLink*> _registry;  // owns the links
  std::unique_ptr<LumaMapOverlay, LumaMapOverlayDeleter> _lumaMap;
};

Bool RegisterProjectorSceneHook();

// ---- projector registry ----

// FNV-1a 64 over the object's marker bytes; 0 for null.
UInt64 ProjectorMarkerKey(const BaseObject* op);
void ProjectorRegistryRegister(BaseObject* projector);
// The document's registry as a snapshot taken under its lock; nothing when the document
// has no projector scene hook. Entries whose projector is gone have a null object.
std::optional<std::vector<ProjectorSceneHook::Entry>> ProjectorRegistryGetMap(BaseDocument* doc);

// ---- shared database handle ----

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
