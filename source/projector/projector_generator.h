// The Custom Projector object (1067157), the node: the host's overrides and the members the projector is known by,
// each handing it to the node's record (projector_node.h: its state and the behaviour that reads it) or to the
// hierarchy, materials or viewport functions. The host calls a node's members only for that node; the redraw
// request may come from any thread.
#pragma once

#include <cinema/cinema.h>

#include "optics/gadget_data.h"
#include "viewport/handle_drags.h"
#include "viewport/image_circle_overlay.h"
#include "optics/optics_operations.h"  // with the optics result, the optics types and the record cache
#include "viewport/throw_ratio_gauge.h"
#include "viewport/projector_handles.h"

#include "CustomProjectorPreset.h"

#include <memory>
#include <vector>

namespace cinema {

class ProjectorNode;
struct RedshiftBeam;

class ProjectorGenerator : public ObjectData {
public:
  static NodeData* Alloc();
  ProjectorGenerator();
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
  Bool Message(GeListNode* node, Int32 type, void* data) override;
  Bool GetDDescription(const GeListNode* node, Description* description, DESCFLAGS_DESC& flags) const override;
  Bool GetDParameter(const GeListNode* node, const DescID& id, GeData& t_data, DESCFLAGS_GET& flags) const override;
  Bool SetDParameter(GeListNode* node, const DescID& id, const GeData& t_data, DESCFLAGS_SET& flags) override;
  Bool GetDEnabling(const GeListNode* node, const DescID& id, const GeData& t_data, DESCFLAGS_ENABLE flags,
                    const BaseContainer* itemdesc) const override;

  // The measured throw distance 60014, unless suppressed or without an aim point.
  void PublishTargetDistance(BaseObject* op, Bool suppress);
  // The aim point the panels start from: the aim point, else the point the throw reaches.
  Bool TargetWorldForPanel(BaseObject* op, Vector& out) const;
  // Main thread: the slide, casing and catalogue materials this projector needs.
  void EnsureProjectorMaterialsForGvo(BaseObject* op, BaseDocument* doc);
  void ClearMaterialsMade();  // the next pass makes them anew (the display reset asks)
  // After the model or lens changed: moves the object so that the body's base point keeps its world position.
  void CompensateProjBaseForNewBuild(BaseObject* op, const DbRuntimeData* records);
  // The casing settle: a run of casing edits becomes one casing material half a second after the last. Main thread.
  void ScheduleCasingSettle(BaseObject* projector);
  void SettleCustomCasing(BaseObject* projector, BaseDocument* doc);
  // The preset file: BW_PRESET_FILE when set and not empty, else the user's choice.
  static bool PickPresetFile(Filename& file, bool save, const maxon::String& defaultName);
  static kestrune::CustomProjectorPreset CustomPresetOf(const BaseContainer* bc, const maxon::String& name);
  // The two button actions; each reports to the user itself.
  static void SaveCustomPreset(BaseObject* object);
  static void LoadCustomPreset(BaseObject* object);
  // Queues at most one main-thread job that redraws the views. Any thread.
  static void RequestDeferredViewportRedraw();
  using Placement = ProjectorPlacement;
  const Placement& GetPlacement() const;  // as saved and copied with the node
  // The database projector's records, a snapshot the caller may keep on any thread.
  std::shared_ptr<const DbRuntimeData> GetCachedDbRuntimeData(const BaseContainer* bc) const;
  const ProjectorRecordCache& GetRecordCache() const;

  // ---- optics and stacking (optics/optics_operations.h); records null: taken from the node's cache ----
  using ShiftPair = optics::ShiftPair;
  bool ResolveThrowRatioRange(const BaseContainer* bc, const DbRuntimeData* records, double widthCm,
                              double& minimum, double& maximum) const;
  Int32 CountLensesCovering(const BaseContainer* bc, double widthCm, Int32 matrixW, Int32 matrixH,
                            double throwRatio) const;
  bool AutoSelectLensForThrowRatio(BaseObject* op, BaseContainer* bc, bool keepBase);  // keepBase: the base stays put
  void RecalculateBasicOptics(BaseObject* op, const DbRuntimeData* records, bool holdWidth);
  const OpticsResult& LastOptics() const;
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
  const kestrune::ReachPolygon& GetStackShiftProbes() const;
  void BuildStackUnitPlans(const BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                           double imageWidth, bool ignoreReach, std::vector<StackUnitPlan>& plans) const;
  static Vector StackAppliedOrigin(const BaseContainer* bc, const StackConfig& config);
  bool ReconcileStackOrigin(BaseObject* op);
  void MoveRigRigidly(BaseObject* op, const Vector& worldMove);
  static bool StackRigHoldsThePicture(const BaseContainer* bc, const DbRuntimeData* records);
  void RefuseImpossibleStack(BaseObject* op, Int32 changedId, const DbRuntimeData* records);
  static void ShowStackRefusalOnceMouseIsFree(const String& text);
  bool GetWorldConeData(BaseObject* op, ProjectorConeData& cone) const;
  Int32 PendingAutoLensId() const;  // the lens choice's last, for the build's lens pin

  // ---- viewport drawing and handles (viewport/projector_viewport.h, projector_handles.h) ----
  DRAWRESULT Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) override;
  Int32 GetHandleCount(const BaseObject* op) const override { return op ? kProjectorHandleCount : 0; }
  void GetHandle(BaseObject* op, Int32 i, HandleInfo& info) override;
  void SetHandle(BaseObject* op, Int32 i, Vector p, const HandleInfo& info) override;
  Int32 DetectHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, QUALIFIER qualifier) override;
  Bool MoveHandle(BaseObject* op, BaseObject* undo, const Vector& mouse, Int32 i, QUALIFIER qualifier,
                  BaseDraw* bd) override;
  Vector GetDrawPivot(const BaseObject* op) const;  // the object-space point the projector is drawn about
  // The banking ring in object space: centre, unit axes (x, y span the ring) and radius.
  bool GetBankingRingFrame(const BaseObject* op, const BaseContainer* bc, Vector& centre, Vector& x, Vector& y,
                           Vector& z, double& radius) const;
  // Main thread: the origin onto a handle for its drag, nothing visibly moving; target and rig drags pin the lens.
  void TeleportToHandle(BaseObject* op, Int32 handle);
  void SavePositionsToContainer(const BaseObject* op, BaseContainer* bc) const;  // the saved positions (1068537)
  ProjectorHandles& Handles();  // the drag state; the drag services arm a body drag through it
  // Turns the object to a global rotation through the parameter interface; the build takes it as its aim.
  void SetAimRotationTracked(BaseObject* op, const Matrix& globalRotation);

  // ---- heads-up icons, image-circle overlay, throw-ratio gauge (parts in viewport/) ----
  void LoadIconBitmaps();  // the node's icon set, from the process-wide cache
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
  ImageCircleOverlay& Overlay();
  ThrowRatioGauge& Gauge();
  static bool TrGaugeRatioIsEditable(const BaseContainer* bc);
  const TrGaugeSlot* TrGaugeBarAt(double x, double y) const;
  void BeginTrGaugeDrag(BaseDraw* bd, double x, double y);
  // The gauge's edits: a slot's lens (at its representative throw ratio unless the current one lies in its range).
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
  static void UpdateShadowGateClearance(BaseObject* op, BaseDocument* doc);  // a change: data-dirty, and a redraw
  static void RefreshSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc);
  // The image-circle outline of a custom projector, after an edit of its shift travel.
  void RebuildCustomIcDrawState(const BaseContainer* bc) const;

private:
  // The projector's state and the behaviour that reads it: one record, which the host's
  // calls are handed to. (Its casing settle's timer finds it from the object.)
  friend class ProjectorNode;
  std::unique_ptr<ProjectorNode> node_;
};

} // namespace cinema
