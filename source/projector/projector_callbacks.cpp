// The Custom Projector's callbacks from the host's evaluation, drawing and messages. A
// projector that fails (a value no check foresaw) reports it and builds, runs or draws
// nothing this time; the host goes on with every other object, and the scene stays whole.
// The handle calls go to the node as they come.
#include "database/shared_projector_database.h"
#include "projector/callback_guard.h"
#include "projector/projector_generator.h"

namespace cinema {

BaseObject* ProjectorGenerator::GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) {
  const ProjectorDbPassCall call;
  return GuardCallback<BaseObject*>("Build", op, nullptr, [&] { return BuildVirtualObjects(op, hh); });
}

EXECUTIONRESULT ProjectorGenerator::Execute(BaseObject* op, BaseDocument* doc, BaseThread* bt, Int32 priority,
                                            EXECUTIONFLAGS flags) {
  // The failure is this projector's own and reported: the evaluation of the others is fine.
  const ProjectorDbPassCall call;
  return GuardCallback("Evaluation pass", op, EXECUTIONRESULT::OK,
                       [&] { return ExecutePass(op, doc, bt, priority, flags); });
}

Bool ProjectorGenerator::Message(GeListNode* node, Int32 type, void* data) {
  return GuardCallback<Bool>("Message", dynamic_cast<const BaseList2D*>(node), false,
                             [&] { return HandleMessage(node, type, data); });
}

DRAWRESULT ProjectorGenerator::Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) {
  return GuardCallback("Drawing", op, DRAWRESULT::ERROR, [&] { return DrawPass(op, pass, bd, bh); });
}

void ProjectorGenerator::GetHandle(BaseObject* op, Int32 i, HandleInfo& info) {
  ProjectorNode::GetHandle(op, i, info);
}

void ProjectorGenerator::SetHandle(BaseObject* op, Int32 i, Vector p, const HandleInfo& info) {
  ProjectorNode::SetHandle(op, i, p, info);
}

Int32 ProjectorGenerator::DetectHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, QUALIFIER qualifier) {
  return ProjectorNode::DetectHandle(op, bd, x, y, qualifier);
}

Bool ProjectorGenerator::MoveHandle(BaseObject* op, BaseObject* undo, const Vector& mouse, Int32 i, QUALIFIER qualifier,
                                    BaseDraw* bd) {
  return ProjectorNode::MoveHandle(op, undo, mouse, i, qualifier, bd);
}

} // namespace cinema
