// The handle teleport: before a drag the projector moves its origin onto the handle that
// was clicked, so that the host's handle machinery and the Move tool drag that point,
// and compensates so that nothing visibly jumps. Also the lens anchor's restoration, the
// saved positions, and the pickers of the body drag.
#include "projector/projector_generator.h"
#include "ground/plugin_registrations.h"
#include "optics/optics_internal.h"
#include "viewport/projector_handles.h"
#include "settings/projector_params.h"
#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include <cinema/basedraw.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace cinema {
namespace {

// The container entry that reads 1 on camera children made by the program. The guard below moves
// only those, so a camera parented there without the mark keeps its place relative to the object.
constexpr Int32 kMappingCameraMark = PLUGIN_MADE_MARK;

// The inverse of the parent's global matrix; false for a parent that cannot be inverted
// (scaled to nothing), where a move would put the object anywhere.
bool ParentInverse(const BaseObject* op, Matrix& out) {
  const Matrix up = op->GetUpMg();
  // The determinant is the product of the axis scales: a parent scaled evenly to 0.0001 gives
  // 1e-12, and anything smaller is refused. On refusal out is left as it was.
  if (std::abs(up.GetDeterminant()) < 1e-12) return false;
  out = ~up;
  return true;
}

// Keeps the generated objects and the mapping cameras where they are drawn while the
// object's origin moves under them; they follow the object again at its next build.
class CacheStaysInPlace {
public:
  // Has to be built before the origin moves, since the starting matrix is read here and the
  // correction is made when the guard goes out of scope.
  explicit CacheStaysInPlace(BaseObject* op) : op_(op), before_(ProjectorGenerator::LiveMg(op)) {}
  ~CacheStaysInPlace() {
    const Matrix now = ProjectorGenerator::LiveMg(op_);
    if ((now.off - before_.off).GetSquaredLength() < 1e-12) return;
    if (std::abs(now.GetDeterminant()) < 1e-12) return;
    // The new matrix times keep gives the old one, so each child lands where it was drawn. If the
    // origin went 10 units along an unrotated x, keep shifts the children by -10.
    const Matrix keep = ~now * before_;
    for (BaseObject* c = op_->GetCache(); c; c = c->GetNext()) c->SetMl(keep * c->GetMl());
    for (BaseObject* c = op_->GetDown(); c; c = c->GetNext()) {
      const BaseContainer* cc = c->GetDataInstance();
      if (c->GetType() == Ocamera && cc && cc->GetInt32(kMappingCameraMark) == 1) c->SetMl(keep * c->GetMl());
    }
  }
  // A copy would run the destructor twice and apply the correction a second time.
  CacheStaysInPlace(const CacheStaysInPlace&) = delete;
  CacheStaysInPlace& operator=(const CacheStaysInPlace&) = delete;

private:
  BaseObject* op_;
  Matrix before_;
};

bool ShiftHeldNow() {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, state)) return false;
  return (state.GetInt32(INPUT_QUALIFIER) & Int32(QUALIFIER::SHIFT)) != 0;
}

ProjectorGenerator* ProjectorNode(BaseObject* op) {
  // The node data is cast without a check of its own, so the type has to be confirmed first.
  if (!op || op->GetType() != ID_PROJECTOR_GENERATOR) return nullptr;
  return op->GetNodeData<ProjectorGenerator>();
}

} // namespace

// Width, banking, tile and gauge handles only set up their drag and return. The others find the
// handle as a local offset o, move the origin there and add o to the pivot offset. The lens sits
// at minus that offset: with o = (0, 0, -55) from a zero pivot it is at local z 55, the old
// origin.
void ProjectorGenerator::TeleportToHandle(BaseObject* op, Int32 h) {
  if (!op) return;
  // Declared ahead of the work so that its destructor runs on every later return.
  const CacheStaysInPlace guard(op);
  BaseContainer* bc = op->GetDataInstance();
  if (!bc) return;
  handles_.LeaveForTeleport();
  overlay_.SetLensShiftHighlight(false);
  anchorFollowValid_ = false;

  using H = ProjectorHandle;
  const ProjectorSettings s = ReadSettings(*bc);
  switch (H(h)) {
    case H::ScreenWidth:
      placement_.lastHandle = h;
      // The drag starts from width and height, the height being ratio times width: 200 at 0.5625
      // gives 112.5.
      handles_.ResetWidth(s.FlooredWidth(), s.FlooredRatio() * s.FlooredWidth());
      return;
    case H::Banking:
      RestoreLensAnchorAfterTargetMove(op);
      placement_.lastHandle = h;
      return;
    case H::ShiftTile:
      RestoreLensAnchorAfterTargetMove(op);
      placement_.lastHandle = h;
      handles_.ResetTile(s.shiftX, s.shiftY);
      return;
    case H::GaugeRatio:
    case H::GaugePlace:
    case H::GaugeSize:
      RestoreLensAnchorAfterTargetMove(op);
      placement_.lastHandle = h;
      gauge_.Drag().active = false;
      return;
    default: break;
  }

  const bool pinsLens = H(h) == H::AimPoint || H(h) == H::Rig;
  // An earlier pin is undone first, so the new offset is measured with the origin back on the lens
  // and, normally, a zero pivot.
  if (pinsLens) RestoreLensAnchorAfterTargetMove(op);
  const Vector& pivot = placement_.pivotOffset;
  const double W = s.imageWidth, tr = s.throwRatio;
  if (!placement_.aimValid && W > 0.001 && tr > 0.001) {
    // The missing aim point is put on the lens axis at width times throw ratio, 200 * 1.5 = 300
    // units ahead. Subtracting the pivot measures from the lens instead of the origin, and the
    // result is kept in world space.
    placement_.aimPoint = LiveMg(op) * Vector(-pivot.x, -pivot.y, W * tr - pivot.z);
    placement_.aimValid = true;
  }
  double depth = 110.0;
  if (s.sourceMode == 1) {
    depth = ProjectorFloat(bc, PROJ_BODY_DEPTH);
  } else if (const auto records = GetCachedDbRuntimeData(bc); records && records->loaded) {
    depth = records->bodySize.z;
  }

  Vector o;
  switch (H(h)) {
    case H::Body:
      // With a pinned lens, clicking the body brings the origin back to the lens. Without one o
      // stays zero, so the origin keeps its place and only the bookkeeping below runs.
      if (placement_.lensPinValid) {
        const Vector lens = placement_.lensPin;
        RestoreLensAnchorAfterTargetMove(op);
        placement_.lastHandle = h;
        SavePositionsToContainer(op, bc);
        lastSeenPosition_ = lens;
        lastSeenValid_ = true;
        return;
      }
      break;
    // Half the body's depth behind the lens: 110 deep gives local z -55 when the pivot is zero.
    case H::BodyCentre: o = Vector(-pivot.x, -pivot.y, -0.5 * depth - pivot.z); break;
    case H::AimPoint: o = ~LiveMg(op) * placement_.aimPoint; break;
    case H::Rig: {
      Vector middle, lens;
      if (GetRigAxisWorld(op, bc, middle, lens)) o = ~LiveMg(op) * middle;
      break;
    }
    default: break;
  }

  const Matrix mg = LiveMg(op);
  // Has to be worked out before the pivot offset grows, because pivot is a reference to it and mg
  // still describes the old origin.
  const Vector lens = placement_.lensPinValid ? placement_.lensPin : mg * (-pivot);
  Matrix toParent;
  // Dropping o here cancels the move and the pivot change together; either one alone would shift
  // the lens.
  if (o.GetSquaredLength() > 0 && !ParentInverse(op, toParent)) o = Vector();
  const Vector origin = mg * o;
  if (o.GetSquaredLength() > 0) {
    op->SetRelPos(toParent * origin);
    placement_.pivotOffset += o;
  }
  placement_.lastHandle = h;
  // Only the aim point and the rig keep the lens pinned in world space. For the other handles the
  // pivot offset alone locates it.
  placement_.lensPinValid = pinsLens;
  if (placement_.lensPinValid) placement_.lensPin = lens;
  SavePositionsToContainer(op, bc);
  lastSeenPosition_ = origin;
  lastSeenValid_ = true;
}

void ProjectorGenerator::RestoreLensAnchorAfterTargetMove(BaseObject* op) {
  if (!op || !placement_.lensPinValid) return;
  Matrix toParent;
  // The pin survives this return, so a later call can still restore the lens.
  if (!ParentInverse(op, toParent)) return;
  op->SetRelPos(toParent * placement_.lensPin);
  // A move of the program's own: the next build must not take it for the user's.
  lastSeenPosition_ = placement_.lensPin;
  lastSeenValid_ = true;
  placement_.lensPinValid = false;
  anchorFollowValid_ = false;
  // Origin and lens coincide again, so no offset is left between them.
  placement_.pivotOffset = Vector();
}

void ProjectorGenerator::SavePositionsToContainer(const BaseObject* op, BaseContainer* bc) const {
  if (!op || !bc) return;
  optics::SavePlacementIntoContainer(placement_, op, bc);
}

void ProjectorGenerator::CollectBodyNodesInCache(BaseObject* first, std::vector<BaseObject*>& list) {
  for (BaseObject* c = first; c; c = c->GetNext()) {
    // A match is not searched further, so parts nested inside a body are not listed separately.
    // The test finds "Body" anywhere in the name and is case-sensitive.
    if (c->GetName().GetUtf8().find("Body") != std::string::npos) list.push_back(c);
    else CollectBodyNodesInCache(c->GetDown(), list);
  }
}

bool ProjectorGenerator::PointOnProjectorBody(BaseObject* op, BaseDraw* bd, double x, double y) const {
  if (!op || !bd || !op->GetCache()) return false;
  std::vector<BaseObject*> bodies;
  CollectBodyNodesInCache(op->GetCache(), bodies);
  const bool perspective = bd->IsPerspective();
  for (const BaseObject* body : bodies) {
    const Vector centre = body->GetMp(), half = body->GetRad();
    if (half.GetSquaredLength() < 1e-12) continue;
    const Matrix world = body->GetMg();
    // The range starts inside out, so a body with no usable corner contains no point.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (int k = 0; k < 8; ++k) {
      // The three bits of k pick the signs: k = 5 is +x, -y, +z.
      const Vector corner(centre.x + ((k & 1) ? half.x : -half.x), centre.y + ((k & 2) ? half.y : -half.y),
                          centre.z + ((k & 4) ? half.z : -half.z));
      const Vector s = bd->WS(world * corner);
      // A corner behind a perspective camera projects mirrored, anywhere on the screen.
      if (perspective && !(s.z > 0)) continue;
      x0 = std::min(x0, s.x);
      x1 = std::max(x1, s.x);
      y0 = std::min(y0, s.y);
      y1 = std::max(y1, s.y);
    }
    // The hit area is the upright rectangle around the projected corners, which can be larger than
    // the visible outline.
    if (x >= x0 && x <= x1 && y >= y0 && y <= y1) return true;
  }
  return false;
}

bool ProjectorGenerator::PickGizmoAxis(const BaseObject* op, BaseDraw* bd, double x, double y, Vector& axis) const {
  if (!op || !bd) return false;
  const Matrix mg = op->GetMg();
  const Vector a = bd->WS(mg.off);
  if (!(a.z > 0)) return false;
  // The probe point lies 5% of the depth along the axis, 50 units at depth 1000, so its distance
  // on screen stays measurable near and far.
  const double s = std::max(0.05 * a.z, 0.001);
  const Vector axes[6] = {mg.v1, mg.v2, mg.v3, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
  bool found = false;
  double best = std::numeric_limits<double>::infinity();
  for (const Vector& raw : axes) {
    const double l = raw.GetLength();
    if (!(l > 0)) continue;
    const Vector unit = raw / l;
    const Vector b = bd->WS(mg.off + unit * s);
    const double ex = b.x - a.x, ey = b.y - a.y, el = std::sqrt(ex * ex + ey * ey);
    // An axis pointing along the line of sight has no direction on screen to compare with.
    if (el < 1e-6) continue;
    const double ux = ex / el, uy = ey / el;
    const double mx = x - a.x, my = y - a.y;
    const double along = mx * ux + my * uy;
    const double across = std::abs(mx * uy - my * ux);
    // The click must be 22 to 150 pixels out along the axis and within 9 pixels of it; the nearest
    // axis wins. On a horizontal axis an offset of (60, 5) gives along 60 and across 5, a hit.
    // Behind the origin along is negative.
    if (along < 22 || along > 150 || across > 9 || across > best) continue;
    best = across;
    axis = unit;
    found = true;
  }
  return found;
}

void ProjectorGenerator::LeaveCtrlDuplicate(BaseObject* op) {
  // Disarmed before anything can fail, so one arming gives at most one copy.
  handles_.ArmCtrlDuplicate(false);
  if (!op) return;
  auto* copy = static_cast<BaseObject*>(op->GetClone(COPYFLAGS::NONE, nullptr));
  if (!copy) return;
  BaseDocument* doc = op->GetDocument();
  if (!doc) {
    BaseObject::Free(copy);
    return;
  }
  // The clone inherits the selection bit; clearing it leaves the copy out of the selection.
  copy->DelBit(BIT_ACTIVE);
  doc->InsertObject(copy, op->GetUp(), op);
  // An undo step for a new object has to be added after its insertion.
  doc->AddUndo(UNDOTYPE::NEWOBJ, copy);
}

void ProjectorGenerator::PrepareHandleInteraction(BaseObject* op) {
  if (const BaseContainer* bc = op ? op->GetDataInstance() : nullptr) {
    const double width = ReadFlooredWidth(*bc);
    handles_.ResetWidth(width, width * ReadFlooredRatio(*bc));
  }
  handles_.Prepare();
  shiftHeld_ = ShiftHeldNow();
}

// ---- services ----

void ProjectorArmMatrixHandleHighlight(BaseObject* op) {
  ProjectorGenerator* node = ProjectorNode(op);
  if (!node) return;
  const BaseContainer* bc = op->GetDataInstance();
  // Without a container the shift armed earlier is used again.
  if (bc) node->ArmLensShiftHighlight(ProjectorFloat(bc, PROJ_SHIFT_X), ProjectorFloat(bc, PROJ_SHIFT_Y));
  else node->ArmLensShiftHighlight(node->Handles().ArmedShift().first, node->Handles().ArmedShift().second);
}

void ProjectorAimAtTarget(BaseObject* op) {
  if (ProjectorGenerator* node = ProjectorNode(op)) node->TeleportToHandle(op, HandleId(ProjectorHandle::AimPoint));
}

void ProjectorArmRigHandle(BaseObject* op) {
  if (ProjectorGenerator* node = ProjectorNode(op)) node->TeleportToHandle(op, HandleId(ProjectorHandle::Rig));
}

} // namespace cinema
