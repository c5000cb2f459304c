/*
 * Puts the Sonde object into the host: its default switches, the mesh that stands for it and the
 * readout drawn over the active view. The switches live in the object's container, where Init
 * writes them and Draw and GetVirtualObjects read them at each call. Measuring happens while
 * drawing, through the node's own _measure, so building the body involves no lux figures.
 */
#include "lux/sonde_generator.h"

#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "ground/command_icons.h"

#include <cinema/documentio.h>
#include <cinema/polygon.h>

#include <MeshPrimitives.h>

#include <new>

namespace cinema {

// Running out of memory gives null here instead of an exception passing into the host.
NodeData* SondeGenerator::Alloc() { return new (std::nothrow) SondeGenerator(); }

Bool SondeGenerator::Init(GeListNode* node, Bool isCloneInit) {
  if (!node) return false;
  // A clone receives its settings from the object it copies, so defaults are written to fresh
  // nodes only.
  if (isCloneInit) return true;
  BaseContainer* bc = static_cast<BaseList2D*>(node)->GetDataInstance();
  if (!bc) return false;
  bc->SetBool(SONDE_BODY, true);
  bc->SetBool(SONDE_ALWAYS_SHOW, false);
  bc->SetBool(SONDE_OCCLUSION, true);
  bc->SetBool(SONDE_SHOW_PITCH, true);
  bc->SetBool(SONDE_SHOW_LUX, true);
  bc->SetBool(SONDE_SHOW_DISTANCE, true);
  return true;
}

Bool SondeGenerator::Message(GeListNode* node, Int32 type, void* data) {
  if (type == MSG_DOCUMENTINFO && data && node) {
    const auto* info = static_cast<const DocumentInfoData*>(data);
    // Merging brings in saved probes just as loading does. Only an id with no stored value is
    // filled, so a switch the user turned off stays off.
    if (info->type == MSG_DOCUMENTINFO_TYPE_LOAD || info->type == MSG_DOCUMENTINFO_TYPE_MERGE) {
      // Probes saved before these switches existed show every readout part.
      if (BaseContainer* bc = static_cast<BaseList2D*>(node)->GetDataInstance())
        for (Int32 id : {SONDE_SHOW_LUX, SONDE_SHOW_DISTANCE, SONDE_SHOW_PITCH})
          if (bc->GetType(id) == DA_NIL) bc->SetBool(id, true);
    }
  }
  return ObjectData::Message(node, type, data);
}

DRAWRESULT SondeGenerator::Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) {
  if (pass != DRAWPASS::OBJECT || !op || !bd || !bh) return ObjectData::Draw(op, pass, bd, bh);
  const BaseContainer* bc = op->GetDataInstance();
  BaseDocument* doc = bh->GetDocument();
  if (!bc || !doc) return ObjectData::Draw(op, pass, bd, bh);
  // With several views open the readout appears in the active one alone, for a selected probe or
  // one set to show at all times.
  if ((bc->GetBool(SONDE_ALWAYS_SHOW) || op->GetBit(BIT_ACTIVE)) && bd == doc->GetActiveBaseDraw()) {
    const Vector point = op->GetMg().off;
    // Measuring comes first, as the cross and the panel are drawn from the same _measure.
    _measure.MeasureInViewDraw(doc, point, bc->GetBool(SONDE_OCCLUSION), op);
    _measure.SetReadout(bc->GetBool(SONDE_SHOW_LUX, true), bc->GetBool(SONDE_SHOW_DISTANCE, true),
                        bc->GetBool(SONDE_SHOW_PITCH, true));
    _measure.DrawCross(bd, point);
    _measure.DrawPanel(bd, point, op);
  }
  return ObjectData::Draw(op, pass, bd, bh);
}

BaseObject* SondeGenerator::GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) {
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return nullptr;
  // The body depends on the probe's own data only: while that is unchanged, what was
  // built stays.
  if (!op->CheckCache(hh) && !op->IsDirty(DIRTYFLAGS::DATA)) return op->GetCache(hh);
  // With the body off an empty null object stands in, because a null pointer would tell the host
  // that building failed.
  if (!bc->GetBool(SONDE_BODY)) return BaseObject::Alloc(Onull);
  // Every probe's body is the same mesh: made once.
  static const kestrune::Mesh mesh = kestrune::CreateSonde(15.0, false);
  PolygonObject* body = PolygonObject::Alloc(Int32(mesh.vertices.size()), Int32(mesh.faces.size()));
  if (!body) return nullptr;
  Vector* points = body->GetPointW();
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const kestrune::Vector3D& v = mesh.vertices[i];
    // A plain rotation that turns the mesh's z into height: (1, 2, 3) becomes (-2, 3, -1).
    // Changing one sign alone would mirror the body and turn its faces inside out.
    points[i] = Vector(-v.y, v.z, -v.x);
  }
  CPolygon* polygons = body->GetPolygonW();
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    const auto& f = mesh.faces[i];
    // A triangle repeats its third index, the host's form for three corners: 4, 7, 9 is stored as
    // 4, 7, 9, 9.
    if (f.size() == 4) polygons[i] = CPolygon(f[0], f[1], f[2], f[3]);
    else if (f.size() == 3) polygons[i] = CPolygon(f[0], f[1], f[2], f[2]);
  }
  // Once inserted, a tag belongs to the body. A tag that cannot be allocated is left out and the
  // body is still returned.
  const auto addTag = [body](Int32 type, std::initializer_list<std::pair<Int32, GeData>> values) {
    BaseTag* tag = BaseTag::Alloc(type);
    if (!tag) return;
    for (const auto& [id, value] : values) tag->SetParameter(DescID(id), value, DESCFLAGS_SET::NONE);
    body->InsertTag(tag);
  };
  addTag(Tphong, {{1001, GeData(Int32(1))}, {1002, GeData(Float(0.6981317))}});
  addTag(Tcompositing, {{1000, GeData(Int32(0))}, {1001, GeData(Int32(0))}, {1002, GeData(Int32(0))}});
  addTag(Tdisplay, {{1007, GeData(Int32(1))}, {1000, GeData(Int32(4))}, {1013, GeData(Int32(1))}});
  // The points were written straight into the array, so the host must be told to refresh what it
  // derives from them, such as the bounding box.
  body->Message(MSG_UPDATE);
  return body;
}

// PluginStart stops at the first registration that returns false, so a failure here also keeps
// those listed after it from running.
Bool RegisterSondeGenerator() {
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::SONDE));
  return RegisterObjectPlugin(ID_SONDE, String("Sonde"), 0x20000004, SondeGenerator::Alloc, String("osonde"),
                              icon.get(), 0);
}

} // namespace cinema
