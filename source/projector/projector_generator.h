// The Custom Projector object (1067157): its node, saved placement, copy, move test and the
// deferred viewport redraw. The host calls a node's members only for that node; the redraw
// request may come from any thread.
#pragma once

#include <cinema/cinema.h>

#include "projector_record_cache.h"

#include <maxon/jobs.h>

#include <memory>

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
  Bool AddToExecution(BaseObject* op, PriorityList* list) override;
  EXECUTIONRESULT Execute(BaseObject* op, BaseDocument* doc, BaseThread* bt, Int32 priority,
                          EXECUTIONFLAGS flags) override;

  // The measured throw distance 60014, unless suppressed or without an anchor.
  void PublishTargetDistance(BaseObject* op, Bool suppress);
  // The aim point the panels start from: the anchor, else the point the throw reaches.
  Bool TargetWorldForPanel(BaseObject* op, Vector& out) const;
  // Main thread: the slide, casing and catalogue materials this projector needs.
  void EnsureProjectorMaterialsForGvo(BaseObject* op, BaseDocument* doc);
  Bool AreMaterialsMade() const { return materialsMade_; }
  void ClearMaterialsMade() { materialsMade_ = false; }
  // The frames the viewport drawing reads: the aim frame and the beam frame (object space).
  const Matrix& GetAimFrame() const { return aimFrame_; }
  const Matrix& GetBeamFrame() const { return beamFrame_; }
  void SetShiftHeld(Bool held) { shiftHeld_ = held; }

  // The casing settle: a run of casing edits becomes one new casing material half a
  // second after the last edit. Main thread.
  void StampCasingEdit() { lastCasingEdit_ = Int64(GeGetMilliSeconds()); }
  void ScheduleCasingSettle(BaseObject* projector);
  void SettleCustomCasing(BaseObject* projector, BaseDocument* doc);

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
  void FirstBuild(BaseObject* op, BaseContainer* bc);
  void FollowMove(BaseObject* op, BaseContainer* bc, Bool freeTarget);
  void KeepAnchorAttached(BaseObject* op, Bool freeTarget);
  void PlaceMissingAnchor(BaseObject* op, const BaseContainer* bc, Bool freeTarget);
  void TurnTowardsAim(BaseObject* op, const BaseContainer* bc);
  void SetAimRotationTracked(BaseObject* op, const Matrix& globalRotation);
  void LensChangeFollowUp(BaseObject* op, BaseContainer* bc, const Vector& basePoint, const Vector& direction,
                          Bool hasBasePoint, Bool freeTarget);
  void RestorePending(BaseObject* op);
  void ReportMissingRecord(BaseObject* op, const BaseContainer* bc, Bool missing);
  Bool ArmCasingSettleTimer(std::shared_ptr<BaseLink> link, Int64 milliseconds);
  static void RunCasingSettle(const std::shared_ptr<BaseLink>& link);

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

  Int32 renderMode_ = 0;
  UInt32 slideChecksum_ = 0;
  Bool rotationLockApplied_ = false;
  Bool materialsMade_ = false;
  Bool shiftHeld_ = false;
  Int64 reportedMissingKey_ = 0;
  Int64 lastCasingEdit_ = 0;
  Int64 lastCasingArm_ = 0;
  maxon::TimerRef casingTimer_;
  Matrix aimFrame_;
  Matrix beamFrame_;
};

Bool RegisterProjectorGenerator();

// Each does nothing unless document is set and the call runs on the main thread.
void ProjectorApplyLuminosityToMaterials(BaseDocument* document);
void ProjectorLensLightLossPrefChanged(BaseDocument* document);
void ProjectorMirePrefsChanged(BaseDocument* document);

} // namespace cinema
