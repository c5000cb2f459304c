// The Custom Projector's state: the one record of what a projector keeps between the
// host's calls (its placement, records, optics, the build it made, the moves it follows,
// the drags, the casing settle, the beam frame, the view's icons and its materials) and
// the steps its callbacks run, with the behaviour that reads and writes that state: the
// optics, the handle calls and the teleport. The generator (projector_generator.h) is the
// host's side: it is this record, keeps the host's overrides and runs them here, so the
// public members below are the ones the projector is known by. Called on the node's
// thread, as the node is.
#pragma once

#include <cinema/cinema.h>

#include "optics/gadget_data.h"
#include "optics/optics_operations.h"  // with the optics result, the optics types and the record cache
#include "viewport/handle_drags.h"
#include "viewport/image_circle_overlay.h"
#include "viewport/projector_handles.h"
#include "viewport/throw_ratio_gauge.h"
#include "viewport/viewport_icons.h"

#include <maxon/jobs.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cinema {

class ProjectorGenerator;
struct BeamLook;
struct BeamPlan;
struct DrawnPicture;
struct ProjectorSettings;

class ProjectorNode {
public:
  explicit ProjectorNode(ProjectorGenerator& generator) : generator_(generator) {}
  ~ProjectorNode();
  ProjectorNode(const ProjectorNode&) = delete;
  ProjectorNode& operator=(const ProjectorNode&) = delete;

  using Placement = ProjectorPlacement;
  using ShiftPair = optics::ShiftPair;

  // The host's callbacks run these behind a guard that keeps exceptions from the host.
  BaseObject* BuildVirtualObjects(BaseObject* op, const HierarchyHelp* hh);
  EXECUTIONRESULT ExecutePass(BaseObject* op, BaseDocument* doc, BaseThread* bt, Int32 priority,
                              EXECUTIONFLAGS flags);
  Bool HandleMessage(GeListNode* node, Int32 type, void* data);
  DRAWRESULT DrawPass(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh);

  // ---- what the node keeps ----
  const Placement& GetPlacement() const { return placement_; }  // as saved and copied with the node
  // The database projector's records, a snapshot the caller may keep on any thread.
  std::shared_ptr<const DbRuntimeData> GetCachedDbRuntimeData(const BaseContainer* bc) const {
    return records_.Get(bc);
  }
  const ProjectorRecordCache& GetRecordCache() const { return records_; }
  const OpticsResult& LastOptics() const { return optics_; }
  const kestrune::ReachPolygon& GetStackShiftProbes() const { return stackShiftProbes_; }
  Int32 PendingAutoLensId() const { return pendingAutoLensId_; }  // the lens choice's last, for the build's lens pin
  ProjectorHandles& Handles() { return handles_; }  // the drag state; the drag services arm a body drag through it
  // The overlay and the gauge as the last draw and the running drag left them.
  ImageCircleOverlay& Overlay() { return overlay_; }
  ThrowRatioGauge& Gauge() { return gauge_; }
  void ClearMaterialsMade() { materialsMade_ = false; }  // the next pass makes them anew (the display reset asks)
  // The image-circle outline of a custom projector, after an edit of its shift travel.
  void RebuildCustomIcDrawState(const BaseContainer* bc) const { records_.RebuildCustomIcDrawState(bc); }

  // ---- the file and the copy ----
  // The placement a file held, taken as the node's own: points beyond the scene's range
  // held within it (the console says so, naming the projector), and no re-placing.
  void TakeStoredPlacement(const String& name, Placement p);
  // What a copy of the projector carries: its placement, the last build's base point and
  // beam, the pending lens and the restore and move flags. The records and the drawing
  // are the copy's own to load; it sees its own position before it follows moves.
  void CopyInto(ProjectorNode& copy) const;
  // A projector read from a scene stands within the scene's range: its placement (and,
  // without its own data, the saved positions its first build restores) beyond it is held
  // within it, one that is not a number replaced, and the console says so once.
  void HoldLoadedPlacement(BaseObject* op);
  // A resolution beyond what a projector has, held and said once at load.
  void HoldLoadedResolution(BaseObject* op);

  // ---- the build ----
  // Whether the last build is stale, as the host asks between builds: moved, or the slide
  // renderer came or went, or its slide changed. False before the first build.
  Bool BuildIsStale(BaseObject* op) const;
  // Turns the object to a global rotation through the parameter interface; the build takes it as its aim.
  void SetAimRotationTracked(BaseObject* op, const Matrix& globalRotation);
  // The measured throw distance 60014, unless suppressed or without an aim point.
  void PublishTargetDistance(BaseObject* op, Bool suppress);
  // The aim point the panels start from: the aim point, else the point the throw reaches.
  Bool TargetWorldForPanel(BaseObject* op, Vector& out) const;
  // After the model or lens changed: moves the object so that the body's base point keeps its world position.
  void CompensateProjBaseForNewBuild(BaseObject* op, const DbRuntimeData* records);

  // ---- the materials and the casing settle ----
  // Main thread: the slide, casing and catalogue materials this projector needs.
  void EnsureProjectorMaterialsForGvo(BaseObject* op, BaseDocument* doc);
  // A run of casing edits becomes one casing material half a second after the last. Main thread.
  void ScheduleCasingSettle(BaseObject* projector);
  // Marks a casing edit: the settle waits half a second after the last one.
  void StampCasingEdit() { lastCasingEdit_ = Int64(GeGetMilliSeconds()); }

  // ---- optics and stacking (optics/optics_operations.h); records null: taken from the node's cache ----
  bool ResolveThrowRatioRange(const BaseContainer* bc, const DbRuntimeData* records, double widthCm,
                              double& minimum, double& maximum) const;
  bool AutoSelectLensForThrowRatio(BaseObject* op, BaseContainer* bc, bool keepBase);  // keepBase: the base stays put
  void RecalculateBasicOptics(BaseObject* op, const DbRuntimeData* records, bool holdWidth);
  bool ApplyScreenWidthInput(BaseContainer* bc, double widthCm, BaseObject* op);
  // Any edit of the driving input: writes it, says if anything changed; a distance moves a projector that follows
  // its target along its aim.
  bool ApplyDrivingInput(BaseObject* op, BaseContainer* bc, const DrivingInputEdit& edit);
  // Then: the lens for the new throw ratio (when chooseLens), the custom fields into their ranges, the recompute.
  void FollowDrivingInput(BaseObject* op, BaseContainer* bc, std::shared_ptr<const DbRuntimeData> records,
                          bool chooseLens, bool holdWidth);
  double SnapScreenWidthOutOfLensGap(const BaseContainer* bc, const DbRuntimeData* records, double widthCm,
                                     double distanceCm) const;
  void UpdateThrowRatioFromWorldDistance(BaseObject* op, BaseContainer* bc);
  void ResyncOpticsToWorldTarget(BaseObject* op, BaseContainer* bc, const DbRuntimeData* records);
  void HandleFreeTargetToggle(BaseObject* op, bool freeTarget);
  bool ApplyCalcBlockInput(BaseContainer* bc, const CalcBlockData& block, BaseObject* op);
  bool ApplyTargetDistanceInput(BaseObject* op, BaseContainer* bc, const CalcBlockData& block);
  void RefreshStackShiftProbes(const BaseContainer* bc);
  ShiftPair ClampMatrixShift(double x, double y) const;
  ShiftPair ClampMatrixShiftAxisFollow(bool horizontal, double x, double y, double wanted) const;
  ShiftPair SnapShiftPairToDisplayPrecision(double x, double y) const;
  void ClampCustomParameters(BaseObject* op, const DbRuntimeData* records);
  bool ReconcileStackOrigin(BaseObject* op);
  void MoveRigRigidly(BaseObject* op, const Vector& worldMove);
  bool GetWorldConeData(BaseObject* op, ProjectorConeData& cone) const;

  // ---- the host's handle calls ----
  void GetHandle(BaseObject* op, Int32 i, HandleInfo& info);
  void SetHandle(BaseObject* op, Int32 i, Vector p, const HandleInfo& info);
  Int32 DetectHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, QUALIFIER qualifier);
  Bool MoveHandle(BaseObject* op, BaseObject* undo, const Vector& mouse, Int32 i, QUALIFIER qualifier, BaseDraw* bd);
  // The gauge's edits: a slot's lens (at its representative throw ratio unless the current one lies in its range).
  void ApplyTrGaugeLensPick(BaseObject* op, BaseContainer* bc, const TrGaugeSlot& slot);
  void ApplyTrGaugeThrowRatio(BaseObject* op, BaseContainer* bc, double throwRatio);
  // The gauge's bar under a point of the view, and the start of its drag there.
  const TrGaugeSlot* TrGaugeBarAt(double x, double y) const { return gauge_.BarAt(x, y); }
  void BeginTrGaugeDrag(BaseDraw* bd, double x, double y) { gauge_.BeginDrag(bd, x, y); }
  // Main thread: the origin onto a handle for its drag, nothing visibly moving; target and rig drags pin the lens.
  void TeleportToHandle(BaseObject* op, Int32 handle);
  void SavePositionsToContainer(const BaseObject* op, BaseContainer* bc) const;  // the saved positions (1068537)
  // Brings the origin back to the pinned lens and drops the pin.
  void RestoreLensAnchorAfterTargetMove(BaseObject* op);
  // Ends a handle drag: clears the drag state (message 32 of the host).
  void EndHandleDrag();
  // Before a handle interaction (message 1021543): the width drag's start values, the
  // drags' started flags cleared, and whether Shift is held now.
  void PrepareHandleInteraction(BaseObject* op);

  // ---- drawing and the heads-up icons (parts in viewport/) ----
  Vector GetDrawPivot(const BaseObject* op) const;  // the object-space point the projector is drawn about
  // The banking ring in object space: centre, unit axes (x, y span the ring) and radius.
  bool GetBankingRingFrame(const BaseObject* op, const BaseContainer* bc, Vector& centre, Vector& x, Vector& y,
                           Vector& z, double& radius) const;
  bool BankingKnobScreenLookThrough(BaseObject* op, BaseDraw* bd, const BaseContainer* bc, const HandleInfo& info,
                                    Vector& pos, double& angle) const;
  void LoadIconBitmaps() { icons_.Load(); }  // the node's icon set, from the process-wide cache
  // The overlay's reach schematic on screen (with the node's outline) and its grip.
  IcScreenTransform ComputeIcScreenTransform(BaseObject* op, BaseDraw* bd) const;
  bool IcGripCorner(BaseObject* op, BaseDraw* bd, double& gx, double& gy) const;

private:
  // ---- the build's steps, in the order BuildVirtualObjects runs them ----
  // What the assembly builder hands back: its root and where the model's light leaves.
  struct BuiltAssembly {
    BaseObject* root = nullptr;
    Vector direction{0, 0, -1};
    Vector basePoint;
    Bool hasBasePoint = false;
  };
  // What a build depends on besides the object's data and cache: where the object stands,
  // the renderer and the slide.
  struct BuildInputs {
    Matrix mg;
    Int32 renderMode = 0;  // 0 another renderer, 1 the slide renderer in the editor, 2 while rendering
    UInt32 slideChecksum = 0;  // the slide's, under the slide renderer
  };
  static BuildInputs BuildInputsNow(BaseObject* op, BaseDocument* doc, const HierarchyHelp* hh);
  // Whether they differ from the last build's. Without the build flags (renderingKnown
  // false) a render and the editor count as one.
  Bool DiffersFromBuild(const BuildInputs& now, bool renderingKnown) const;
  // Whether the last build is stale; notes the render mode and the slide's checksum.
  Bool NeedsRebuild(BaseObject* op, BaseDocument* doc, const HierarchyHelp* hh);
  void FollowUserMoves(BaseObject* op, BaseContainer* bc, Bool freeTarget);
  // The records, the clamps and the recompute, and the aim kept on its point.
  std::shared_ptr<const DbRuntimeData> RefreshOptics(BaseObject* op, BaseContainer* bc, Bool freeTarget);
  // Turns the root so the light leaves along the aim; answers the beam origin in the world.
  Vector PlaceAssemblyRoot(BaseObject* op, BaseContainer* bc, BaseObject* root, const ProjectorSettings& s,
                           const Matrix& modelFrame);
  void RememberBuild(BaseObject* op, BaseContainer* bc, const BuiltAssembly& built, const Matrix& modelFrame,
                     const Vector& beamOriginWorld, Bool freeTarget);
  void ConfigureCameraAndBeams(BaseObject* op, BaseDocument* doc, const HierarchyHelp* hh, const BuiltAssembly& built,
                               const DbRuntimeData* record, Int32 mode, bool recomputedStack);

  // ---- parameter edits and the build's follow-ups ----
  void FollowParameterSet(BaseObject* op, BaseContainer& bc, Int32 id);
  // Its parts, by what the parameter m (a gadget read as the parameter it drives) is:
  // casing and frame, placement and optics (false for a read-out: nothing follows), display.
  void FollowCasingEdit(BaseObject* op, BaseContainer& bc, Int32 m, bool custom);
  bool FollowPlacementOrOpticsEdit(BaseObject* op, BaseContainer& bc, Int32 m, bool custom);
  void FollowDisplayEdit(BaseObject* op, BaseContainer& bc, Int32 m, bool custom);
  void FollowUpOptics(BaseObject* op, BaseContainer& bc, Int32 changedId);
  void FitCustomFrame(BaseContainer& bc) const;
  void FirstBuild(BaseObject* op, BaseContainer* bc);
  void FollowMove(BaseObject* op, BaseContainer* bc, Bool freeTarget);
  void KeepAimPointAttached(BaseObject* op, Bool freeTarget);
  void PlaceMissingAimPoint(BaseObject* op, const BaseContainer* bc, Bool freeTarget);
  void TurnTowardsAim(BaseObject* op, const BaseContainer* bc);
  void LensChangeFollowUp(BaseObject* op, BaseContainer* bc, const Vector& basePoint, const Vector& direction,
                          Bool hasBasePoint, Bool freeTarget);
  void RestorePending(BaseObject* op);
  // A typed throw distance: without a followed target it is written; with one the
  // projector moves along its aim until the distance holds.
  bool MoveToThrowDistance(BaseObject* op, BaseContainer* bc, double distanceCm);
  void ReportMissingRecord(BaseObject* op, const BaseContainer* bc, Bool missing);
  void ReportLensNotOffered(BaseObject* op, const BaseContainer* bc);
  Bool MaterialsStillThere(BaseDocument* doc) const;

  // ---- the casing settle ----
  Bool ArmCasingSettleTimer(std::shared_ptr<BaseLink> link, Int64 milliseconds);
  static void RunCasingSettle(const std::shared_ptr<BaseLink>& link);

  // ---- the beam frame ----
  // The beam's axes in object space, kept by the build for the optics and the drawing.
  void SetBeamFrame(const Matrix& frame) { beamFrame_ = frame; }
  // Set when a typed distance moved the projector or wrote the throw distance; the next
  // parameter message takes it.
  bool ConsumeTypedDistancePending() { return std::exchange(typedDistancePending_, false); }

  // ---- drawing, handles and the heads-up icons ----
  // The host's handle detection, in the order DetectHandle asks: with Ctrl held (the gauge
  // moved or resized, the body dragged off a copy left behind), the throw-ratio gauge
  // (nothing when (x, y) is not on it), then the handles, the overlay and the body.
  Int32 DetectCtrlHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, bool click);
  std::optional<Int32> DetectGaugeHandle(BaseObject* op, BaseDraw* bd, BaseContainer* bc, Int32 x, Int32 y,
                                         bool click);
  Int32 DetectViewHandle(BaseObject* op, BaseDraw* bd, BaseContainer* bc, Int32 x, Int32 y, bool click);
  // Arms handle h for a drag from the press at (x, y); answers h.
  Int32 ArmHandle(BaseObject* op, Int32 h, Int32 x, Int32 y);
  // A click on the banking handle: a double click levels the projector, else a drag.
  Int32 ClickBanking(BaseObject* op, BaseContainer* bc, Int32 x, Int32 y);
  // The placement and the beam frame as the drawing and the handles read them.
  ProjectorPose Pose() const;
  DRAWRESULT DrawHandlesPass(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh);
  // The heads-up icons of the handles as the view shows them: `at` where the handle's own
  // point (or the look-through place) puts it, `shown` where it is drawn, moved off the
  // target's icon and the others when their discs would cover each other.
  struct HudIconSpot {
    Int32 handle = -1;
    ProjectorIcon icon = ProjectorIcon::AXIS_CENTRE;
    Vector at, shown;
    double angle = 0;
  };
  std::vector<HudIconSpot> HudIconSpots(BaseObject* op, BaseDraw* bd, bool lookThrough) const;
  // What the beam of the picture p needs of the optics: the lenses' range, the stack's units.
  BeamPlan BeamPlanFor(const DrawnPicture& p) const;
  void DrawThrowRatioGauge(BaseObject* op, BaseDraw* bd, const DrawnPicture& p, const BeamLook& look);
  // One drag step of the gauge's handles: 7 the throw ratio, 8 its place, 9 its size.
  void MoveGaugeHandle(BaseObject* op, const Vector& mouse, Int32 handle);
  // Makes a copy of the projector stay where it stood while the original is dragged on.
  void LeaveCtrlDuplicate(BaseObject* op);
  void DrawIcOverlayObjectPass(BaseObject* op, BaseDraw* bd, const BaseContainer& bc, double aspect);
  void DrawIcOverlayHandlesPass(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh, const BaseContainer& bc,
                                double aspect);
  BaseBitmap* IconBitmap(ProjectorIcon icon) const { return icons_.Get(icon); }

  // The generator this record is: its host-side members and the host's defaults.
  ProjectorGenerator& generator_;

  // ---- the moves the node follows (CopyTo carries the restore and the first-build and skip-move flags) ----
  Vector restorePosition_;
  Bool restorePending_ = false;
  Bool firstBuildDone_ = false;
  Vector lastSeenPosition_;
  Bool lastSeenValid_ = false;
  Bool ignoreNextMove_ = false;
  // Set when the node was read from a file (its own data or a scene's load, with or
  // without that data): the first reconciliation then takes the rig as the file placed it
  // and checks the stored stack origin against the settings.
  Bool storedOriginUnchecked_ = false;
  Matrix anchorFollowFrame_;
  Bool anchorFollowValid_ = false;
  Bool rotationLockApplied_ = false;
  Matrix aimFrame_;
  Bool shiftHeld_ = false;

  // ---- the last build (CopyTo carries its base point and beam direction) ----
  Matrix builtMg_;
  Bool built_ = false;
  Vector basePoint_;
  Vector projectionDirection_;
  Bool baseValid_ = false;
  Vector beamOrigin_;
  Bool hasBasePoint_ = false;
  Int32 renderMode_ = 0;
  UInt32 slideChecksum_ = 0;
  Int64 reportedMissingKey_ = 0;
  // Where the view gobos this projector leaves behind are kept: compared, never used.
  const BaseDocument* goboDocument_ = nullptr;
  UInt64 objectGuid_ = 0;

  // ---- the casing settle: a run of casing edits becomes one material ----
  Int64 lastCasingEdit_ = 0;
  Int64 lastCasingArm_ = 0;
  maxon::TimerRef casingTimer_;

  // ---- the beam frame ----
  // The beam leaves along the object's +Z until the build says otherwise; it travels
  // along the frame's -Z.
  Matrix beamFrame_{Vector(), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)};
  Bool typedDistancePending_ = false;

  // ---- heads-up drawing ----
  // The lenses the last beam drawing collected: the gauge's.
  std::vector<LensThrowRange> drawLensRanges_;
  // The icon set: the icon cache's pointers, not owned.
  HandleIconSet icons_;

  // ---- what the host's calls read and write (CopyTo carries the placement and the pending lens) ----
  ProjectorRecordCache records_;
  Placement placement_;
  Int32 pendingAutoLensId_ = 0;
  OpticsResult optics_;
  kestrune::ReachPolygon stackShiftProbes_;  // the corner machines' shift offsets both clamps test
  ProjectorHandles handles_;
  ThrowRatioGauge gauge_;
  ImageCircleOverlay overlay_;

  // ---- the materials ----
  Bool materialsMade_ = false;
  UInt32 materialsDirty_ = 0;
  // The materials the last making found or made: while each still lies in the document, nothing needs making again.
  std::vector<BaseLink> materialLinks_;
};

} // namespace cinema
