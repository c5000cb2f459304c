/*
 * Builds the mesh of a box-shaped frame from one corner template, mirrored into all eight corners
 * and scaled by the bar thickness. GetVirtualObjects reads the sizes from the object's container,
 * places the corner points, lays the corner faces and then joins facing arm ends with bars. Points
 * are numbered before any face is made, since the faces find their points through the slot tables.
 * Init supplies the default sizes, and RegisterFrame makes the type known to the host.
 */
#include "frame/frame.h"

#include "ground/host_ptr.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace cinema {

namespace {

// Phong shading breaks above this angle (40 degrees).
constexpr Float kPhongLimit = 0.6981317007977318;
constexpr Int32 kTemplateSize = Int32(kCornerU.size());
constexpr Int32 kSlots = 8 * kTemplateSize;

// An odd number of mirrored axes turns the template inside out, so its faces need the reverse
// winding: corner 1 (one axis) is mirrored, corner 3 (two axes) is not.
Bool Mirrored(Int32 corner) { return (((corner & 1) + ((corner >> 1) & 1) + ((corner >> 2) & 1)) & 1) != 0; }

// The template points at the end of the arm along an axis.
Bool IsArmEnd(Int32 axis, Int32 k) {
  // Exact equality works because the table and kArmEnd hold the same literal 3.5, not a computed
  // value.
  const CornerInset& p = kCornerU[size_t(k)];
  return (axis == 0 ? p.x : axis == 1 ? p.y : p.z) == kArmEnd;
}

} // namespace

NodeData* Frame::Alloc() { return new (std::nothrow) Frame(); }

Bool Frame::Init(GeListNode* node, Bool isCloneInit) {
  auto* list = dynamic_cast<BaseList2D*>(node);
  if (!list) return false;
  // A clone takes its sizes from the original's container, so the defaults are not set for it.
  if (isCloneInit) return true;
  BaseContainer* bc = list->GetDataInstance();
  if (!bc) return false;
  bc->SetFloat(FRAME_WIDTH, 200.0);
  bc->SetFloat(FRAME_HEIGHT, 200.0);
  bc->SetFloat(FRAME_DEPTH, 200.0);
  bc->SetFloat(FRAME_THICKNESS, 9.0);
  return true;
}

BaseObject* Frame::GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) {
  (void)hh;
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return nullptr;
  const Float half[3] = {bc->GetFloat(FRAME_WIDTH) / 2.0, bc->GetFloat(FRAME_HEIGHT) / 2.0,
                         bc->GetFloat(FRAME_DEPTH) / 2.0};
  // Infinite sizes pass the positivity test but build nothing drawable.
  for (Float h : half) {
    // Written as !(h > 0.0) so that a NaN fails too.
    if (!(h > 0.0) || !std::isfinite(h)) return nullptr;
  }
  const Float u = 2.0 * std::min({half[0], half[1], half[2]});
  Float t = bc->GetFloat(FRAME_THICKNESS);
  // A thickness out of range, or NaN, becomes a quarter of the smallest size: with all sizes 200,
  // a thickness of 100 is replaced by 50.
  if (!(t > 0.0 && t < u / 2.0)) t = u / 4.0;
  Float armEnd[3];
  // Sizes of 200 and thickness 9 give 100 - 31.5 = 68.5, so the arms stay apart; thickness 30
  // gives -5, so they meet.
  for (Int32 a = 0; a < 3; ++a) armEnd[a] = half[a] - kArmEnd * t;

  // Slot 42 c + k: template point k of corner c. Facing arms that meet merge their ends
  // into the lower corner's slots.
  std::vector<Int32> survivor(static_cast<size_t>(kSlots));
  for (Int32 s = 0; s < kSlots; ++s) survivor[size_t(s)] = s;
  for (Int32 a = 0; a < 3; ++a) {
    if (armEnd[a] > 0.0) continue;
    const Int32 bit = 1 << a;
    for (Int32 c = 0; c < 8; ++c) {
      if ((c & bit) == 0) continue;
      for (Int32 k = 0; k < kTemplateSize; ++k) {
        // One redirection is enough, as no template point is an arm end on two axes. With a = 0,
        // slot 42 (corner 1, point 0) goes to slot 0.
        if (IsArmEnd(a, k)) survivor[size_t(c * kTemplateSize + k)] = (c - bit) * kTemplateSize + k;
      }
    }
  }
  std::vector<Int32> number(static_cast<size_t>(kSlots), -1);
  std::vector<Vector> points;
  points.reserve(size_t(kSlots));
  for (Int32 c = 0; c < 8; ++c) {
    const Float sign[3] = {(c & 1) ? -1.0 : 1.0, (c & 2) ? -1.0 : 1.0, (c & 4) ? -1.0 : 1.0};
    for (Int32 k = 0; k < kTemplateSize; ++k) {
      const Int32 slot = c * kTemplateSize + k;
      if (survivor[size_t(slot)] != slot) continue;
      const CornerInset& p = kCornerU[size_t(k)];
      const Float inset[3] = {p.x, p.y, p.z};
      Float xyz[3];
      for (Int32 a = 0; a < 3; ++a) {
        // Arms that meet end in the middle plane, at 0, instead of running past each other.
        xyz[a] = sign[a] * (inset[a] == kArmEnd ? std::max(armEnd[a], 0.0) : half[a] - inset[a] * t);
      }
      number[size_t(slot)] = Int32(points.size());
      points.push_back(Vector(xyz[0], xyz[1], xyz[2]));
    }
  }
  const auto index = [&](Int32 corner, Int32 k) {
    return number[size_t(survivor[size_t(corner * kTemplateSize + k)])];
  };

  std::vector<CPolygon> polygons;
  polygons.reserve(8 * kCornerFaces.size() + 12 * 8);
  for (Int32 c = 0; c < 8; ++c) {
    const Bool mirrored = Mirrored(c);
    for (const CornerFace& f : kCornerFaces) {
      const Int32 a = index(c, f[0]), b = index(c, f[1]), cc = index(c, f[2]), d = index(c, f[3]);
      const Bool triangle = f[2] == f[3];
      if (triangle) polygons.push_back(mirrored ? CPolygon(cc, b, a) : CPolygon(a, b, cc));
      else polygons.push_back(mirrored ? CPolygon(d, cc, b, a) : CPolygon(a, b, cc, d));
    }
  }
  for (const CornerLoop& loop : kCornerLoops) {
    // Arms that meet already share their end points, so there is no gap for a bar to fill.
    if (!(armEnd[loop.axis] > 0.0)) continue;
    const Int32 bit = 1 << loop.axis;
    for (Int32 c = 0; c < 8; ++c) {
      // Each bar is built once, from its corner with the axis bit clear.
      if (c & bit) continue;
      const Bool mirrored = Mirrored(c);
      for (size_t k = 0; k < loop.points.size(); ++k) {
        const Int32 fk = loop.points[k], gk = loop.points[(k + 1) % loop.points.size()];
        const Int32 f = index(c, fk), g = index(c, gk), f2 = index(c + bit, fk), g2 = index(c + bit, gk);
        polygons.push_back(mirrored ? CPolygon(g2, f2, f, g) : CPolygon(g, f, f2, g2));
      }
    }
  }

  HostPtr<PolygonObject, BaseObject> mesh(PolygonObject::Alloc(Int32(points.size()), Int32(polygons.size())));
  if (!mesh || !mesh->GetPointW() || !mesh->GetPolygonW()) return nullptr;
  std::copy(points.begin(), points.end(), mesh->GetPointW());
  std::copy(polygons.begin(), polygons.end(), mesh->GetPolygonW());

  BaseTag* phong = mesh->MakeTag(Tphong);
  if (!phong) return nullptr;
  phong->SetParameter(DescID(DescLevel(PHONGTAG_ANGLE_LIMIT)), GeData(true), DESCFLAGS_SET::NONE);
  // The bevels stand at 45 degrees to the bar faces, above this limit, so their edges stay sharp.
  phong->SetParameter(DescID(DescLevel(PHONGTAG_ANGLE)), GeData(kPhongLimit), DESCFLAGS_SET::NONE);
  phong->SetParameter(DescID(DescLevel(PHONGTAG_USE_EDGE_BREAKS)), GeData(true), DESCFLAGS_SET::NONE);

  mesh->Message(MSG_UPDATE);
  return mesh.release();
}

Bool RegisterFrame() {
  return RegisterObjectPlugin(ID_FRAME, String("Frame"), OBJECT_GENERATOR | PLUGINFLAG_HIDEPLUGINMENU, Frame::Alloc,
                              String("frame"), nullptr, 0);
}

} // namespace cinema
