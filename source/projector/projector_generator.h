// The Custom Projector object (1067157), the node: the host's overrides, run by the node's
// record it is (projector_node.h: its state, the behaviour that reads it and the members
// the projector is known by), and the members that hand their work to the hierarchy,
// materials, optics or viewport functions. The host calls a node's members only for that
// node; the redraw request may come from any thread.
#pragma once

#include <cinema/cinema.h>

#include "projector/projector_node.h"

#include "CustomProjectorPreset.h"

#include <memory>
#include <vector>

namespace cinema {

struct RedshiftBeam;

class ProjectorGenerator : public ObjectData, public ProjectorNode {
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

  // The casing settle's end: the casing material the edits ask for, made and worn. Main thread.
  void SettleCustomCasing(BaseObject* projector, BaseDocument* doc);
  // The preset file: BW_PRESET_FILE when set and not empty, else the user's choice.
  static bool PickPresetFile(Filename& file, bool save, const maxon::String& defaultName);
  static kestrune::CustomProjectorPreset CustomPresetOf(const BaseContainer* bc, const maxon::String& name);
  // The two button actions; each reports to the user itself.
  static void SaveCustomPreset(BaseObject* object);
  static void LoadCustomPreset(BaseObject* object);
  // Queues at most one main-thread job that redraws the views. Any thread.
  static void RequestDeferredViewportRedraw();

  // ---- optics and stacking that need no node (optics/optics_operations.h) ----
  Int32 CountLensesCovering(const BaseContainer* bc, double widthCm, Int32 matrixW, Int32 matrixH,
                            double throwRatio) const;
  void BuildStackUnitPlans(const BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                           double imageWidth, bool ignoreReach, std::vector<StackUnitPlan>& plans) const;
  static Vector StackAppliedOrigin(const BaseContainer* bc, const StackConfig& config);
  static bool StackRigHoldsThePicture(const BaseContainer* bc, const DbRuntimeData* records);
  void RefuseImpossibleStack(BaseObject* op, Int32 changedId, const DbRuntimeData* records);
  static void ShowStackRefusalOnceMouseIsFree(const String& text);

  // ---- viewport drawing and handles (viewport/projector_viewport.h, projector_handles.h) ----
  DRAWRESULT Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) override;
  Int32 GetHandleCount(const BaseObject* op) const override { return op ? kProjectorHandleCount : 0; }
  void GetHandle(BaseObject* op, Int32 i, HandleInfo& info) override;
  void SetHandle(BaseObject* op, Int32 i, Vector p, const HandleInfo& info) override;
  Int32 DetectHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, QUALIFIER qualifier) override;
  Bool MoveHandle(BaseObject* op, BaseObject* undo, const Vector& mouse, Int32 i, QUALIFIER qualifier,
                  BaseDraw* bd) override;

  // ---- heads-up icons, image-circle overlay, throw-ratio gauge (parts in viewport/) ----
  static bool ProjectorCameraCenteredIconPos(BaseObject* op, BaseDraw* bd, int handle, Vector& pos);
  static void DrawGadgetBackdrop(BaseDraw* bd, double x0, double y0, double x1, double y1);
  static void FillFan(BaseDraw* bd, const Vector* points, int count, const Vector& colour);
  // The overlay's slot in the view.
  IcSlotPlacement ComputeIcSlotPlacement(BaseObject* op, BaseDraw* bd) const;
  static IcDecoLayout ComputeIcDecoLayout(double a, double b, double c, bool icons);
  static void BlitBand(BaseDraw* bd, const BaseBitmap* bmp, double x1, double y1, double x2, double y2, double u,
                       double v, bool restore);
  static void DrawIcGrip(BaseDraw* bd, double gx, double gy);
  static bool TrGaugeRatioIsEditable(const BaseContainer* bc);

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
};

} // namespace cinema
