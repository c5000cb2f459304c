// Where a Custom Projector's handles stand, and which of its parts lies under a pixel.
#include "viewport/projector_handles.h"

#include "settings/projector_types.h"
#include "ground/plain_math.h"

#include <cinema/basedraw.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace cinema {
namespace {

// Works out in object space where each handle stands, and tests pixels against shapes on screen.
// ProjectorHandleInfo is the hub: it switches on the handle and takes its geometry from DrawPivot,
// RigAxisWorld, BankingRingFrame and ScreenWidthDragDir. World points saved in the pose are
// brought into object space through the inverse of a global matrix. The hit tests stand apart from
// that path and compare pixel distances or boxes. Nothing is kept between calls, so they may come
// in any order.
Vector Normalized(const Vector& v) {
  const double l = v.GetLength();
  return l > 0 ? v / l : Vector();
}

} // namespace

Matrix LiveMg(const BaseObject* op) {
  if (!op) return Matrix();
  return op->GetUpMg() * op->GetMl();
}

Vector DrawPivot(const BaseObject* op, const ProjectorPose& pose) {
  if (!op || !pose.lensPinValid) return pose.pivotOffset;
  // The pivot is subtracted when drawing, so the lens sits at minus the pivot. For an unrotated
  // object at x = 100 with the pin at x = 130, the pin is at 30 in object space and the pivot is
  // -30; negated again it maps back to 130.
  return -(~LiveMg(op) * pose.lensPin);
}

bool RigAxisWorld(const BaseObject* op, const ProjectorPose& pose, bool freeTarget, Vector& middle, Vector& lens) {
  if (!op || !pose.aimValid || freeTarget) return false;
  lens = LiveMg(op) * (-DrawPivot(op, pose));
  // A target within 0.001 cm of the lens gives no axis. By now lens has been written but middle
  // has not, so use neither after a false return.
  if ((pose.aimPoint - lens).GetSquaredLength() < 1e-6) return false;
  middle = (pose.aimPoint + lens) * 0.5;
  return true;
}

bool BankingRingFrame(const BaseObject* op, const ProjectorPose& pose, const ProjectorSettings& s,
                      const OpticsResult& optics, Vector& centre, Vector& x, Vector& y, Vector& z, double& radius) {
  const double W = optics.FlooredWidth();
  const double throwDistance = optics.ThrowCm();
  const double aspect = optics.aspect;
  const Matrix& F = pose.beamFrame;
  x = F * Vector(1, 0, 0);
  y = F * Vector(0, 1, 0);
  z = F * Vector(0, 0, 1);
  // Checked before normalizing, because a collapsed axis would become a zero vector and flatten
  // the ring. The output axes are already overwritten when this fails.
  if (x.GetSquaredLength() < 1e-12 || y.GetSquaredLength() < 1e-12) return false;
  x = Normalized(x);
  y = Normalized(y);
  z = Normalized(z);
  // A freed target keeps its last position, but no longer says where the picture is.
  const bool aims = pose.aimValid && !s.freeTarget;
  // Following the target needs a non-null op; otherwise the centre lies one throw distance down
  // the beam's -Z.
  centre = aims ? ~op->GetMg() * pose.aimPoint : F * Vector(0, 0, -throwDistance) - pose.pivotOffset;
  // Half of the picture's smaller half-extent, and at least 1: width 200 at aspect 0.5 gives
  // min(100, 50) / 2 = 25.
  radius = std::max(1.0, std::min(W / 2, aspect * W / 2) / 2);
  return true;
}

Vector ScreenWidthDragDir(const BaseObject* op, const ProjectorPose& pose) {
  if (!op) return Vector(1, 0, 0);
  const Matrix mg = op->GetMg();
  const Vector lens = mg * (-DrawPivot(op, pose));
  const double dx = pose.aimPoint.x - lens.x;
  const double dz = pose.aimPoint.z - lens.z;
  // Turning the ground part of the lens-to-target vector by a quarter gives a level direction
  // across the beam. A beam straight up or down has no ground part, so world X stands in.
  Vector world(dz, 0, -dx);
  if (dx * dx + dz * dz < 1e-9) world = Vector(1, 0, 0);
  const Matrix inverse = ~mg;
  // TransformVector leaves out the translation, as this is a direction; normalizing then removes
  // the object's scale.
  return Normalized(inverse.TransformVector(world));
}

void ProjectorHandleInfo(const BaseObject* op, Int32 i, const ProjectorPose& pose, const ProjectorSettings& s,
                         const OpticsResult& optics, HandleInfo& info) {
  const double W = optics.FlooredWidth();
  const double D0 = optics.ThrowCm();
  const Matrix live = LiveMg(op);
  using H = ProjectorHandle;
  switch (H(i)) {
    case H::Body:
      info.position = pose.lensPinValid ? ~live * pose.lensPin : -pose.pivotOffset;
      info.direction = Vector(0, 0, 1);
      info.type = HANDLECONSTRAINTTYPE::FREE;
      return;
    case H::BodyCentre: info.type = HANDLECONSTRAINTTYPE::INVALID; return;
    case H::AimPoint:
      info.position = pose.aimValid ? ~live * pose.aimPoint : Vector(0, 0, D0) - pose.pivotOffset;
      info.direction = Vector(0, 0, 1);
      info.type = HANDLECONSTRAINTTYPE::FREE;
      return;
    case H::ScreenWidth: {
      const Vector p = DrawPivot(op, pose);
      double D = D0;
      if (pose.aimValid && !s.freeTarget) {
        const double L = (pose.aimPoint - live * (-p)).GetLength();
        if (L > 0.001) D = L;
      }
      // Offsets and half-height grow with the distance, which keeps the handle on the beam's top
      // edge when the target is not at the nominal throw. With W = 200, aspect 0.5, vertical
      // offset 0.1, D0 = 300 and D = 600, k is 2 and top is 2 * (50 + 20) = 140.
      const double k = D0 > 1e-6 ? D / D0 : 1.0;
      const double x = -optics.OffsetX() * W * k;
      const double top = k * (optics.aspect * W / 2 + optics.OffsetY() * W);
      info.position = pose.AimRotation() * Vector(x, top, -D) - p;
      info.direction = ScreenWidthDragDir(op, pose);
      info.type = HANDLECONSTRAINTTYPE::LINEAR;
      return;
    }
    case H::ShiftTile:
    case H::GaugeRatio:
    case H::GaugePlace:
    case H::GaugeSize:
      info.position = -pose.pivotOffset;
      info.direction = Vector(1, 1, 0);
      info.type = HANDLECONSTRAINTTYPE::FREE;
      return;
    case H::Banking: {
      Vector c, x, y, n;
      double r = 0;
      if (s.showBankingRing && !s.freeTarget && BankingRingFrame(op, pose, s, optics, c, x, y, n, r)) {
        // The quarter turn puts zero banking on the ring's y axis. DrawBankingRing uses the same
        // angle for its knob, so change both together.
        const double theta = s.banking + kPi / 2;
        info.position = c + x * (r * std::cos(theta)) + y * (r * std::sin(theta));
        info.center = c;
        info.direction = n;
        info.radius = r;
        info.type = HANDLECONSTRAINTTYPE::RADIAL;
      } else {
        info.type = HANDLECONSTRAINTTYPE::INVALID;
      }
      return;
    }
    case H::Rig: {
      Vector middle, lens;
      if (RigAxisWorld(op, pose, s.freeTarget, middle, lens)) {
        info.position = ~live * middle;
        info.direction = Vector(0, 0, 1);
        info.type = HANDLECONSTRAINTTYPE::FREE;
      } else {
        info.type = HANDLECONSTRAINTTYPE::INVALID;
      }
      return;
    }
    default: info.type = HANDLECONSTRAINTTYPE::FREE; return;
  }
}

// ---- what lies under a pixel ----

void CollectBodyNodesInCache(BaseObject* first, std::vector<BaseObject*>& list) {
  for (BaseObject* c = first; c; c = c->GetNext()) {
    // The match is case-sensitive and may be anywhere in the name. Only objects that do not match
    // are searched further down.
    if (c->GetName().GetUtf8().find("Body") != std::string::npos) list.push_back(c);
    else CollectBodyNodesInCache(c->GetDown(), list);
  }
}

bool PointOnProjectorBody(BaseObject* op, BaseDraw* bd, double x, double y) {
  if (!op || !bd || !op->GetCache()) return false;
  std::vector<BaseObject*> bodies;
  CollectBodyNodesInCache(op->GetCache(), bodies);
  const bool perspective = bd->IsPerspective();
  for (const BaseObject* body : bodies) {
    const Vector centre = body->GetMp(), half = body->GetRad();
    if (half.GetSquaredLength() < 1e-12) continue;
    const Matrix world = body->GetMg();
    // The box starts inside out, so a body with every corner skipped contains no pixel.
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
    if (x >= x0 && x <= x1 && y >= y0 && y <= y1) return true;
  }
  return false;
}

bool PickGizmoAxis(const BaseObject* op, BaseDraw* bd, double x, double y, Vector& axis) {
  if (!op || !bd) return false;
  const Matrix mg = op->GetMg();
  const Vector a = bd->WS(mg.off);
  if (!(a.z > 0)) return false;
  // A step of 5% of the depth keeps the projected arrow measurable near and far; only its screen
  // direction is used.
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
    // An arrow pointing straight along the view has no screen direction to measure against.
    if (el < 1e-6) continue;
    const double ux = ex / el, uy = ey / el;
    const double mx = x - a.x, my = y - a.y;
    const double along = mx * ux + my * uy;
    const double across = std::abs(mx * uy - my * ux);
    // Accepts 22 to 150 pixels along the arrow and up to 9 beside it. The nearest arrow wins, and
    // on an exact tie the later one in the list. axis is written only on a hit.
    if (along < 22 || along > 150 || across > 9 || across > best) continue;
    best = across;
    axis = unit;
    found = true;
  }
  return found;
}

bool PointOnShiftTile(const IcScreenTransform& T, double aspect, double shiftX, double shiftY, double x, double y) {
  // Lengths are in image widths, so the half-height is half the aspect; an unknown aspect gives a
  // square tile.
  const double h = aspect > 1e-6 ? aspect / 2 : 0.5;
  const double x0 = RoundPixels((shiftX - 0.5) * T.scale) + T.originX;
  const double x1 = RoundPixels((shiftX + 0.5) * T.scale) + T.originX;
  // Shift counts upwards but pixels count downwards, hence the minus; y0 is the top edge.
  const double y0 = RoundPixels(-(shiftY + h) * T.scale) + T.originY;
  const double y1 = RoundPixels(-(shiftY - h) * T.scale) + T.originY;
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

Int32 IcIconRowHandleAt(const IcDecoLayout& row, double x, double y) {
  if (std::abs(y - row.iconRowY) > row.iconSize / 2) return -1;
  // Icon centres are one gap plus one size apart: with the first at 20, size 16 and gap 4, x = 47
  // is 7 from the centre at 40 and hits k = 1. Pixels in the gaps hit nothing.
  for (Int32 k = 0; k < 5; ++k)
    if (std::abs(x - (row.firstIconX + k * (row.iconGap + row.iconSize))) <= row.iconSize / 2) return kIcBarHandles[k];
  return -1;
}

} // namespace cinema
