// A venue of venue_scenes.h written into the demo hall as the plug-in's documents hold it,
// and a projector's picture read back from the beam the plug-in publishes, in the
// reference caster's terms.
#pragma once

#include "reference_caster.h"
#include "venue_scenes.h"
#include "projector/projector_services.h"
#include "report/report_storage.h"
#include "settings/projector_params.h"

#include <cinema/cinema.h>
#include <cinema/polygon.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace bwvenue {

using namespace cinema;

inline BaseObject* FindProjector(BaseDocument* doc, const std::string& name) {
  for (BaseObject* op : BwCollectProjectors(doc))
    if (op->GetName().ToStdString() == name) return op;
  return nullptr;
}

// A folder name of a venue's.
inline std::string Folder(const std::string& name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// The demo hall with its walls, floor, light meters and the projectors the venue does not
// place taken out, the venue's meshes put in and its machines placed, targets freed, each
// lens where the venue puts it.
inline bool WriteVenue(BaseDocument* doc, const bwvenue::Venue& v) {
  doc->GetDataInstance()->RemoveData(kRbStorageId);  // the report built from the scene
  std::vector<BaseObject*> drop;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) {
    const std::string name = o->GetName().ToStdString();
    const bool placed = std::any_of(v.machines.begin(), v.machines.end(),
                                    [&](const bwvenue::Machine& m) { return m.name == name; });
    const bool keep = o->GetType() == ID_PROJECTOR_GENERATOR ? placed : !o->IsInstanceOf(Opolygon) && o->GetType() != ID_SONDE;
    if (!keep) drop.push_back(o);
  }
  for (BaseObject* o : drop) {
    o->Remove();
    BaseObject::Free(o);
  }
  for (const bwvenue::Mesh& m : v.meshes) {
    PolygonObject* mesh = PolygonObject::Alloc(Int32(m.points.size()), Int32(m.polygons.size()));
    if (!mesh) return false;
    Vector* p = mesh->GetPointW();
    for (size_t i = 0; i < m.points.size(); ++i) p[i] = Vector(m.points[i].x, m.points[i].y, m.points[i].z);
    CPolygon* f = mesh->GetPolygonW();
    for (size_t i = 0; i < m.polygons.size(); ++i) {
      const bwref::Quad& q = m.polygons[i];
      f[i] = CPolygon(q[0], q[1], q[2], q[3]);
    }
    mesh->SetName(String(m.name.c_str()));
    BaseObject* last = nullptr;
    for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
    doc->InsertObject(mesh, nullptr, last);
  }
  for (const bwvenue::Machine& m : v.machines) {
    BaseObject* op = FindProjector(doc, m.name);
    if (!op) return false;
    BaseContainer* bc = op->GetDataInstance();
    bc->SetBool(PROJ_FREE_TARGET, true);
    bc->SetFloat(PROJ_IMAGE_WIDTH, m.widthCm);
    bc->SetFloat(PROJ_THROW_DISTANCE, m.throwCm);
    bc->SetFloat(PROJ_THROW_RATIO, m.throwCm / m.widthCm);
    bc->SetFloat(PROJ_SHIFT_X, m.shiftX);
    bc->SetFloat(PROJ_SHIFT_Y, m.shiftY);
    Matrix mg = HPBToMatrix(Vector(m.heading, m.pitch, m.bank) * (M_PI / 180.0));
    mg.off = Vector(m.position.x, m.position.y, m.position.z);
    op->SetMl(mg);
  }
  // The venue gives where each lens stands: each machine moved by what its lens lies off
  // that once evaluated.
  for (int pass = 0; pass < 2; ++pass) {
    if (!doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) return false;
    for (const bwvenue::Machine& m : v.machines) {
      BaseObject* op = FindProjector(doc, m.name);
      ProjectorConeData cone;
      if (!op || !ProjectorGetConeData(op, cone)) return false;
      Matrix mg = op->GetMl();
      mg.off += Vector(m.position.x, m.position.y, m.position.z) - cone.position;
      op->SetMl(mg);
    }
  }
  return doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
}

// The picture as the plug-in publishes its beam: the lens, the axis the light travels,
// the picture's up, its size and its centre's offset at the throw. Its right is taken as
// the room sees it looking along the beam (+y up, +x right facing +z).
inline std::optional<bwref::Picture> PictureOf(BaseObject* op) {
  ProjectorConeData c;
  if (!op || !ProjectorGetConeData(op, c)) return std::nullopt;
  const auto v3 = [](const Vector& v) { return bwref::V3{v.x, v.y, v.z}; };
  bwref::Picture pic;
  pic.lens = v3(c.position);
  pic.axis = bwref::Unit(-v3(c.axisZ));
  pic.up = bwref::Unit(v3(c.axisY));
  pic.right = bwref::Unit(bwref::Cross(pic.up, pic.axis));
  pic.throwCm = c.throwDistance;
  pic.widthCm = c.imageWidth;
  pic.heightCm = c.imageWidth * c.aspect;
  // The published shift moves the picture's centre along the frame's x (against it) and
  // y, in parts of the width at the nominal throw, scaled to where the picture is.
  const double unit = c.shiftUnit > 1e-12 ? c.shiftUnit : 1.0;
  const double scale = c.nominalThrow > 1e-6 ? c.throwDistance / c.nominalThrow : 1.0;
  const bwref::V3 offset = v3(c.axisX) * (-c.shiftX / unit * c.imageWidth * scale) +
                           v3(c.axisY) * (c.shiftY / unit * c.imageWidth * scale);
  pic.offRightCm = bwref::Dot(offset, pic.right);
  pic.offUpCm = bwref::Dot(offset, pic.up);
  return pic;
}

}  // namespace bwvenue
