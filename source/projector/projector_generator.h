// The Custom Projector object (1067157), the node: the host's overrides (build, execution,
// messages, description, parameters, drawing, handles, file and copy), the members the
// projector is known by, each doing its work or handing it to the optics, hierarchy,
// materials or viewport functions in one line, and the parts it owns: the record cache,
// the placement, the last OpticsResult, the handles, the image-circle overlay and the
// throw-ratio gauge. The host calls a node's members only for that node; the redraw
// request may come from any thread.
#pragma once

#include <cinema/cinema.h>

#include "optics/gadget_data.h"
#include "viewport/handle_drags.h"
#include "viewport/image_circle_overlay.h"
#include "optics/optics_operations.h"
#include "optics/optics_result.h"
#include "settings/projector_types.h"
#include "optics/projector_optics.h"
#include "records/projector_record_cache.h"
#include "viewport/throw_ratio_gauge.h"
#include "viewport/projector_handles.h"
#include "viewport/viewport_overlays.h"

#include "CustomProjectorPreset.h"

#include <maxon/jobs.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace cinema {

class Description;
struct BeamLook;
struct BeamPlan;
struct DrawnPicture;
struct RedshiftBeam;

class ProjectorGenerator : public ObjectData {
public:
  static NodeData* Alloc();
  ~ProjectorGenerator() override;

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

  // The measured throw distance 60014, unless suppressed or without an aim point.
  void PublishTargetDistance(BaseObject* op, Bool suppress);
  // The aim point the panels start from: the aim point, else the point the throw reaches.
  Bool TargetWorldForPanel(BaseObject* op, Vector& out) const;
  // Main thread: the slide, casing and catalogue materials this projector needs.
  void EnsureProjectorMaterialsForGvo(BaseObject* op, BaseDocument* doc);
  // The next pass makes the materials anew (the display reset asks for it).
  void ClearMaterialsMade() { materialsMade_ = false; }

  // After the model or lens changed: moves the object so that the body's base point
  // keeps its world position (the rotation stays).
  void CompensateProjBaseForNewBuild(BaseObject* op, const DbRuntimeData* records);

  // The casing settle: a run of casing edits becomes one new casing material half a
  // second after the last edit. Main thread.
  void ScheduleCasingSettle(BaseObject* projector);
  void SettleCustomCasing(BaseObject* projector, BaseDocument* doc);

  // ---- Parameter surface: messages, description, parameter access, presets ----
  Bool Message(GeListNode* node, Int32 type, void* data) override;
  Bool GetDDescription(const GeListNode* node, Description* description, DESCFLAGS_DESC& flags) const override;
  Bool GetDParameter(const GeListNode* node, const DescID& id, GeData& t_data, DESCFLAGS_GET& flags) const override;
  Bool SetDParameter(GeListNode* node, const DescID& id, const GeData& t_data, DESCFLAGS_SET& flags) override;
  Bool GetDEnabling(const GeListNode* node, const DescID& id, const GeData& t_data, DESCFLAGS_ENABLE flags,
                    const BaseContainer* itemdesc) const override;

  // The preset file: BW_PRESET_FILE when set and not empty, else the user's choice.
  static bool PickPresetFile(Filename& file, bool save, const maxon::String& defaultName);
  static kestrune::CustomProjectorPreset CustomPresetOf(const BaseContainer* bc, const maxon::String& name);
  // The two button actions; each reports to the user itself.
  static void SaveCustomPreset(BaseObject* object);
  static void LoadCustomPreset(BaseObject* object);

  // Queues at most one main-thread job that redraws the views. Any thread.
  static void RequestDeferredViewportRedraw();

  // Placement state as saved with the node.
  using Placement = ProjectorPlacement;
  const Placement& GetPlacement() const { return placement_; }

  // The database projector's records, a snapshot the caller may keep on any thread.
  std::shared_ptr<const DbRuntimeData> GetCachedDbRuntimeData(const BaseContainer* bc) const {
    return records_.Get(bc);
  }
  const ProjectorRecordCache& GetRecordCache() const { return records_; }

  // ---- optics and stacking ----
  // Each works on the projector's own container through the optics functions
  // (optics/optics_operations.h), with the node's records, placement and beam frame;
  // records are the node's cached records or null (then taken from the cache where needed).
  using ShiftPair = optics::ShiftPair;
  using DrivingInputEdit = cinema::DrivingInputEdit;

  // Lens ranges and the automatic lens choice.
  bool ResolveThrowRatioRange(const BaseContainer* bc, const DbRuntimeData* records, double widthCm,
                              double& minimum, double& maximum) const;
  Int32 CountLensesCovering(const BaseContainer* bc, double widthCm, Int32 matrixW, Int32 matrixH,
                            double throwRatio) const;
  // keepBase: the base stays where it stands although the new lens changes the build.
  bool AutoSelectLensForThrowRatio(BaseObject* op, BaseContainer* bc, bool keepBase);

  // The central recompute and the screen-width input. The node keeps the recompute's result.
  void RecalculateBasicOptics(BaseObject* op, const DbRuntimeData* records, bool holdWidth);
  const OpticsResult& LastOptics() const { return optics_; }
  bool ApplyScreenWidthInput(BaseContainer* bc, double widthCm, BaseObject* op);
  // The one entry for an edit of the driving input, whoever makes it (the calculation
  // block, the width handle, the gauge, a service): writes what it asks for and answers
  // whether anything changed. A distance moves the projector along its aim when a target
  // is followed.
  bool ApplyDrivingInput(BaseObject* op, BaseContainer* bc, const DrivingInputEdit& edit);
  // What follows every edit of the driving input: the lens for the new throw ratio (when
  // chooseLens), the custom fields into their ranges, then the recompute.
  void FollowDrivingInput(BaseObject* op, BaseContainer* bc, std::shared_ptr<const DbRuntimeData> records,
                          bool chooseLens, bool holdWidth);
  double SnapScreenWidthOutOfLensGap(const BaseContainer* bc, const DbRuntimeData* records, double widthCm,
                                     double distanceCm) const;

  // The target distance, the free target and the calculation block.
  void UpdateThrowRatioFromWorldDistance(BaseObject* op, BaseContainer* bc);
  void ResyncOpticsToWorldTarget(BaseObject* op, BaseContainer* bc, const DbRuntimeData* records);
  void HandleFreeTargetToggle(BaseObject* op, bool freeTarget);
  bool ApplyCalcBlockInput(BaseContainer* bc, const CalcBlockData& block, BaseObject* op);
  bool ApplyTargetDistanceInput(BaseObject* op, BaseContainer* bc, const CalcBlockData& block);

  // Lens-shift clamps.
  void RefreshStackShiftProbes(const BaseContainer* bc);
  ShiftPair ClampMatrixShift(double x, double y) const;
  ShiftPair ClampMatrixShiftAxisFollow(bool horizontal, double x, double y, double wanted) const;
  ShiftPair SnapShiftPairToDisplayPrecision(double x, double y) const;
  void ClampCustomParameters(BaseObject* op, const DbRuntimeData* records);
  const kestrune::ReachPolygon& GetStackShiftProbes() const { return stackShiftProbes_; }

  // Stacking: unit plans, the stack origin, feasibility and refusals.
  void BuildStackUnitPlans(const BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                           double imageWidth, bool ignoreReach, std::vector<StackUnitPlan>& plans) const;
  static Vector StackAppliedOrigin(const BaseContainer* bc, const StackConfig& config);
  bool ReconcileStackOrigin(BaseObject* op);
  void MoveRigRigidly(BaseObject* op, const Vector& worldMove);
  static bool StackRigHoldsThePicture(const BaseContainer* bc, const DbRuntimeData* records);
  void RefuseImpossibleStack(BaseObject* op, Int32 changedId, const DbRuntimeData* records);
  // Shows text in a message box once the left mouse button is up; main thread only.
  static void ShowStackRefusalOnceMouseIsFree(const String& text);

  // The projection cone.
  bool GetWorldConeData(BaseObject* op, ProjectorConeData& cone) const;

  // The lens the automatic choice set last (the build carries a pinned lens along for it).
  Int32 PendingAutoLensId() const { return pendingAutoLensId_; }

  // ---- viewport drawing and handles ----
  // Drawing and the handles' geometry: viewport/projector_viewport.h, projector_handles.h;
  // the node passes its pose, this pass's settings and optics.
  DRAWRESULT Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) override;
  Int32 GetHandleCount(const BaseObject* op) const override { return op ? kProjectorHandleCount : 0; }
  void GetHandle(BaseObject* op, Int32 i, HandleInfo& info) override;
  void SetHandle(BaseObject* op, Int32 i, Vector p, const HandleInfo& info) override;
  Int32 DetectHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, QUALIFIER qualifier) override;
  Bool MoveHandle(BaseObject* op, BaseObject* undo, const Vector& mouse, Int32 i, QUALIFIER qualifier,
                  BaseDraw* bd) override;
  // The object-space point about which the projector is drawn.
  Vector GetDrawPivot(const BaseObject* op) const;
  // The banking ring in object space: centre, unit axes (x, y span the ring) and radius.
  bool GetBankingRingFrame(const BaseObject* op, const BaseContainer* bc, Vector& centre, Vector& x, Vector& y,
                           Vector& z, double& radius) const;

  // ---- handle teleport and the drag services ----
  // Moves the object's origin onto a handle for its drag while nothing visibly moves:
  // the drawn projector keeps its place through the pivot offset, and target and rig
  // drags pin the lens (the lens anchor). Main thread.
  void TeleportToHandle(BaseObject* op, Int32 handle);
  // Writes the saved positions (1068537) of this node into bc.
  void SavePositionsToContainer(const BaseObject* op, BaseContainer* bc) const;
  // The handles' drag state; the drag services arm a body drag through it.
  ProjectorHandles& Handles() { return handles_; }
  const ProjectorHandles& Handles() const { return handles_; }
  // Turns the object (rotation relative to its parent from a global rotation) through the
  // parameter interface and records it as the aim the build applied.
  void SetAimRotationTracked(BaseObject* op, const Matrix& globalRotation);

  // ---- heads-up icons, image-circle overlay, throw-ratio gauge (parts in viewport/) ----
  using IcScreenTransform = cinema::IcScreenTransform;
  using IcDecoLayout = cinema::IcDecoLayout;
  // Fills the node's icon set from the process-wide cache.
  void LoadIconBitmaps();
  // Where the target (2) and screen-width (3) icons go while the view looks through the
  // projector's own camera.
  static bool ProjectorCameraCenteredIconPos(BaseObject* op, BaseDraw* bd, int handle, Vector& pos);
  bool BankingKnobScreenLookThrough(BaseObject* op, BaseDraw* bd, const BaseContainer* bc, const HandleInfo& info,
                                    Vector& pos, double& angle) const;
  static void DrawGadgetBackdrop(BaseDraw* bd, double x0, double y0, double x1, double y1);
  static void FillFan(BaseDraw* bd, const Vector* points, int count, const Vector& colour);

  // The overlay's slot, its reach schematic on screen (with the node's outline) and its grip.
  IcSlotPlacement ComputeIcSlotPlacement(BaseObject* op, BaseDraw* bd) const;
  IcScreenTransform ComputeIcScreenTransform(BaseObject* op, BaseDraw* bd) const;
  bool IcGripCorner(BaseObject* op, BaseDraw* bd, double& gx, double& gy) const;
  static IcDecoLayout ComputeIcDecoLayout(double a, double b, double c, bool icons);
  static void BlitBand(BaseDraw* bd, const BaseBitmap* bmp, double x1, double y1, double x2, double y2, double u,
                       double v, bool restore);
  static void DrawIcGrip(BaseDraw* bd, double gx, double gy);
  // The overlay and the gauge as the last draw and the running drag left them.
  ImageCircleOverlay& Overlay() { return overlay_; }
  const ImageCircleOverlay& Overlay() const { return overlay_; }
  ThrowRatioGauge& Gauge() { return gauge_; }
  const ThrowRatioGauge& Gauge() const { return gauge_; }

  // The gauge's edits' questions.
  static bool TrGaugeRatioIsEditable(const BaseContainer* bc);
  const TrGaugeSlot* TrGaugeBarAt(double x, double y) const { return gauge_.BarAt(x, y); }
  void BeginTrGaugeDrag(BaseDraw* bd, double x, double y) { gauge_.BeginDrag(bd, x, y); }
  // The gauge's two edits: choose a slot's lens (its representative throw ratio first,
  // unless the current one lies in its range), and set the throw ratio.
  void ApplyTrGaugeLensPick(BaseObject* op, BaseContainer* bc, const TrGaugeSlot& slot);
  void ApplyTrGaugeThrowRatio(BaseObject* op, BaseContainer* bc, double throwRatio);

  // ---- the build and the scene (the work is in hierarchy/, materials/, records/) ----
  static BaseObject* BuildProjectorAssembly(BaseObject* op, const DbRuntimeData* cached, Vector* projectionDir,
                                            Vector* basePoint, Bool* hasBasePoint);
  static BaseObject* BuildCustomAssembly(BaseObject* op, Vector* projectionDir);
  static void ConfigureBeamUnderParent(BaseObject* parent, const Vector& direction, Float throwRatio, Float aspect,
                                       Float shiftX, Float shiftY, Float gateClearance, const RedshiftBeam* beam,
                                       Float brightness);
  static void OrientBeamGates(BaseObject* boxOrigin, const Matrix& rotation);
  static void AddStackUnitMapCamera(BaseObject* unitNull, const Vector& direction, Float throwRatio, Float aspect,
                                    Float shiftX, Float shiftY, Int32 unitKey);
  static void HideEveryProjectionLightIn(BaseObject* first);
  static Bool LoadPositionsFromContainer(const BaseContainer* bc, Vector& position, Int32& handleIndex,
                                         Vector* anchor, Bool* hasAnchor, Vector* target, Bool* hasTarget);
  static Bool SceneBounds(BaseDocument* doc, Vector& min, Vector& max);
  static void AccumulateSceneBounds(BaseObject* first, Vector& min, Vector& max, Bool& valid);
  static Float SceneDepthDownBeams(BaseObject* first, const Vector& min, const Vector& max);
  // A changed clearance marks the object data-dirty and asks for a redraw.
  static void UpdateShadowGateClearance(BaseObject* op, BaseDocument* doc);
  static void RefreshSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc);
  // The image-circle outline of a custom projector, after an edit of its shift travel.
  void RebuildCustomIcDrawState(const BaseContainer* bc) const { records_.RebuildCustomIcDrawState(bc); }

private:
  // The callbacks above run these behind a guard that keeps exceptions from the host.
  BaseObject* BuildVirtualObjects(BaseObject* op, const HierarchyHelp* hh);
  EXECUTIONRESULT ExecutePass(BaseObject* op, BaseDocument* doc, BaseThread* bt, Int32 priority,
                              EXECUTIONFLAGS flags);
  Bool HandleMessage(GeListNode* node, Int32 type, void* data);
  DRAWRESULT DrawPass(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh);

  void FollowParameterSet(BaseObject* op, BaseContainer& bc, Int32 id);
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
  // Marks a casing edit: the settle waits half a second after the last one.
  void StampCasingEdit() { lastCasingEdit_ = Int64(GeGetMilliSeconds()); }
  Bool ArmCasingSettleTimer(std::shared_ptr<BaseLink> link, Int64 milliseconds);
  static void RunCasingSettle(const std::shared_ptr<BaseLink>& link);
  // Writes a preset's fields into a projector container (source, name and the rest stay).
  static void ApplyCustomPreset(BaseContainer& bc, const kestrune::CustomProjectorPreset& preset);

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
  UInt32 materialsDirty_ = 0;
  // The materials the last making found or made for this projector: while each still
  // lies in the document, nothing needs making again.
  std::vector<BaseLink> materialLinks_;
  Bool MaterialsStillThere(BaseDocument* doc) const;
  Int64 lastCasingEdit_ = 0;
  Int64 lastCasingArm_ = 0;
  maxon::TimerRef casingTimer_;
  Matrix aimFrame_;
  // Where the view gobos this projector leaves behind are kept: compared, never used.
  const BaseDocument* goboDocument_ = nullptr;
  UInt64 objectGuid_ = 0;

  // Optics state: the corner machines' shift offsets both clamps test, the last
  // recompute's result and the beam frame.
  kestrune::ReachPolygon stackShiftProbes_;
  OpticsResult optics_;
  // The beam leaves along the object's +Z until the build says otherwise; it travels
  // along the frame's -Z.
  Matrix beamFrame_{Vector(), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)};
  Bool typedDistancePending_ = false;
  // The beam's axes in object space, kept by the build for the optics and the drawing.
  void SetBeamFrame(const Matrix& frame) { beamFrame_ = frame; }
  // Set when a typed distance moved the projector or wrote the throw distance; the next
  // parameter message takes it.
  bool ConsumeTypedDistancePending() { return std::exchange(typedDistancePending_, false); }

  // The handles' drag state: the press, each drag's start values, the body drag's options.
  ProjectorHandles handles_;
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
  // The lenses the last beam drawing collected: the gauge's.
  std::vector<LensThrowRange> drawLensRanges_;
  // Brings the origin back to the pinned lens and drops the pin.
  void RestoreLensAnchorAfterTargetMove(BaseObject* op);
  // Ends a handle drag: clears the drag state (message 32 of the host).
  void EndHandleDrag();
  // Before a handle interaction (message 1021543): the width drag's start values, the
  // drags' started flags cleared, and whether Shift is held now.
  void PrepareHandleInteraction(BaseObject* op);
  // Makes a copy of the projector stay where it stood while the original is dragged on.
  void LeaveCtrlDuplicate(BaseObject* op);

  // Heads-up drawing state: the icon set (the icon cache's pointers, not owned), the gauge of
  // the last draw and its drag, the overlay's scale and its drawing caches (owned).
  void DrawIcOverlayObjectPass(BaseObject* op, BaseDraw* bd, const BaseContainer& bc, double aspect);
  void DrawIcOverlayHandlesPass(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh, const BaseContainer& bc,
                                double aspect);
  BaseBitmap* IconBitmap(ProjectorIcon icon) const { return icons_.Get(icon); }
  HandleIconSet icons_;
  ThrowRatioGauge gauge_;
  ImageCircleOverlay overlay_;
};

// The sixteen display switches: the projector's eight and its slide shader's eight layers.
void CountDisplayToggles(const BaseObject* object, int& on, int& total);

// Fits the custom frame around the body: 1.2 times each body size (80, 40, 110 cm in place
// of sizes not above 0), and records the body size it was fitted to.
void FitCustomFrameToBody(BaseContainer& bc, const Vector& body);
// The body size the custom frame is fitted to, from the container.
Vector CustomBodySize(const BaseContainer& bc);

// Each does nothing unless document is set and the call runs on the main thread.
void ProjectorApplyLuminosityToMaterials(BaseDocument* document);
void ProjectorLensLightLossPrefChanged(BaseDocument* document);
void ProjectorMirePrefsChanged(BaseDocument* document);

} // namespace cinema
