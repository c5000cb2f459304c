/*
 * Loads all that a projector needs from the catalogue into one record and caches it.
 * LoadDbRuntimeData reads the projector row and its body, then the lens relation, the lens, the
 * casing and the stacking frame, each step using results of the earlier ones.
 * ProjectorRecordCache::Get serves that record from its own snapshot, then from a store shared
 * between like projectors, and loads only when both fail. Records are shared as pointers to const,
 * so they must not change once published. Invalidation raises a generation counter that snapshots
 * are compared with.
 */
#include "records/projector_record_cache.h"

#include "records/mesh_conversion.h"
#include "settings/projector_params.h"
#include "database/shared_projector_database.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "MaterialResolver.h"
#include "Model3DGeometry.h"
#include "ProjectorDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <system_error>

namespace cinema {
namespace {

// cos 90 degrees as a double: lens nodes turn by exactly what the catalogue's tools used.
constexpr double kQuarterTurnCos = 6.123233995736766e-17;

// Rounds halves away from zero, so 1.5 gives 2; negative and non-finite values give 0.
Int32 RoundRatio(double v) {
  if (!std::isfinite(v)) return 0;
  return std::max<Int32>(0, Int32(std::lround(v)));
}


// A quarter turn about the y axis, with metres scaled to centimetres: (1, 2, 3) becomes about
// (-300, 200, -100).
Vector TurnLensNode(const double p[3]) {
  return Vector(100.0 * (p[0] * kQuarterTurnCos - p[2]), 100.0 * p[1], -100.0 * (p[2] * kQuarterTurnCos + p[0]));
}

void LoadBody(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& projector,
              const kestrune::ResolvedProjectorMaterials& materials, DbRuntimeData& out) {
  if (projector.Model3DName.empty()) return;
  const kestrune::Model3DGeometry* model = db.GetModel3DGeometry(projector.Model3DName);
  if (!model) return;
  // A parametric body fills only its half of the casing, the box and the lens offsets. A model may
  // carry vertices as well, and these are read below in either case.
  if (model->isProcedural && model->procedural.kind == kestrune::ProceduralModelKind::Projector) {
    const kestrune::ProceduralModel3D& p = model->procedural;
    out.bodyProcedural = true;
    out.casing.width = p.width * 100.0;
    out.casing.height = p.height * 100.0;
    out.casing.depth = p.depth * 100.0;
    out.casing.lensOffsetX = p.offsetX * 100.0;
    out.casing.lensOffsetY = p.offsetY * 100.0;
    out.bodySize = Vector(out.casing.width, out.casing.height, out.casing.depth);
  }
  if (!model->vertices.empty()) {
    ConvertMeshGeometryToC4D(*model, out.bodyPoints, out.bodyPolygons, out.bodyUvs);
    // Zones hold face numbers of the source model, which equal polygon numbers only until faces
    // are dropped. They are therefore built first and renumbered by the next call.
    out.bodyZones = ZonesFromResolution(materials.body, *model);
    DropFacesWithMissingPoints(out.bodyPoints, out.bodyPolygons, &out.bodyZones);
  }
}

void LoadLens(const kestrune::ProjectorDatabase& db, const kestrune::ResolvedProjectorMaterials& materials,
              DbRuntimeData& out) {
  // Set before the early returns, so a lens without a model still has its material.
  out.lensMaterialId = materials.lens.baseMaterialId;
  const kestrune::LensRecord* lens = db.GetLensById(out.lensId);
  if (!lens || lens->Model3DName.empty()) return;
  const kestrune::Model3DGeometry* model = db.GetModel3DGeometry(lens->Model3DName);
  if (!model) return;
  // A parametric lens fills the other half of the casing and needs no mesh; its size, exit point
  // and direction are worked out later by SettleCasing.
  if (model->isProcedural && model->procedural.kind == kestrune::ProceduralModelKind::Lens) {
    const kestrune::ProceduralModel3D& p = model->procedural;
    out.lensProcedural = true;
    out.casing.lensType = Int32(p.type);
    out.casing.lensDiameter = p.diameter * 100.0;
    out.casing.lensL1 = p.l1 * 100.0;
    out.casing.lensL2 = p.l2 * 100.0;
    out.casing.lensL3 = p.l3 * 100.0;
    out.casing.lensRotationDeg = p.rotationDeg;
    return;
  }
  if (!model->vertices.empty()) {
    ConvertMeshGeometryToC4D(*model, out.lensPoints, out.lensPolygons, out.lensUvs);
    out.lensZones = ZonesFromResolution(materials.lens, *model);
    DropFacesWithMissingPoints(out.lensPoints, out.lensPolygons, &out.lensZones);
  }
  double minX, maxX, minY, maxY, minZ, maxZ;
  // Tested after bad faces were dropped, so a model whose faces were all bad does not count as a
  // mesh.
  if (!out.lensPolygons.empty()) {
    out.hasLensMesh = true;
    if (ComputeMeshBounds(out.lensPoints, minX, maxX, minY, maxY, minZ, maxZ)) {
      // The smaller side of the front view is taken, at least 1 cm: 12 x 15 gives 12.
      out.lensDiameter = std::max(1.0, std::min(maxX - minX, maxY - minY));
      out.lensLength = std::max(0.001, maxZ - minZ);
      out.hasLensSize = true;
    }
  }
  if (model->hasBoxOrigin) {
    const Vector origin = TurnLensNode(model->boxOrigin);
    // Stored negated, as the move that brings the beam's origin to zero.
    out.boxOriginOffset = -origin;
    out.hasBoxOrigin = true;
    if (model->hasDirection) {
      // The catalogue's direction is a second point, not a vector, so the origin is subtracted
      // after both have been turned.
      const Vector d = TurnLensNode(model->direction) - origin;
      const double dd = maxon::Dot(d, d);
      // Two points less than about 0.0001 cm apart give no usable direction; the flag stays false
      // rather than dividing by almost nothing.
      if (dd > 1e-8) {
        out.lensDirection = d / std::sqrt(dd);
        out.hasLensDirection = true;
      }
    }
  }
}

// Joins the body and lens halves once both are loaded. Parametric parts take precedence: their
// mesh flags are cleared, and the centre, exit and size values are replaced by computed ones.
void SettleCasing(DbRuntimeData& out) {
  // A parametric body whose lens has no mesh also gets a parametric lens, from the casing's
  // default lens measures.
  out.proceduralLens = out.lensProcedural || (out.bodyProcedural && !out.hasLensMesh);
  // A body that is not parametric lends its measured size to the casing, so the lens limits still
  // fit it, with the lens centred.
  if (!out.bodyProcedural) {
    out.casing.width = out.bodySize.x;
    out.casing.height = out.bodySize.y;
    out.casing.depth = out.bodySize.z;
    out.casing.lensOffsetX = 0.0;
    out.casing.lensOffsetY = 0.0;
  }
  SanitizeProceduralCasing(out.casing);
  out.casingFrame = ResolveProceduralCasingFrame(out.casing);

  out.casingOrigin = Vector();
  double minX, maxX, minY, maxY, minZ, maxZ;
  // A mesh lens keeps its place and the box is moved to it: the lens position on the front face
  // meets the mesh's centre, and the front face meets its largest z. With x bounds 10 to 20 and a
  // lens offset of 5, the origin's x is 15 - 5 = 10.
  if (out.bodyProcedural && !out.proceduralLens) {
    if (ComputeMeshBounds(out.lensPoints, minX, maxX, minY, maxY, minZ, maxZ))
      out.casingOrigin = Vector((minX + maxX) / 2.0 - out.casingFrame.lensCenterX,
                                (minY + maxY) / 2.0 - out.casingFrame.lensCenterY, maxZ);
  } else if (!out.bodyProcedural && out.hasBodyCenter && out.lensProcedural) {
    // The centre of the mesh body's front face: a centre at z = 55 with depth 110 gives z = 0.
    out.casingOrigin = Vector(out.bodyCenter.x, out.bodyCenter.y, out.bodyCenter.z - out.bodySize.z / 2.0);
  }

  if (out.bodyProcedural) {
    const double depth = out.casing.depth, height = out.casing.height;
    out.hasBodyMesh = false;
    out.bodyCenter = out.casingOrigin + Vector(0.0, 0.0, depth / 2.0);
    out.bodyBaseCenter = out.casingOrigin + Vector(0.0, -height / 2.0, depth / 2.0);
    out.hasBodyCenter = true;
    out.hasBodyBase = true;
  }
  if (out.proceduralLens) {
    const ProceduralCasingFrame& f = out.casingFrame;
    out.hasLensMesh = false;
    out.boxOriginOffset = -(out.casingOrigin + Vector(f.exitPoint[0], f.exitPoint[1], f.exitPoint[2]));
    out.lensDirection = Vector(f.exitDirection[0], f.exitDirection[1], f.exitDirection[2]);
    out.lensDiameter = out.casing.lensDiameter;
    out.lensLength = std::max(0.001, f.mountLength);
    out.hasBoxOrigin = true;
    out.hasLensDirection = true;
    out.hasLensSize = true;
  }
}

} // namespace

bool ComputeMeshBounds(const std::vector<Vector>& points, double& minX, double& maxX, double& minY, double& maxY,
                       double& minZ, double& maxZ) {
  // On an empty list the outputs are left unset, so callers must test the result before using
  // them.
  if (points.empty()) return false;
  // Starting from the first point, not zero, keeps a mesh that lies away from the origin from
  // being stretched to it.
  minX = maxX = points[0].x;
  minY = maxY = points[0].y;
  minZ = maxZ = points[0].z;
  for (const Vector& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
  }
  return true;
}

// Groups the faces by material slot. It needs exactly one material entry per face; otherwise it
// returns no zones. Unused slots and slots without faces are left out.
std::vector<MeshMaterialZone> ZonesFromResolution(const kestrune::ResolvedPartMaterials& part,
                                                  const kestrune::Model3DGeometry& model) {
  std::vector<MeshMaterialZone> zones;
  if (!part.HasZones() || model.faceMaterials.size() != model.faces.size()) return zones;
  for (const kestrune::ResolvedMaterialZone& z : part.zones) {
    if (!z.used) continue;
    MeshMaterialZone zone{z.slotIndex, z.restMaterialId, z.onMaterialId, {}};
    for (size_t i = 0; i < model.faceMaterials.size(); ++i)
      if (model.faceMaterials[i] == z.slotIndex) zone.faces.push_back(Int32(i));
    if (!zone.faces.empty()) zones.push_back(std::move(zone));
  }
  return zones;
}

// Removes polygons that name a missing point and renumbers the zones to match. With three faces
// and the middle one bad, renumber is {0, -1, 1}, so a zone holding {1, 2} becomes {1}; zones left
// empty are erased.
void DropFacesWithMissingPoints(const std::vector<Vector>& points, std::vector<CPolygon>& polygons,
                                std::vector<MeshMaterialZone>* zones) {
  const Int32 n = Int32(points.size());
  auto bad = [n](Int32 i) { return i < 0 || i >= n; };
  std::vector<Int32> renumber(polygons.size(), -1);
  size_t kept = 0;
  for (size_t i = 0; i < polygons.size(); ++i) {
    const CPolygon& p = polygons[i];
    if (bad(p.a) || bad(p.b) || bad(p.c) || bad(p.d)) continue;
    renumber[i] = Int32(kept);
    // Compacts in place: kept is never ahead of i, so no unread polygon is overwritten.
    polygons[kept++] = p;
  }
  if (kept == polygons.size()) return;
  polygons.resize(kept);
  if (!zones) return;
  for (MeshMaterialZone& z : *zones) {
    std::vector<Int32> faces;
    for (Int32 f : z.faces)
      if (f >= 0 && size_t(f) < renumber.size() && renumber[size_t(f)] >= 0) faces.push_back(renumber[size_t(f)]);
    z.faces = std::move(faces);
  }
  zones->erase(std::remove_if(zones->begin(), zones->end(), [](const MeshMaterialZone& z) { return z.faces.empty(); }),
               zones->end());
}

double ShiftTravelFromStored(double stored) {
  const double s = stored >= 0.0 ? stored : 0.0;  // a value that is not a number moves nothing
  // Values above 10 are read as percentages: 60 becomes 0.6, while 0.6 and 10 stay as they are.
  // Negative values become 0.
  return s > 10.0 ? s / 100.0 : s;
}

// Accepts the two bounds in either order, so 2.0 and 1.2 give 1.2 to 2.0. If only one is positive
// and finite it serves as both ends; if neither is, the range is 0 to 0 and the result is false.
bool CommercialThrowRatioRange(double a, double b, double& lower, double& upper) {
  const bool pa = a > 0.0 && std::isfinite(a);
  const bool pb = b > 0.0 && std::isfinite(b);
  if (!pa && !pb) {
    lower = upper = 0.0;
    return false;
  }
  lower = pa && pb ? std::min(a, b) : (pa ? a : b);
  upper = pa && pb ? std::max(a, b) : lower;
  return true;
}

// Travel in fractions of the image width. The vertical values are scaled by the aspect: at 1920 x
// 1080 an upward travel of 60 gives 0.6 * 0.5625 / 2 = 0.16875, and a left travel of 20 gives 0.1.
// The floor of 1 on the resolution prevents a division by zero.
ShiftTravel CustomShiftTravelRaw(const BaseContainer* bc) {
  ShiftTravel t;
  if (!bc) return t;
  const double w = std::max(1.0, ProjectorFloat(bc, PROJ_RES_X));
  const double h = std::max(1.0, ProjectorFloat(bc, PROJ_RES_Y));
  t.aspect = h / w;
  auto travel = [bc](Int32 id) { return ShiftTravelFromStored(ProjectorFloat(bc, id)); };
  t.up = travel(PROJ_SHIFT_UP_MAX) * t.aspect / 2.0;
  t.down = travel(PROJ_SHIFT_DOWN_MAX) * t.aspect / 2.0;
  t.left = travel(PROJ_SHIFT_LEFT_MAX) / 2.0;
  t.right = travel(PROJ_SHIFT_RIGHT_MAX) / 2.0;
  return t;
}

void LoadStackFrameRuntime(const BaseContainer* bc, const kestrune::ProjectorDatabase& db, int projectorId,
                           int lensId, DbRuntimeData& out, bool keepMesh) {
  // Cleared first, so a reused record does not keep the flags of an earlier frame when one of the
  // returns below is taken.
  out.hasFrame = false;
  out.hasFrameMesh = false;
  if (!bc) return;
  const Int32 accessoryId = FrameAccessoryOf(ReadFrameChoice(*bc));
  if (accessoryId == 0) return;
  const auto links = db.GetAccessoriesForProjector(projectorId);
  // The choice may have been made for another model; a frame not linked to this projector is
  // ignored.
  if (std::none_of(links.begin(), links.end(), [&](const auto* l) { return l && l->IdAccessory == accessoryId; }))
    return;
  const kestrune::AccessoryRecord* accessory = db.GetAccessoryById(accessoryId);
  const kestrune::AccessoryFrameRecord* frame = db.GetAccessoryFrame(accessoryId);
  if (!accessory || !frame) return;

  out.hasFrame = true;
  out.frameAccessoryId = accessoryId;
  out.frameLabel = accessory->Label.empty() ? accessory->Ref : accessory->Label;
  out.frameType = frame->IdFrameType;
  out.frameStackMaxTable = frame->StackMaxTableMount;
  out.frameStackMaxCeiling = frame->StackMaxCeilingMount;
  out.frameStackHeight = frame->StackHeight;
  out.frameWeight = accessory->Weight;
  out.frameLensConflict = lensId >= 1 ? db.GetAccessoryConflict(projectorId, lensId, accessoryId) : 0;
  out.frameMaterialId = kestrune::ResolveAccessoryMaterials(db, *accessory).baseMaterialId;

  if (accessory->Model3DName.empty()) return;
  const kestrune::Model3DGeometry* model = db.GetModel3DGeometry(accessory->Model3DName);
  // A frame without a usable mesh still counts: hasFrame and its stacking data are already set.
  if (!model || model->isProcedural || model->vertices.empty()) return;
  std::vector<Vector> points, uvs;
  std::vector<CPolygon> polygons;
  ConvertMeshGeometryToC4D(*model, points, polygons, uvs);
  DropFacesWithMissingPoints(points, polygons, nullptr);
  double minX, maxX, minY, maxY, minZ, maxZ;
  if (ComputeMeshBounds(points, minX, maxX, minY, maxY, minZ, maxZ))
    out.frameSize = Vector(maxX - minX, maxY - minY, maxZ - minZ);
  if (polygons.empty()) return;
  out.hasFrameMesh = true;
  // With keepMesh false the caller still gets the frame's size and the flag, but not the vectors.
  if (keepMesh) {
    out.framePoints = std::move(points);
    out.framePolygons = std::move(polygons);
    out.frameUvs = std::move(uvs);
  }
}

// Expects a newly constructed out, since most flags are only ever set to true and the reach
// outline is appended. When it returns false, out has not been touched.
bool LoadDbRuntimeData(const BaseContainer* bc, const kestrune::ProjectorDatabase& db, DbRuntimeData& out) {
  if (!bc) return false;
  const Int32 projectorId = bc->GetInt32(PROJ_MODEL_ID);
  if (projectorId < 1) return false;
  const kestrune::ProjectorRecord* projector = db.GetProjectorById(projectorId);
  if (!projector) return false;

  const Int32 requestedLens = bc->GetInt32(PROJ_LENS_ID);
  out.projectorId = projectorId;
  const kestrune::ResolvedProjectorMaterials materials =
      kestrune::ResolveProjectorMaterials(db, projectorId, requestedLens, false);
  out.bodyMaterialId = materials.body.baseMaterialId;
  out.tint = ProjectorVector(bc, PROJ_COLOUR, Vector(1.0, 1.0, 1.0));
  // At least 1, so the aspect computed from these sizes cannot divide by zero.
  out.nativeWidth = std::max<Int32>(1, projector->MatrixH);
  out.nativeHeight = std::max<Int32>(1, projector->MatrixV);
  out.imageRatioH = RoundRatio(projector->ImageRatioH);
  out.imageRatioV = RoundRatio(projector->ImageRatioV);
  out.quadPixelDrive = projector->HasQuadPixelDrive;
  out.bodySize = Vector();

  LoadBody(db, *projector, materials, out);
  double minX, maxX, minY, maxY, minZ, maxZ;
  if (!out.bodyPolygons.empty()) {
    out.hasBodyMesh = true;
    if (ComputeMeshBounds(out.bodyPoints, minX, maxX, minY, maxY, minZ, maxZ)) {
      auto widen = [](double& size, double extent) {
        // Takes the mesh extent only where the size is 1 cm or less, which is how an unset size
        // shows. The measures of a parametric body therefore win over its mesh.
        if (size <= 1.0 && std::abs(extent) > 1.0) size = std::abs(extent);
      };
      widen(out.bodySize.x, maxX - minX);
      widen(out.bodySize.y, maxY - minY);
      widen(out.bodySize.z, maxZ - minZ);
      out.bodyCenter = Vector((minX + maxX) / 2.0, (minY + maxY) / 2.0, (minZ + maxZ) / 2.0);
      out.bodyBaseCenter = Vector(out.bodyCenter.x, minY, out.bodyCenter.z);
      out.hasBodyCenter = true;
      out.hasBodyBase = true;
    }
  }
  // Written as a negated comparison so that a value that is not a number also gets the default.
  if (!(out.bodySize.x > 1.0)) out.bodySize.x = 80.0;
  if (!(out.bodySize.y > 1.0)) out.bodySize.y = 40.0;
  if (!(out.bodySize.z > 1.0)) out.bodySize.z = 110.0;

  // The ISO figure wins when it is positive; with ISO 0 and ANSI 12000 the result is 12000.
  out.lumens = projector->LumensNormalISO > 0.0 ? projector->LumensNormalISO
                                                 : std::max(projector->LumensNormalANSI, 0.0);
  out.stackMax = projector->StackMaxWNF;
  out.stackHeight = projector->StackHeightWNF;
  out.weight = projector->Weight;
  out.power = projector->PowerNormal220;
  out.loaded = true;
  // Provisional: when a relation exists, its lens replaces the requested one, and that final id is
  // what LoadLens and the frame conflict lookup use.
  out.lensId = requestedLens;

  const kestrune::RelationRecord* relation =
      materials.lensId > 0 ? db.GetRelation(projectorId, materials.lensId) : nullptr;
  if (relation) {
    out.lensId = relation->IdLens;
    CommercialThrowRatioRange(relation->CommercialRatioMin, relation->CommercialRatioMax, out.throwRatioMin,
                              out.throwRatioMax);
    out.formulaLWSW = relation->FormulaRatioLWSW;
    out.formulaLTSW = relation->FormulaRatioLTSW;
    out.formulaLWL = relation->FormulaRatioLWL;
    out.formulaLTL = relation->FormulaRatioLTL;
    out.centerLensX = relation->CenterLensX;
    out.centerLensY = relation->CenterLensY;
    out.lensLightLossW = relation->LuminosityLossW;
    out.lensLightLossT = relation->LuminosityLossT;
    out.relationLoaded = true;
    if (out.lensId > 0) {
      out.reachPolygon.insert(out.reachPolygon.end(), relation->ImageCirclePoints.begin(),
                              relation->ImageCirclePoints.end());
      if (out.nativeWidth >= 1 && out.nativeHeight >= 1)
        out.nativeAspect = double(out.nativeHeight) / double(out.nativeWidth);
    }
  }

  if (out.lensId > 0) LoadLens(db, materials, out);
  // Must follow both LoadBody and LoadLens, because each of them fills one part of the casing.
  if (out.bodyProcedural || out.lensProcedural) SettleCasing(out);
  LoadStackFrameRuntime(bc, db, projectorId, out.lensId, out, true);
  return true;
}

bool LoadDbRuntimeData(const BaseContainer* bc, DbRuntimeData& out) {
  if (!bc || bc->GetInt32(PROJ_MODEL_ID) < 1) return false;
  const std::shared_ptr<kestrune::ProjectorDatabase> db = GetSharedProjectorDatabase();
  // The local pointer keeps the database alive while its rows are read.
  return db && LoadDbRuntimeData(bc, *db, out);
}

// ---- cache ----

namespace {

// Records read from one catalogue, shared by every projector of the same model, lens,
// tint and frame: a hall of identical projectors reads its catalogue rows and meshes once.
// Bounded: when full it starts again.
class SharedRecords {
public:
  std::shared_ptr<const DbRuntimeData> Find(const std::shared_ptr<kestrune::ProjectorDatabase>& db, Int32 model,
                                            Int32 lens, const Vector& tint, Int32 frameChoice) {
    std::lock_guard guard(lock_);
    if (!SameDb(db)) return nullptr;
    const auto it = records_.find(TagOf(model, lens, tint, frameChoice));
    return it == records_.end() ? nullptr : it->second;
  }
  void Keep(const std::shared_ptr<kestrune::ProjectorDatabase>& db, Int32 model, Int32 lens, const Vector& tint,
            Int32 frameChoice, std::shared_ptr<const DbRuntimeData> record) {
    std::lock_guard guard(lock_);
    // Records of another catalogue must not mix with these, so a change of database empties the
    // map, as does reaching the limit. Projectors that already hold a record keep it through their
    // own pointer.
    if (!SameDb(db) || records_.size() >= kLimit) {
      records_.clear();
      db_ = db;
    }
    records_[TagOf(model, lens, tint, frameChoice)] = std::move(record);
  }

private:
  // The tint by its bits: the same bits read the same record, and any value orders.
  using Tag = std::tuple<Int32, Int32, std::uint64_t, std::uint64_t, std::uint64_t, Int32>;
  static constexpr size_t kLimit = 4096;
  static Tag TagOf(Int32 model, Int32 lens, const Vector& tint, Int32 frameChoice) {
    auto bits = [](Float v) {
      std::uint64_t b = 0;
      std::memcpy(&b, &v, sizeof b);
      return b;
    };
    return {model, lens, bits(tint.x), bits(tint.y), bits(tint.z), frameChoice};
  }
  bool SameDb(const std::shared_ptr<kestrune::ProjectorDatabase>& db) const {
    // Compares the owners, not the addresses. The weak pointer keeps its control block alive, so a
    // new database cannot pass for the old one even if it is allocated at the same address. The
    // expired test also rejects the empty initial state.
    return !db_.owner_before(db) && !db.owner_before(db_) && !db_.expired();
  }
  std::mutex lock_;
  std::weak_ptr<const kestrune::ProjectorDatabase> db_;
  std::map<Tag, std::shared_ptr<const DbRuntimeData>> records_;
};

SharedRecords& Shared() {
  // Never destroyed, so it stays usable while other objects are torn down at exit.
  static auto* shared = new SharedRecords();
  return *shared;
}

} // namespace

std::shared_ptr<const IcDrawState> ProjectorRecordCache::MakeDbIcDrawState(const DbRuntimeData& record) {
  auto state = std::make_shared<IcDrawState>();
  const size_t n = record.reachPolygon.size();
  // Fewer than three points enclose no area; the caller then gets an empty state, not null.
  if (n >= 3) {
    state->icOutline = record.reachPolygon;
    // The remainder closes the outline: four points give 0-1, 1-2, 2-3 and 3-0.
    for (size_t i = 0; i < n; ++i) state->icEdges.emplace_back(Int32(i), Int32((i + 1) % n));
    state->icScale = 1.0;
    state->icAspect = record.nativeAspect;
  }
  return state;
}

std::shared_ptr<const DbRuntimeData> ProjectorRecordCache::Get(const BaseContainer* bc) const {
  if (!bc) {
    Invalidate();
    return nullptr;
  }
  if (bc->GetInt32(PROJ_SOURCE_MODE) != 0) {
    // A custom projector has no record, but its outline is still rebuilt from the container.
    // Raising the generation makes a later return to the catalogue read its record anew.
    Invalidate();
    RebuildCustomIcDrawState(bc);
    return nullptr;
  }
  // Path, time and records all come from this one handle, so a database swapped in
  // meanwhile can never be stored under the key of the one it replaced.
  const std::shared_ptr<kestrune::ProjectorDatabase> db = GetSharedProjectorDatabase();
  if (!db || db->GetPath().empty()) {
    Invalidate();
    return nullptr;
  }
  Key key;
  key.model = bc->GetInt32(PROJ_MODEL_ID);
  key.lens = bc->GetInt32(PROJ_LENS_ID);
  key.db = db;
  key.tint = ProjectorVector(bc, PROJ_COLOUR, Vector(1.0, 1.0, 1.0));
  key.frameChoice = ReadFrameChoice(*bc);

  // A snapshot is current only if its generation and every part of its key match. The database is
  // compared by owner, as in SharedRecords.
  auto current = [&](const std::shared_ptr<const Snapshot>& s) {
    return s && s->generation == generation_.load() && s->key.model == key.model && s->key.lens == key.lens &&
           !s->key.db.owner_before(key.db) && !key.db.owner_before(s->key.db) && s->key.tint.x == key.tint.x &&
           s->key.tint.y == key.tint.y && s->key.tint.z == key.tint.z && s->key.frameChoice == key.frameChoice;
  };
  // The usual path: a current snapshot is returned without taking the lock.
  std::shared_ptr<const Snapshot> snap = snapshot_.load();
  if (current(snap)) return snap->record;

  // Lets one thread load at a time; the others wait here and then find the finished snapshot in
  // the second test.
  std::lock_guard<std::mutex> guard(reloadLock_);
  snap = snapshot_.load();
  if (current(snap)) return snap->record;  // another thread reloaded meanwhile

  // Taken before loading: an invalidation during the load makes the next call load again.
  const std::uint64_t generation = generation_.load();
  // An invalidated record is read again from the catalogue; otherwise one that a projector
  // alike already read is shared.
  const bool invalidated = snap && snap->generation != generation;
  std::shared_ptr<const DbRuntimeData> record =
      invalidated ? nullptr : Shared().Find(db, key.model, key.lens, key.tint, key.frameChoice);
  if (!record) {
    auto made = std::make_shared<DbRuntimeData>();
    // The result is not tested: a failed load is cached too, with loaded false, so an unknown
    // model is not looked up again on each call. Callers must check loaded before using the
    // values.
    LoadDbRuntimeData(bc, *db, *made);
    record = made;
    Shared().Keep(db, key.model, key.lens, key.tint, key.frameChoice, record);
  }
  auto next = std::make_shared<Snapshot>();
  next->key = key;
  next->generation = generation;
  next->record = record;
  // Published before the snapshot, so a thread that finds the new record does not meet the
  // previous outline.
  draw_.store(MakeDbIcDrawState(*record));
  snapshot_.store(next);
  // Preloads when the model changes, not on each change of lens, tint or frame. lastLoadedModel_
  // is used here under reloadLock_.
  if (key.model != lastLoadedModel_ && record->loaded) PreloadProjectorLensGeometryAsync(key.model, record->lensId);
  lastLoadedModel_ = key.model;
  return record;
}

// Drops nothing: the old snapshot stays in place but fails the generation test at the next Get.
void ProjectorRecordCache::Invalidate() const { generation_.fetch_add(1); }

std::shared_ptr<const IcDrawState> ProjectorRecordCache::GetIcDrawState() const { return draw_.load(); }

void ProjectorRecordCache::RebuildCustomIcDrawState(const BaseContainer* bc) const {
  const ShiftTravel t = CustomShiftTravelRaw(bc);
  const double h = t.aspect / 2.0, e = 1e-7;
  // An octagon around the image, in image widths: each side is pushed out by its travel, and the
  // corners between them are cut. At 1920 x 1080 with an upward travel of 0.16875 the top lies at
  // 0.16875 + 0.28125 = 0.45. The tiny e keeps neighbouring points distinct when a travel is zero.
  const std::vector<std::pair<double, double>> outline = {
      {-0.5, -(t.down + h + e)},       {0.5, -(t.down + h + e)},         {0.5 + t.right + e, -h},
      {0.5 + t.right + e, h},          {0.5, t.up + h + e},              {-0.5, t.up + h + e},
      {-(0.5 + t.left + e), h},        {-(0.5 + t.left + e), -h},
  };
  const std::shared_ptr<const IcDrawState> held = draw_.load();
  // An unchanged outline keeps the state already published, so repeated calls for a custom
  // projector do not replace it.
  if (held && held->icOutline == outline && held->icEdges.size() == 8 && held->icScale == 1.0 &&
      held->icAspect == t.aspect)
    return;
  auto state = std::make_shared<IcDrawState>();
  state->icOutline = outline;
  for (Int32 i = 0; i < 8; ++i) state->icEdges.emplace_back(i, (i + 1) % 8);
  state->icScale = 1.0;
  state->icAspect = t.aspect;
  draw_.store(std::move(state));
}

} // namespace cinema
