// The Custom Projector object (1067157): its node, saved placement, copy, move test and the
// deferred viewport redraw. The host calls a node's members only for that node; the redraw
// request may come from any thread.
#pragma once

#include <cinema/cinema.h>

#include "projector/projector_record_cache.h"

namespace cinema {

class ProjectorGenerator : public ObjectData {
public:
  static NodeData* Alloc();

  Bool Init(GeListNode* node, Bool isCloneInit) override;
  Bool Read(GeListNode* node, HyperFile* hf, Int32 level) override;
  Bool Write(const GeListNode* node, HyperFile* hf) const override;
  Bool CopyTo(NodeData* dest, const GeListNode* snode, GeListNode* dnode, COPYFLAGS flags,
              AliasTrans* trn) const override;
  void CheckDirty(BaseObject* op, const BaseDocument* doc) override;
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override;

  // Queues at most one main-thread job that redraws the views. Any thread.
  static void RequestDeferredViewportRedraw();

  // Placement state as saved with the node.
  struct Placement {
    Int32 lastHandle = 0;     // 0 body, 2 target, 3 screen width, 4 lens-shift tile, 5 banking, 6 rig
    Vector anchorPoint;       // world cm: the picture's centre the projector aims at
    Bool anchorValid = false;
    Vector targetPoint;       // world cm: where the beam origin is pinned
    Bool targetValid = false;
    Vector targetOffset;      // object space cm: (0, 0, d)
  };
  const Placement& GetPlacement() const { return placement_; }
  void SetPlacement(const Placement& p) { placement_ = p; }

  Bool IsFirstBuildDone() const { return firstBuildDone_; }
  Bool IsRestorePending() const { return restorePending_; }
  const Vector& GetRestorePosition() const { return restorePosition_; }
  Bool IsLastSeenValid() const { return lastSeenValid_; }
  Bool IsAnchorFollowValid() const { return anchorFollowValid_; }

  // The database projector's records, a snapshot the caller may keep on any thread.
  std::shared_ptr<const DbRuntimeData> GetCachedDbRuntimeData(const BaseContainer* bc) const {
    return records_.Get(bc);
  }
  const ProjectorRecordCache& GetRecordCache() const { return records_; }

private:
  ProjectorRecordCache records_;
  Placement placement_;

  Vector restorePosition_;
  Bool restorePending_ = false;
  Bool firstBuildDone_ = false;
  Vector lastSeenPosition_;
  Bool lastSeenValid_ = false;
  Bool ignoreNextMove_ = false;
  Int32 pendingAutoLensId_ = 0;

  Matrix builtMg_;
  Bool built_ = false;
  Vector basePoint_;
  Vector projectionDirection_;
  Bool baseValid_ = false;
  Vector beamOrigin_;
  Bool hasBasePoint_ = false;
  Matrix anchorFollowFrame_;
  Bool anchorFollowValid_ = false;
};

Bool RegisterProjectorGenerator();

// Each does nothing unless document is set and the call runs on the main thread.
void ProjectorApplyLuminosityToMaterials(BaseDocument* document);
void ProjectorLensLightLossPrefChanged(BaseDocument* document);
void ProjectorMirePrefsChanged(BaseDocument* document);

} // namespace cinema
