/*
 * Builds the free object tree that stands for one projector: casing, lens and frame under a hidden
 * null, plus a light and a beam box for each machine. Database projectors take meshes and sizes
 * from their records and fall back to generated shapes; a nonzero source mode leads to the custom
 * builder, which works from the settings alone. Both finish in StackAndBeams, which has to come
 * last because it clones the parts with the tags they carry by then. For a stack it then deletes
 * the originals and gives each unit its own beam.
 */
#include "hierarchy/projector_assembly.h"

#include "ground/plugin_ids.h"
#include "frame/frame.h"
#include "ground/host_ptr.h"
#include "lens/lens_generator.h"
#include "materials/casing_materials.h"
#include "records/mesh_conversion.h"
#include "records/procedural_casing.h"
#include "hierarchy/light_stops.h"
#include "hierarchy/projector_beams.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "database/shared_projector_database.h"
#include "settings/projector_settings.h"
#include "materials/scene_materials.h"
#include "settings/projector_values.h"
#include "ground/plain_math.h"

#include "MaterialResolver.h"
#include "ProjectorDatabase.h"

#include <cinema/polygon.h>

#include <cmath>
#include <memory>

namespace cinema {
namespace {

// Values of the null object's display and orientation, and the Phong tag's parameters.
constexpr Int32 kNullOrientationXY = 1;
enum : Int32 { PHONGTAG_PHONG_ANGLELIMIT = 1001, PHONGTAG_PHONG_ANGLE = 1002 };

// Returns a free null that the caller owns, or nullptr when allocation fails. The database
// assembly asks for the XY orientation; the custom one leaves that setting alone.
BaseObject* NewBoxOrigin(Bool orientation) {
  BaseObject* root = BaseObject::Alloc(Onull);
  if (!root) return nullptr;
  root->SetName(String("BoxOrigin"));
  BaseContainer* bc = root->GetDataInstance();
  bc->SetInt32(NULLOBJECT_DISPLAY, NULLOBJECT_DISPLAY_NONE);
  bc->SetFloat(NULLOBJECT_RADIUS, 10.0);
  if (orientation) bc->SetInt32(NULLOBJECT_ORIENTATION, kNullOrientationXY);
  return root;
}

// The fallback for each side is 1.2 times the casing's own, so that the frame stands clear of it:
// a casing 80 wide gives 96. The bars fall back to 3.0.
BaseObject* FrameChassis(Float w, Float h, Float d, const BaseContainer* bc) {
  BaseObject* frame = BaseObject::Alloc(ID_FRAME);
  if (!frame) return nullptr;
  frame->SetName(String("Chassis (Custom)"));
  BaseContainer* fc = frame->GetDataInstance();
  fc->SetFloat(Frame::FRAME_WIDTH, Positive(ProjectorFloat(bc, PROJ_FRAME_WIDTH), w * 1.2));
  fc->SetFloat(Frame::FRAME_HEIGHT, Positive(ProjectorFloat(bc, PROJ_FRAME_HEIGHT), h * 1.2));
  fc->SetFloat(Frame::FRAME_DEPTH, Positive(ProjectorFloat(bc, PROJ_FRAME_DEPTH), d * 1.2));
  fc->SetFloat(Frame::FRAME_THICKNESS, Positive(ProjectorFloat(bc, PROJ_FRAME_BAR), 3.0));
  return frame;
}

Bool WantsCustomFrame(const BaseContainer* bc) { return UsesCustomFrame(*bc); }

Float ThrowRatioOf(const BaseContainer* bc) { return Positive(ProjectorFloat(bc, PROJ_THROW_RATIO), 1.0); }

// What each machine gets: a projection light and a beam box.
struct BeamStep {
  BaseObject* op = nullptr;
  BaseDocument* doc = nullptr;
  BaseObject* body = nullptr;
  BaseObject* lens = nullptr;
  // Borrowed from a local list in StackAndBeams, so it is valid only while that call runs.
  const std::vector<BaseObject*>* clones = nullptr;
  // lensOn decides on the projection light and active on the beam box, so a machine can have one
  // without the other.
  Bool lensOn = false;
  Bool active = false;
  // Matters only while the camera-mapping preference is on: then a projector without it gets
  // neither light nor box.
  Bool holdsLight = false;
  Float throwRatio = 1.0;
  // Picture height over width: 1920 by 1080 gives 0.5625.
  Float aspect = 1.0;
  // The lens centre's offset from the records. It is added to the shift for the beam box only; the
  // light is not aimed here.
  Float offsetX = 0.0;
  Float offsetY = 0.0;
  Bool slide = true;
  const char* boxName = "Projection";

  // Adds one machine's light and box under the given parent. With camera mapping off, lensOn and
  // active decide alone; with it on, holdsLight is required as well.
  void Run(BaseObject* parent, Float shiftX, Float shiftY) const {
    const Bool camMap = ProjectorCamMapPref();
    if (lensOn && (!camMap || holdsLight)) {
      if (BaseObject* light = CreateProjectionLight()) {
        light->InsertUnder(parent);
        // The exclusion list refers to the casings as objects, so the clones have to exist and the
        // stack's originals have to be gone before this runs.
        ExcludeCasingFromProjectionLight(light, BwOwnCasings(body, lens, clones));
      }
    }
    if (!active || (camMap && !holdsLight)) return;
    BaseObject* box = BaseObject::Alloc(ID_OPENBOX);
    if (!box) return;
    BwMarkLightLeavesFrom(box);
    box->SetName(String(boxName));
    ConfigureProjectionOpenBox(box, op, doc, throwRatio, aspect, shiftX + offsetX, shiftY + offsetY, slide);
    box->InsertUnder(parent);
  }
};

Bool Stacked(const StackConfig& c) { return IsStackedRig(c); }

// body, lens and chassis are passed by reference because a stacked rig deletes them: afterwards
// the caller's pointers are null and only the clones in the unit groups remain.
void StackAndBeams(BaseObject* root, BaseObject*& body, BaseObject*& lens, BaseObject*& chassis,
                   const StackConfig& stack, const std::vector<StackUnitPlan>& plans, BeamStep& beam,
                   Bool active, Float shiftX, Float shiftY) {
  std::vector<BaseObject*> clones;
  std::vector<BaseObject*> chassisList;
  std::vector<StackUnitNode> nodes;
  BuildStackUnitGroups(root, body, lens, plans, clones, chassisList, nodes, chassis);
  // The originals served as the pattern for the clones. Dropping them any earlier would leave
  // nothing to copy, and keeping them would draw an extra machine at the root.
  if (Stacked(stack)) DropStackPattern(body, lens, chassis);
  if (chassis) chassisList.push_back(chassis);
  beam.body = body;
  beam.lens = lens;
  beam.clones = &clones;
  // Marked before the beams are built, and whether or not the projector is on. For a stack these
  // are the clones, since body and lens are null by now.
  for (BaseObject* casing : BwOwnCasings(body, lens, &clones)) BwMarkLightLeavesFrom(casing);
  // A single machine has its beam directly under the root with the projector's own shift. Stack
  // units use the shift planned for each of them.
  if (!Stacked(stack)) beam.Run(root, shiftX, shiftY);
  for (const StackUnitNode& node : nodes) beam.Run(node.unitNull, node.plan.shiftX, node.plan.shiftY);
  // Switched off, it gives no light and builds no beam, but its casings and frame still
  // stand where they are: drawn, and in the way of other projectors' light.
  (void)active;
}

} // namespace

void AddPhongTag(BaseObject* obj, Float angleDegrees) {
  if (!obj) return;
  BaseTag* tag = BaseTag::Alloc(Tphong);
  if (!tag) return;
  tag->GetDataInstance()->SetBool(PHONGTAG_PHONG_ANGLELIMIT, true);
  // The tag stores radians: 80 degrees become about 1.396.
  tag->GetDataInstance()->SetFloat(PHONGTAG_PHONG_ANGLE, angleDegrees * kPi / 180.0);
  obj->InsertTag(tag);
}

// Does nothing for a missing object or document, or for an id of zero or less, which stands for no
// material.
void ApplyClassicPbrMaterial(BaseObject* obj, BaseDocument* doc, Int32 materialId, Bool isBody, const Vector& tint) {
  if (!obj || !doc || materialId <= 0) return;
  BaseMaterial* mat = EnsureClassicPbrMaterial(doc, materialId, isBody, tint);
  if (mat) AddUvwTextureTag(obj, mat, String(), nullptr);
}

// Gives each zone a polygon selection and a texture tag restricted to it by name. The tags go
// behind those already on the mesh, because a later texture tag covers an earlier one; the base
// material therefore has to be applied first.
void ApplyMeshMaterialZones(BaseObject* mesh, BaseDocument* doc, const std::vector<MeshMaterialZone>& zones,
                            Bool lensOn, BaseMaterial* lensOnMaterial) {
  if (!mesh || !doc || zones.empty()) return;
  BaseTag* last = nullptr;
  for (BaseTag* t = mesh->GetFirstTag(); t; t = t->GetNext()) last = t;
  for (const MeshMaterialZone& zone : zones) {
    // A zone without a lit material keeps its resting one even when the lens is on.
    const Bool lit = lensOn && zone.litMaterialId > 0;
    // The projector's own lens-on material, when handed in, replaces the catalogue's lit material;
    // resting zones are not affected by it.
    BaseMaterial* mat = lit && lensOnMaterial
                            ? lensOnMaterial
                            : EnsureClassicPbrMaterial(doc, lit ? zone.litMaterialId : zone.restMaterialId, false,
                                                       Vector(1, 1, 1));
    if (!mat) continue;
    auto* selection = SelectionTag::Alloc(Tpolygonselection);
    if (!selection) continue;
    const String name = String("MaterialZone ") + String::IntToString(zone.slot);
    selection->SetName(name);
    for (Int32 face : zone.faces) selection->GetWritableBaseSelect()->Select(face);
    mesh->InsertTag(selection, last);
    last = selection;
    // Moving the insertion point on keeps the zones in list order, each texture tag directly
    // behind its selection.
    if (BaseTag* tex = AddUvwTextureTag(mesh, mat, name, selection)) last = tex;
  }
}

BaseObject* BuildProjectorAssembly(BaseObject* op, const DbRuntimeData* cached, Vector* projectionDir,
                                   Vector* basePoint, Bool* hasBasePoint, const StackConfig* known) {
  if (basePoint) *basePoint = Vector();
  if (hasBasePoint) *hasBasePoint = false;
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return nullptr;
  // The base point has been reset by now and the custom builder does not set it, so a custom
  // projector reports none.
  if (bc->GetInt32(PROJ_SOURCE_MODE) != 0) return BuildCustomAssembly(op, projectionDir);

  DbRuntimeData rec;
  if (cached) rec = *cached;
  else LoadDbRuntimeData(bc, rec);
  const Bool loaded = rec.loaded;
  // Added to the position of body, lens and frame alike, so that the parts keep their places
  // relative to each other.
  const Vector offset = loaded && rec.hasBoxOrigin ? rec.boxOriginOffset : Vector();

  BaseObject* root = NewBoxOrigin(true);
  if (!root) return nullptr;
  BaseDocument* doc = op->GetDocument();
  if (projectionDir) *projectionDir = loaded && rec.hasLensDirection ? rec.lensDirection : Vector(0, 0, -1);

  // Without a fixed lens or any lens coverage no lens is built, and both the light and the beam
  // box are left out with it.
  const Bool lensShown = bc->GetBool(PROJ_LENS_FIXED) || ReadLensCoverageCount(bc) != 0;
  const Bool lensOn = lensShown && BwProjectorEmits(op);

  // Body: the catalogue mesh, else a procedural casing, else a cube.
  const Vector size = loaded ? rec.bodySize
                             : Vector(Positive(ProjectorFloat(bc, PROJ_BODY_WIDTH), 80.0),
                                      Positive(ProjectorFloat(bc, PROJ_BODY_HEIGHT), 40.0),
                                      Positive(ProjectorFloat(bc, PROJ_BODY_DEPTH), 110.0));
  // The default centre lies half the depth along z, so that the body starts at z = 0: a depth of
  // 110 puts it at 55.
  const Vector centre = loaded && rec.hasBodyCenter ? rec.bodyCenter : Vector(0, 0, size.z / 2.0);
  BaseObject* body = nullptr;
  Bool bodyIsMesh = false;
  if (loaded && rec.hasBodyMesh) {
    body = CreatePolygonMeshObject(rec.bodyPoints, rec.bodyPolygons, rec.bodyUvs);
    bodyIsMesh = body != nullptr;
  }
  Bool bodyIsCasing = false;
  if (!body) {
    ProceduralCasing casing;
    // A record's size may still be zero or less, so the defaults are applied here again.
    casing.width = Positive(size.x, 80.0);
    casing.height = Positive(size.y, 40.0);
    casing.depth = Positive(size.z, 110.0);
    body = AllocProceduralCasingMesh(casing, Vector());
    bodyIsCasing = body != nullptr;
  }
  if (!body) body = BaseObject::Alloc(Ocube);
  if (body) {
    body->SetName(String("Body"));
    if (bodyIsMesh) {
      body->SetRelPos(offset);
      AddPhongTag(body, 80.0);
    } else if (bodyIsCasing) {
      // The casing mesh is placed by its end and not by its middle: with the centre at z 55 and a
      // depth of 110 it goes to z 0, where the cube below would go to 55.
      body->SetRelPos(offset + Vector(centre.x, centre.y, centre.z - size.z / 2.0));
    } else {
      body->GetDataInstance()->SetVector(PRIM_CUBE_LEN, size);
      body->SetRelPos(offset + centre);
    }
    // The point under the middle of the body. Without a recorded one it is the centre lowered by
    // half the height: a height of 40 around y 0 gives -20. It is set only when a body exists and
    // the caller passed both pointers.
    if (basePoint && hasBasePoint) {
      *basePoint = loaded && rec.hasBodyBase ? rec.bodyBaseCenter + offset
                                             : Vector(offset.x + centre.x, offset.y + centre.y - size.y / 2.0,
                                                      offset.z + centre.z);
      *hasBasePoint = true;
    }
    body->InsertUnder(root);
    if (loaded) {
      ApplyClassicPbrMaterial(body, doc, rec.bodyMaterialId, true, rec.tint);
      // Zones select faces by index, so they need a polygon object; the fallback cube has no faces
      // to select. The body gets no lens-on material, so its lit zones take the catalogue's.
      if (body->GetType() == Opolygon) ApplyMeshMaterialZones(body, doc, rec.bodyZones, lensOn, nullptr);
    }
  }

  BaseObject* lens = nullptr;
  if (lensShown) {
    if (loaded && rec.proceduralLens) {
      lens = AllocProceduralLens(rec.casing, rec.casingFrame, rec.casingOrigin + offset);
      if (lens) lens->InsertUnder(root);
    } else {
      // The recorded mesh comes first; without one, or when it cannot be made, the lens generator
      // stands in.
      if (loaded && rec.hasLensMesh) lens = CreatePolygonMeshObject(rec.lensPoints, rec.lensPolygons, rec.lensUvs);
      const Bool mesh = lens != nullptr;
      if (!lens) lens = BaseObject::Alloc(ID_LENS_GENERATOR);
      if (lens) {
        lens->SetName(String("Lens"));
        if (mesh) {
          lens->SetRelPos(offset);
          AddPhongTag(lens, 70.0);
        } else {
          BaseContainer* lc = lens->GetDataInstance();
          if (loaded) {
            // Records without a lens size give a straight lens 5 long and 10 across.
            const Float l = rec.hasLensSize ? rec.lensLength : 5.0;
            lc->SetInt32(LensGenerator::LENS_SHAPE, LensGenerator::SHAPE_STRAIGHT);
            lc->SetFloat(LensGenerator::LENS_DIAMETER, rec.hasLensSize ? rec.lensDiameter : 10.0);
            lc->SetFloat(LensGenerator::LENS_LENGTH1, l);
            // The floor of 0.001 keeps a zero or negative length from reaching the generator.
            lc->SetFloat(LensGenerator::LENS_LENGTH2, std::max(l, 0.001));
            lc->SetFloat(LensGenerator::LENS_LENGTH3, std::max(l, 0.001));
          } else {
            lc->SetInt32(LensGenerator::LENS_SHAPE, bc->GetInt32(PROJ_LENS_TYPE));
            lc->SetFloat(LensGenerator::LENS_DIAMETER, Positive(ProjectorFloat(bc, PROJ_LENS_DIAMETER), 10.0));
            lc->SetFloat(LensGenerator::LENS_LENGTH1, std::max(ProjectorFloat(bc, PROJ_LENS_L1), 0.001));
            lc->SetFloat(LensGenerator::LENS_LENGTH2, std::max(ProjectorFloat(bc, PROJ_LENS_L2), 0.001));
            lc->SetFloat(LensGenerator::LENS_LENGTH3, std::max(ProjectorFloat(bc, PROJ_LENS_L3), 0.001));
          }
          lens->SetRelPos(offset);
          // Only the generated lens is turned by half a turn; a recorded mesh keeps the
          // orientation of its points.
          lens->SetRelRot(Vector(0.0, kPi, 0.0));
        }
        lens->InsertUnder(root);
      }
    }
    if (lens && loaded) {
      ApplyClassicPbrMaterial(lens, doc, rec.lensMaterialId, false, Vector(1, 1, 1));
      if (lens->GetType() == Opolygon)
        ApplyMeshMaterialZones(lens, doc, rec.lensZones, lensOn, lensOn ? FindProjectorLensOnMaterial(op, doc) : nullptr);
    }
  }

  BeamStep beam;
  beam.op = op;
  beam.doc = doc;
  beam.lensOn = lensOn;
  beam.holdsLight = bc->GetBool(PROJ_HOLDS_LIGHT);
  Int32 resX = rec.nativeWidth, resY = rec.nativeHeight;
  if (!loaded) ReadResolution(bc, resX, resY);
  // A missing or zero resolution counts as a square picture, which also avoids a division by zero.
  beam.aspect = resX > 0 && resY > 0 ? Float(resY) / Float(resX) : 1.0;
  beam.throwRatio = ThrowRatioOf(bc);
  beam.slide = bc->GetBool(PROJ_SHOW_SLIDE, true);
  beam.offsetX = loaded ? rec.centerLensX : 0.0;
  beam.offsetY = loaded ? rec.centerLensY : 0.0;
  // The caller's stack was read from the cached records, so it is used only together with them;
  // otherwise it is read again.
  const StackConfig stack = cached && known ? *known : ReadStackConfig(bc, loaded ? &rec : nullptr);
  std::vector<StackUnitPlan> plans;
  PlanStackUnits(op, loaded ? &rec : nullptr, stack, plans);

  BaseObject* chassis = nullptr;
  if (WantsCustomFrame(bc)) {
    // The user's own frame takes precedence over the one in the records. It is centred on the
    // body.
    chassis = FrameChassis(size.x, size.y, size.z, bc);
    if (chassis) {
      const Vector at = loaded && rec.hasBodyCenter ? rec.bodyCenter : Vector(0, 0, size.z / 2.0);
      chassis->SetRelPos(at + offset);
      chassis->InsertUnderLast(root);
    }
  } else if (loaded && rec.hasFrame && rec.hasFrameMesh && !rec.framePolygons.empty()) {
    chassis = CreatePolygonMeshObject(rec.framePoints, rec.framePolygons, rec.frameUvs);
    if (chassis) {
      chassis->SetName(String("Chassis"));
      chassis->SetRelPos(offset);
      AddPhongTag(chassis, 80.0);
      chassis->InsertUnderLast(root);
      ApplyClassicPbrMaterial(chassis, doc, rec.frameMaterialId, false, Vector(1, 1, 1));
    }
  }

  beam.active = lensShown && BwProjectorIsActive(op);
  // Everything above has to be complete here: a tag or part added later would be missing from a
  // stack's machines.
  StackAndBeams(root, body, lens, chassis, stack, plans, beam, beam.active, ProjectorFloat(bc, PROJ_SHIFT_X),
                ProjectorFloat(bc, PROJ_SHIFT_Y));
  return root;
}

// Builds a projector from its settings alone, around its lens: all parts are moved so that the
// point where the light leaves lies at the root's origin. The lens is always built, so lamp and
// beam do not depend on lens coverage as they do for a database projector.
BaseObject* BuildCustomAssembly(BaseObject* op, Vector* projectionDir) {
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return nullptr;
  BaseObject* root = NewBoxOrigin(false);
  if (!root) return nullptr;
  BaseDocument* doc = op->GetDocument();

  ProceduralCasing casing;
  casing.width = Positive(ProjectorFloat(bc, PROJ_BODY_WIDTH), 80.0);
  casing.height = Positive(ProjectorFloat(bc, PROJ_BODY_HEIGHT), 40.0);
  casing.depth = Positive(ProjectorFloat(bc, PROJ_BODY_DEPTH), 110.0);
  casing.lensOffsetX = ProjectorFloat(bc, PROJ_LENS_OFFSET_X);
  casing.lensOffsetY = ProjectorFloat(bc, PROJ_LENS_OFFSET_Y);
  casing.lensType = bc->GetInt32(PROJ_LENS_TYPE);
  casing.lensDiameter = Positive(ProjectorFloat(bc, PROJ_LENS_DIAMETER), 10.0);
  casing.lensL1 = Positive(ProjectorFloat(bc, PROJ_LENS_L1), 5.0);
  casing.lensL2 = Positive(ProjectorFloat(bc, PROJ_LENS_L2), 20.0);
  casing.lensL3 = Positive(ProjectorFloat(bc, PROJ_LENS_L3), 15.0);
  casing.lensRotationDeg = ProjectorFloat(bc, PROJ_LENS_ROTATION);
  const ProceduralCasingFrame frame = ResolveProceduralCasingFrame(casing);
  const Vector exit(frame.exitPoint[0], frame.exitPoint[1], frame.exitPoint[2]);
  // With an exit point of (0, 5, -10) the parts move by (0, -5, 10), which brings that point to
  // zero.
  const Vector origin = -exit;
  if (projectionDir) *projectionDir = Vector(frame.exitDirection[0], frame.exitDirection[1], frame.exitDirection[2]);

  BaseObject* body = AllocProceduralCasingMesh(casing, origin);
  const Bool casingMesh = body != nullptr;
  if (!body) body = AllocProceduralBody(casing, origin);
  if (body) {
    body->SetName(String("Body (Custom)"));
    body->InsertUnder(root);
    if (casingMesh) {
      CustomCasingWear worn;
      // The skin is made for a particular casing shape, the worn one. It is put on only if the
      // mesh just built has that same shape; otherwise the body is painted in plain colour, as it
      // also is without a document.
      if (!ReadWornCasing(bc, worn)) worn = WantedCasingOf(bc);
      CustomCasingWear current;
      current.skin.width = casing.width;
      current.skin.height = casing.height;
      current.skin.depth = casing.depth;
      // The lens centre comes from the resolved frame and not from the raw settings, because that
      // is where the mesh has its lens.
      current.skin.lensOffsetX = frame.lensCenterX;
      current.skin.lensOffsetY = frame.lensCenterY;
      current.skin.lensDiameter = casing.lensDiameter;
      // Copied over, so that a difference in tint alone does not count as another shape; the skin
      // takes the present colour anyway.
      current.tint = worn.tint;
      const Vector colour = ProjectorVector(bc, PROJ_COLOUR, Vector(1, 1, 1));
      BaseMaterial* skin = doc && SameCasing(worn, current) ? EnsureCustomCasingMaterial(doc, worn.skin, colour) : nullptr;
      if (skin) AddUvwTextureTag(body, skin, String(), nullptr);
      else PaintCasingBlank(body, colour);
    }
  }

  BaseObject* lens = AllocProceduralLens(casing, frame, origin);
  if (lens) {
    lens->InsertUnder(root);
    const auto db = doc ? GetSharedProjectorDatabase() : nullptr;
    if (db) {
      const Int32 bodyId = kestrune::LensBodyMaterialId(*db);
      if (bodyId > 0)
        if (BaseMaterial* m = EnsureClassicPbrMaterial(doc, bodyId, false, Vector(1, 1, 1)))
          AddUvwTextureTag(lens, m, String(), nullptr);
      BaseMaterial* glass = nullptr;
      const Int32 onId = kestrune::LensOnMaterialId(*db);
      // A shining lens prefers the projector's own lens-on material, then the catalogue's; a dark
      // one takes the lens-off material.
      if (onId > 0 && BwProjectorEmits(op)) {
        glass = FindProjectorLensOnMaterial(op, doc);
        if (!glass) glass = EnsureClassicPbrMaterial(doc, onId, false, Vector(1, 1, 1));
      } else {
        glass = EnsureClassicPbrMaterial(doc, kestrune::LensOffMaterialId(*db), false, Vector(1, 1, 1));
      }
      if (glass) {
        // The glass goes behind the last tag, so that it covers the lens body's material on the
        // Glass selection.
        BaseTag* last = nullptr;
        for (BaseTag* t = lens->GetFirstTag(); t; t = t->GetNext()) last = t;
        AddUvwTextureTag(lens, glass, String("Glass"), last);
      }
    }
  }

  BaseObject* chassis = nullptr;
  if (WantsCustomFrame(bc)) {
    chassis = FrameChassis(casing.width, casing.height, casing.depth, bc);
    if (chassis) {
      // The frame is centred on the body, half its depth further along z: 55 for a depth of 110.
      chassis->SetRelPos(origin + Vector(0, 0, casing.depth / 2.0));
      chassis->InsertUnder(root);
    }
  }

  BeamStep beam;
  beam.op = op;
  beam.doc = doc;
  beam.boxName = "Custom_OpenBox";
  beam.holdsLight = bc->GetBool(PROJ_HOLDS_LIGHT);
  Int32 resX = 1, resY = 1;
  ReadResolution(bc, resX, resY);
  beam.aspect = Float(resY) / Float(resX);
  beam.throwRatio = ThrowRatioOf(bc);
  beam.slide = bc->GetBool(PROJ_SHOW_SLIDE, true);
  const StackConfig stack = ReadStackConfig(bc, nullptr);
  std::vector<StackUnitPlan> plans;
  PlanStackUnits(op, nullptr, stack, plans);
  beam.lensOn = BwProjectorEmits(op);
  beam.active = BwProjectorIsActive(op);
  StackAndBeams(root, body, lens, chassis, stack, plans, beam, beam.active, ProjectorFloat(bc, PROJ_SHIFT_X),
                ProjectorFloat(bc, PROJ_SHIFT_Y));
  return root;
}

} // namespace cinema
