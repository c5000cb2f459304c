/*
 * Creates and shapes what carries a projector's picture: lights, beam boxes, stack units and
 * cameras. Lights and boxes are made first, and ConfigureBeamUnderParent later finds them by type
 * under their parent to set angles, aim and corners. The geometry takes the picture as one unit
 * wide, so the throw ratio is its distance, the aspect its height, and shifts are fractions of its
 * width. For the external renderer the test pattern is baked into gobo files, which are cached in
 * shared state under one lock.
 */
#include "hierarchy/projector_beams.h"

#include "ground/plugin_ids.h"
#include "ground/host_ptr.h"
#include "openbox/openbox.h"
#include "optics/optics_operations.h"
#include "optics/projector_aim.h"
#include "settings/projector_params.h"
#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_settings.h"
#include "materials/scene_materials.h"
#include "materials/slide_material.h"
#include "settings/projector_values.h"
#include "shader/testpattern_shader.h"
#include "shader/texture_ramdisk.h"

#include <cinema/bitmap.h>
#include <cinema/files.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

namespace cinema {
namespace {

constexpr Float kMaxTan = 11.43;          // about 85 degrees half angle
constexpr Float kLightSetBack = -0.00001;  // the light sits just behind the lens plane
constexpr Int32 kRenderGoboLimit = 128;

// The external renderer's light: its parameters and the values written to them.
enum : Int32 {
  RSLIGHT_TYPE = 10000,
  RSLIGHT_EXCLUSION_MODE = 10021,
  RSLIGHT_EXCLUSION_LIST = 10022,
  RSLIGHT_SPOT_CONEANGLE = 11019,
  RSLIGHT_SPOT_FALLOFF = 11020,
  RSLIGHT_SPOT_GOBO_ON = 11007,
  RSLIGHT_SPOT_GOBO_ROTATION = 11004,
  RSLIGHT_SPOT_GOBO_TEXTURE = 11001,
  RSTEXTURE_PATH = 1000,
  RSLIGHT_TYPE_SPOT = 2,
};
// The null object's display value "none"; the display tag's shading switch and mode.
enum : Int32 { DISPLAYTAG_AFFECT_DISPLAYMODE = 1008, DISPLAYTAG_SDISPLAYMODE = 1001 };
constexpr Int32 kBoxDisplayMode = 1;

// Zero, negative and NaN values all become 1.0, since none of them passes the comparison; the
// divisions below rely on that.
Float Normal(Float v) { return v > 0.0 ? v : 1.0; }

// Looks at direct children only and accepts a null parent, so a stack unit's light is not found
// from the root.
BaseObject* FirstChildOfType(BaseObject* parent, Int32 type) {
  for (BaseObject* c = parent ? parent->GetDown() : nullptr; c; c = c->GetNext())
    if (c->GetType() == type) return c;
  return nullptr;
}

Matrix WithOffset(const Matrix& m, const Vector& off) { return Matrix(off, m.v1, m.v2, m.v3); }

// Dot products with the axes undo the rotation only while the axes are perpendicular and of unit
// length.
Vector InverseRotate(const Matrix& frame, const Vector& p) {
  return Vector(maxon::Dot(frame.v1, p), maxon::Dot(frame.v2, p), maxon::Dot(frame.v3, p));
}

// The smallest depth, along the cone frame, of the image corners at the throw.
Float NearestCornerDepth(const Matrix& frame, Float t, Float a, Float shiftX, Float shiftY) {
  Float dmin = 1e30;
  for (Float y : {shiftY - a / 2, shiftY + a / 2})
    for (Float x : {shiftX - 0.5, shiftX + 0.5}) dmin = std::min(dmin, InverseRotate(frame, Vector(x, y, t)).z);
  return dmin;
}

// ---- gobos ----

struct GoboKey {
  // One viewport gobo is kept per document, projector and machine. The document pointer is only
  // compared, not followed.
  BaseDocument* document = nullptr;
  UInt64 objectGuid = 0;
  Int32 unitKey = 0;
  bool operator<(const GoboKey& o) const {
    return std::tie(document, objectGuid, unitKey) < std::tie(o.document, o.objectGuid, o.unitKey);
  }
};

// A finished bake together with the inputs it was made from, so that a later request can be
// compared with it.
struct GoboSlot {
  BaseContainer pattern;
  Float uMin = 0.0;
  Float vMin = 0.0;
  Float span = 0.0;
  Int32 size = 0;
  String fileName;
  String path;
};

// Guards all the gobo state below, the serial number and counters included.
std::mutex g_goboLock;
std::map<GoboKey, GoboSlot> g_goboSlots;
// Ordered from the least to the most recently used and shared by all projectors; entries are
// matched by content alone.
std::vector<GoboSlot> g_renderGobos;
Int32 g_goboSerial = 0;
Bool g_goboPurged = false;
Int32 g_goboBakes = 0;

// The region is compared exactly, and the file must still exist on the RAM disk, so a vanished
// file leads to a new bake and not to a dead path.
Bool SameRegion(const GoboSlot& s, Int32 size, Float uMin, Float vMin, Float span, const BaseContainer& pattern) {
  return s.size == size && s.uMin == uMin && s.vMin == vMin && s.span == span && s.pattern == pattern &&
         s.fileName.IsPopulated() && TextureRamDiskExists(s.fileName);
}

// Old gobo files of earlier runs, once per run.
void PurgeOldGoboFiles() {
  // The caller holds g_goboLock. The flag is set before the work, so a failed purge is not tried
  // again, and the call comes before this run's first save, so no new file is lost.
  if (g_goboPurged) return;
  g_goboPurged = true;
  const Filename folder = GeGetStartupWritePath() + Filename("tarsel_gobo");
  if (!GeFExist(folder, true)) return;
  HostPtr<BrowseFiles> bf(BrowseFiles::Alloc());
  if (!bf) return;
  bf->Init(folder);
  while (bf->GetNext()) {
    if (bf->IsDir()) continue;
    const Filename name = bf->GetFilename();
    if (name.GetString().StartsWith(String("gobo_"))) GeFKill(folder + name);
  }
}

// The gobo's RAM-disk path, baked when no cached file matches; empty when it cannot be made.
String GoboFor(const RedshiftBeam& beam, BaseShader* shader, Float uMin, Float vMin, Float span, Float aspect,
               Int32 size) {
  // A copy of the pattern's settings, stored with the bake so that a later change to the shader
  // shows as a difference.
  const BaseContainer pattern = *shader->GetDataInstance();
  const GoboKey key{beam.document, beam.projector->GetGUID(), beam.unitKey};
  const Bool render = beam.mode == 2;
  {
    std::lock_guard lock(g_goboLock);
    if (render) {
      for (auto it = g_renderGobos.begin(); it != g_renderGobos.end(); ++it) {
        if (!SameRegion(*it, size, uMin, vMin, span, pattern)) continue;
        // Copied first, because erasing invalidates the iterator. Putting the entry at the back
        // marks it as the latest used.
        GoboSlot hit = *it;
        g_renderGobos.erase(it);
        g_renderGobos.push_back(hit);
        return hit.path;
      }
    } else {
      auto it = g_goboSlots.find(key);
      if (it != g_goboSlots.end() && SameRegion(it->second, size, uMin, vMin, span, pattern)) return it->second.path;
    }
  }
  // The bake runs outside the lock: its rows run in parallel on threads that may be
  // waiting for this very lock.
  HostPtr<BaseBitmap> bitmap(BaseBitmap::Alloc());
  if (!bitmap) return String();
  String path;
  // u runs over the picture's width and v over its height, so a square region of the given span
  // covers span / aspect in v.
  if (bitmap->Init(size, size, 24) == IMAGERESULT::OK &&
      TestPatternBakeRegion(shader, bitmap.get(), uMin, vMin, uMin + span, vMin + span / aspect)) {
    std::lock_guard lock(g_goboLock);
    ++g_goboBakes;
    PurgeOldGoboFiles();
    char guid[32];
    std::snprintf(guid, sizeof guid, "0x%llx", static_cast<unsigned long long>(key.objectGuid));
    String name("gobo_");
    // The serial number keeps names unique even when two threads bake the same region at once.
    // Examples are gobo_render_7.png and gobo_0x1f_3_view_8.tif.
    if (!render) name += String(guid) + String("_") + String::IntToString(beam.unitKey) + String("_");
    name += String(render ? "render_" : "view_") + String::IntToString(++g_goboSerial) + String(render ? ".png" : ".tif");
    if (TextureRamDiskSave(bitmap.get(), name, render ? FILTER_PNG : FILTER_TIF, path)) {
      GoboSlot slot{pattern, uMin, vMin, span, size, name, path};
      if (render) {
        g_renderGobos.push_back(slot);
        // Beyond 128 render gobos the one unused for longest goes, its file first.
        if (Int32(g_renderGobos.size()) > kRenderGoboLimit) {
          TextureRamDiskDelete(g_renderGobos.front().fileName);
          g_renderGobos.erase(g_renderGobos.begin());
        }
      } else {
        // The old file is deleted only after the new one has been saved, so a failed save leaves
        // the previous gobo in place.
        GoboSlot& old = g_goboSlots[key];
        if (old.fileName.IsPopulated() && old.fileName != name) TextureRamDiskDelete(old.fileName);
        old = slot;
      }
    } else {
      // Nothing is cached after a failure, so the next request bakes again.
      path = String();
    }
  }
  return path;
}

// Adds a spot light for the external renderer that throws the picture as a gobo. The ordinary
// light and the box are switched off for rendering only at the very end, so every early return
// leaves them doing the work.
void AddRedshiftGobo(BaseObject* parent, const Vector& direction, Float throwRatio, Float aspect, Float shiftX,
                     Float shiftY, const RedshiftBeam& beam) {
  const Float t = Normal(throwRatio);
  const Float a = Normal(aspect);
  BaseObject* light = FirstChildOfType(parent, Olight);
  BaseObject* box = FirstChildOfType(parent, ID_OPENBOX);
  if (!light) return;
  BaseShader* shader = FindSlideTestPattern(beam.projector, beam.document);
  if (!shader) return;
  // The spot's cone is round, so it has to reach the farthest corner. With throw 2, aspect 0.5 and
  // no shift that corner is (0.5, 0.25): 0.559 / 2 = 0.2795, and with the 2 per cent margin
  // 0.2851.
  Float tanR = 0.0;
  for (Float x : {shiftX - 0.5, shiftX + 0.5})
    for (Float y : {shiftY - a / 2, shiftY + a / 2}) tanR = std::max(tanR, std::sqrt(x * x + y * y) / t);
  tanR = std::min(tanR * 1.02, kMaxTan);
  const Float span = 2.0 * tanR * t;
  const Int32 cap = beam.mode == 2 ? 8192 : 2048;
  // The picture is one unit wide, so this keeps its pixel density over the whole region: 1920
  // across and a span of 1.14 ask for about 2190 pixels, which the viewport cuts to 2048 and a
  // render keeps.
  const Float wanted = std::ceil(std::max<Float>(beam.resolution, 16) * span);
  // Clamped while still a float, so that a very wide cone cannot overflow the integer.
  const Int32 size = Int32(std::clamp<Float>(wanted, 256.0, Float(cap)));
  // The region is centred on the lens axis and not on the picture. In the example above u runs
  // from -0.07 to 1.07 and v from -0.64 to 1.64; the picture itself fills 0 to 1. A shift moves
  // the region the other way.
  const Float uMin = 0.5 - shiftX - tanR * t;
  const Float vMin = (shiftY + a / 2 - tanR * t) / a;
  const String path = GoboFor(beam, shader, uMin, vMin, span, a, size);
  if (path.IsEmpty()) return;

  BaseObject* rs = BaseObject::Alloc(ID_REDSHIFT_LIGHT);
  if (!rs) return;
  rs->SetName(String("ProjectionLight Redshift"));
  BaseContainer* rc = rs->GetDataInstance();
  rc->SetInt32(RSLIGHT_TYPE, RSLIGHT_TYPE_SPOT);
  rc->SetFloat(RSLIGHT_SPOT_CONEANGLE, 2.0 * std::atan(tanR));
  rc->SetFloat(RSLIGHT_SPOT_FALLOFF, 0.0);
  rc->SetInt32(RSLIGHT_SPOT_GOBO_ON, 1);
  rc->SetFloat(RSLIGHT_SPOT_GOBO_ROTATION, 3.14159265358979323846);
  BaseContainer texture;
  texture.SetString(RSTEXTURE_PATH, path);
  rc->SetContainer(RSLIGHT_SPOT_GOBO_TEXTURE, texture);
  // The casings are taken over from the ordinary light, whose exclusion list therefore has to be
  // filled before this runs.
  if (const BaseContainer* lc = light->GetDataInstance(); lc && lc->FindIndex(LIGHT_EXCLUSION_LIST) >= 0) {
    rc->SetData(RSLIGHT_EXCLUSION_LIST, lc->GetData(LIGHT_EXCLUSION_LIST));
    rc->SetInt32(RSLIGHT_EXCLUSION_MODE, 1);
  }
  // Aimed along the projector's direction without the cone frame, because the shift is already in
  // the baked region. Adding the frame would apply it twice.
  rs->SetMl(WithOffset(AimMatrixOf(direction), Vector(0, 0, kLightSetBack)));
  rs->InsertUnder(parent);
  rs->SetEditorMode(MODE_OFF);
  light->SetRenderMode(MODE_OFF);
  if (box) box->SetRenderMode(MODE_OFF);
}

} // namespace

// Returns a free light without angles or aim; ConfigureBeamUnderParent sets those once it hangs
// under its parent.
BaseObject* CreateProjectionLight() {
  BaseObject* light = BaseObject::Alloc(Olight);
  if (!light) return nullptr;
  BaseContainer* bc = light->GetDataInstance();
  bc->SetInt32(LIGHT_TYPE, 2);
  bc->SetInt32(LIGHT_SHADOW_TYPE, 2);
  light->SetEditorMode(MODE_ON);
  light->SetRenderMode(MODE_ON);
  light->SetRelPos(Vector(0, 0, kLightSetBack));
  light->SetName(String("ProjectionLight"));
  return light;
}

// Null entries are skipped, so a missing body or lens may be passed on. An empty list leaves the
// light's settings untouched.
void ExcludeCasingFromProjectionLight(BaseObject* light, const std::vector<BaseObject*>& casings) {
  if (!light || light->GetType() != Olight) return;
  if (casings.empty()) return;
  InExcludeData list;
  for (BaseObject* o : casings)
    if (o) list.InsertObject(o, 15);
  BaseContainer* bc = light->GetDataInstance();
  bc->SetData(LIGHT_EXCLUSION_LIST, GeData(CUSTOMDATATYPE_INEXCLUDE_LIST, list));
  bc->SetInt32(LIGHT_EXCLUSION_MODE, 1);
}

// Finds the cone around the picture: the frame's z axis points at the shifted picture centre, and
// each tangent is the largest that a corner needs, plus 2 per cent. Throw 2, aspect 0.5625 and no
// shift give 0.25 and 0.1406, widened to 0.255 and 0.1434. Both results are above zero, so callers
// may divide by them.
void ComputeProjectionCone(Float throwRatio, Float aspect, Float shiftX, Float shiftY, Matrix& frame, Float& tanX,
                           Float& tanY) {
  const Float t = Normal(throwRatio);
  const Float a = Normal(aspect);
  frame = AimZAxis(Vector(shiftX / t, shiftY / t, 1.0), Vector(0, 1, 0), 0.0);
  tanX = tanY = 0.0;
  for (Float y : {shiftY - a / 2, shiftY + a / 2}) {
    for (Float x : {shiftX - 0.5, shiftX + 0.5}) {
      const Vector p = InverseRotate(frame, Vector(x, y, t));
      // A corner level with the lens or behind it has no usable tangent; dividing by its depth
      // would give huge or reversed values.
      if (p.z <= 1e-9) continue;
      tanX = std::max(tanX, std::abs(p.x) / p.z);
      tanY = std::max(tanY, std::abs(p.y) / p.z);
    }
  }
  // With no usable corner the cone of an unshifted picture is taken.
  if (tanX <= 0.0 || tanY <= 0.0) {
    tanX = 1.0 / (2.0 * t);
    tanY = a * tanX;
  }
  tanX = std::min(tanX * 1.02, kMaxTan);
  tanY = std::min(tanY * 1.02, kMaxTan);
}

// Sets up the light and box already under the parent; whichever is missing is left out. The
// external renderer's light is added only for a beam with projector, document and a mode other
// than 0.
void ConfigureBeamUnderParent(BaseObject* parent, const Vector& direction, Float throwRatio, Float aspect,
                              Float shiftX, Float shiftY, Float gateClearance, const RedshiftBeam* beam,
                              Float brightness) {
  if (!parent) return;
  if (beam && beam->projector && beam->document && beam->mode != 0)
    AddRedshiftGobo(parent, direction, throwRatio, aspect, shiftX, shiftY, *beam);

  Matrix frame;
  Float tanX = 0.0;
  Float tanY = 0.0;
  ComputeProjectionCone(throwRatio, aspect, shiftX, shiftY, frame, tanX, tanY);
  if (BaseObject* light = FirstChildOfType(parent, Olight)) {
    BaseContainer* bc = light->GetDataInstance();
    // Equal inner and outer angles give the picture a hard edge.
    bc->SetFloat(LIGHT_OUTER_ANGLE, 2.0 * std::atan(tanX));
    bc->SetFloat(LIGHT_INNER_ANGLE, 2.0 * std::atan(tanX));
    bc->SetFloat(LIGHT_ASPECT_RATIO, tanY / tanX);
    // The cone frame is relative to the projector's direction, so it is applied first and the aim
    // after it.
    light->SetMl(WithOffset(AimMatrixOf(direction) * frame, Vector(0, 0, kLightSetBack)));
    bc->SetFloat(LIGHT_BRIGHTNESS, brightness);
  }
  BaseObject* box = FirstChildOfType(parent, ID_OPENBOX);
  if (!box) return;
  const Float t = Normal(throwRatio);
  const Float a = Normal(aspect);
  // Only a cone whose image lies wholly in front of the lens reshapes the box.
  if (NearestCornerDepth(frame, t, a, shiftX, shiftY) <= 1e-9) return;
  BaseContainer* bc = box->GetDataInstance();
  // The opening is 10 per cent wider than the cone, so that its edges stay outside the light.
  const Float gx = 1.1 * tanX;
  const Float gy = 1.1 * tanY;
  // The cone frame runs across, up and along the beam; the box reads its corners along,
  // across and up. Written unconverted, the collar stood above the lens and shadowed the
  // upper part of the picture.
  const auto corner = [&](Float x, Float y) {
    const Vector c = frame.TransformVector(Vector(x, y, 1)) * gateClearance;
    return Vector(c.z, c.x, c.y);
  };
  bc->SetVector(OpenBox::OPENBOX_CORNER1, corner(-gx, -gy));
  bc->SetVector(OpenBox::OPENBOX_CORNER2, corner(gx, -gy));
  bc->SetVector(OpenBox::OPENBOX_CORNER3, corner(gx, gy));
  bc->SetVector(OpenBox::OPENBOX_CORNER4, corner(-gx, gy));
  const Float dmin = NearestCornerDepth(frame, t, a, shiftX, shiftY);
  // The last divisor is the box width that ConfigureProjectionOpenBox sets, so the two formulas
  // have to change together. With throw 2 and no shift, a clearance of 1 gives 1 / 2 / 10 = 0.05.
  // The floor of 0.05 keeps a very shallow corner from inflating the collar.
  bc->SetFloat(OpenBox::OPENBOX_COLLAR_SCALE, gateClearance / std::max(0.05, dmin) / (std::max(1.0 / t, 2.0) * 5.0));
}

// Builds one null per planned unit and hangs copies of the parts under it; the originals stay for
// the caller to drop. Body and lens copies go into one list and chassis copies into another,
// because only the former are excluded from the unit's light.
void BuildStackUnitGroups(BaseObject* boxOrigin, BaseObject* body, BaseObject* lens,
                          const std::vector<StackUnitPlan>& plans, std::vector<BaseObject*>& clones,
                          std::vector<BaseObject*>& chassisList, std::vector<StackUnitNode>& nodes,
                          BaseObject* chassis) {
  nodes.clear();
  if (!boxOrigin) return;
  for (const StackUnitPlan& plan : plans) {
    // Keys stay unique: a row or column beyond the bound would collide with another unit.
    if (plan.row < 0 || plan.column < 0 || plan.row >= kMaxStackSide || plan.column >= kMaxStackSide) continue;
    BaseObject* unit = BaseObject::Alloc(Onull);
    if (!unit) continue;
    const String suffix = String::IntToString(plan.row) + String(".") + String::IntToString(plan.column);
    unit->SetName(String("Stack Unit ") + suffix);
    unit->GetDataInstance()->SetInt32(NULLOBJECT_DISPLAY, NULLOBJECT_DISPLAY_NONE);
    unit->SetRelPos(plan.offset);
    // The stored row also marks the null as a stack unit: OrientBeamGates recognises it by this
    // entry.
    unit->GetDataInstance()->SetInt32(STACK_UNIT_ROW, plan.row);
    unit->GetDataInstance()->SetInt32(STACK_UNIT_COLUMN, plan.column);
    unit->InsertUnderLast(boxOrigin);
    const std::tuple<BaseObject*, const char*, std::vector<BaseObject*>*> parts[] = {
        {body, "Stack Body ", &clones}, {lens, "Stack Lens ", &clones}, {chassis, "Stack Chassis ", &chassisList}};
    for (const auto& [part, prefix, list] : parts) {
      if (!part) continue;
      auto* copy = static_cast<BaseObject*>(part->GetClone(COPYFLAGS::NONE));
      if (!copy) continue;
      copy->SetName(String(prefix) + suffix);
      copy->SetRelPos(part->GetRelPos());
      copy->InsertUnderLast(unit);
      list->push_back(copy);
    }
    // The unit is listed even when a part could not be copied, so it still gets its beam.
    nodes.push_back({unit, plan});
  }
}

// Unlinks each part before handing it to a HostPtr and clears the caller's pointer, so that
// nothing refers to the part afterwards.
void DropStackPattern(BaseObject*& body, BaseObject*& lens, BaseObject*& chassis) {
  for (BaseObject** part : {&body, &lens, &chassis}) {
    if (!*part) continue;
    (*part)->Remove();
    HostPtr<BaseObject> removed(*part);
    *part = nullptr;
  }
}

void ConfigureProjectionOpenBox(BaseObject* box, BaseObject* projector, BaseDocument* doc, Float throwRatio,
                                Float aspect, Float shiftX, Float shiftY, Bool slide) {
  if (!box) return;
  // Scales the one-unit picture up to a box. Throw 2 gives s = 10 and a length of 20; throw 0.25
  // gives s = 20 and a length of 5, and no positive throw gives a shorter box than that.
  const Float s = 5.0 * std::max(throwRatio <= 0.0 ? 1.0 : 1.0 / throwRatio, 2.0);
  BaseContainer* bc = box->GetDataInstance();
  bc->SetFloat(OpenBox::OPENBOX_WIDTH, s);
  bc->SetFloat(OpenBox::OPENBOX_HEIGHT, aspect * s);
  bc->SetFloat(OpenBox::OPENBOX_LENGTH, throwRatio * s);
  // The box runs along its first axis, so the sideways shift goes to Y and the vertical one to Z.
  bc->SetFloat(OpenBox::OPENBOX_OFFSET_Y, shiftX * s);
  bc->SetFloat(OpenBox::OPENBOX_OFFSET_Z, shiftY * s);
  bc->SetBool(OpenBox::OPENBOX_SLIDE, slide);
  if (BaseTag* display = box->MakeTag(Tdisplay)) {
    display->GetDataInstance()->SetInt32(DISPLAYTAG_AFFECT_DISPLAYMODE, 1);
    display->GetDataInstance()->SetInt32(DISPLAYTAG_SDISPLAYMODE, kBoxDisplayMode);
  }
  if (!doc || !slide) return;
  BaseMaterial* material = EnsureSlideMaterialForProjector(projector, doc);
  if (!material) return;
  BaseTag* tag = nullptr;
  // A slide tag already on the box is pointed at the material again, so configuring twice does not
  // add a second one.
  for (BaseTag* t = box->GetFirstTag(); t && !tag; t = t->GetNext())
    if (t->GetType() == Ttexture && t->GetDataInstance()->GetString(TEXTURETAG_RESTRICTION) == String("diapo")) tag = t;
  if (!tag) {
    tag = AddUvwTextureTag(box, material, String(), nullptr);
    if (!tag) return;
    // A new tag goes first on the box.
    if (tag->GetPred()) {
      tag->Remove();
      box->InsertTag(tag);
    }
  }
  static_cast<TextureTag*>(tag)->SetMaterial(material);
  BaseContainer* tc = tag->GetDataInstance();
  tc->SetString(TEXTURETAG_RESTRICTION, String("diapo"));
  tc->SetInt32(TEXTURETAG_PROJECTION, TEXTURETAG_PROJECTION_UVW);
}

// Turns every beam box to the same rotation: the one directly under the root for a single machine,
// or the one inside each stack unit. Other nulls are passed over.
void OrientBeamGates(BaseObject* boxOrigin, const Matrix& rotation) {
  if (!boxOrigin) return;
  const Vector angles = MatrixToHPB(RotationOf(rotation), ROTATIONORDER::HPB);
  for (BaseObject* c = boxOrigin->GetDown(); c; c = c->GetNext()) {
    BaseObject* box = nullptr;
    if (c->GetType() == ID_OPENBOX) box = c;
    else if (c->GetType() == Onull && c->GetDataInstance()->FindIndex(STACK_UNIT_ROW) >= 0)
      box = FirstChildOfType(c, ID_OPENBOX);
    if (box) box->SetRelRot(angles);
  }
}

void AddStackUnitMapCamera(BaseObject* unitNull, const Vector& direction, Float throwRatio, Float aspect,
                           Float shiftX, Float shiftY, Int32 unitKey) {
  if (!unitNull) return;
  BaseObject* cam = BaseObject::Alloc(Ocamera);
  if (!cam) return;
  cam->SetName(String("StackMapCamera"));
  cam->SetMl(AimMatrixOf(direction));
  BaseContainer* bc = cam->GetDataInstance();
  bc->SetFloat(CAMERA_APERTURE, 36.0);
  // With a film 36 wide, this focal length makes the view as wide as the picture at any distance:
  // throw 2 gives 72.
  bc->SetFloat(CAMERA_FOCAL_LENGTH, throwRatio * 36.0);
  bc->SetFloat(CAMERA_FILM_OFFSET_X, shiftX);
  // The shift is counted in picture widths but the film offset in heights, and it runs the other
  // way: 0.1 at aspect 0.5 becomes -0.2.
  bc->SetFloat(CAMERA_FILM_OFFSET_Y, aspect <= 0.0 ? -shiftY : -shiftY / aspect);
  bc->SetInt32(STACK_MAP_CAMERA_KEY, unitKey);
  cam->ChangeNBit(NBIT_PROJECTOR_MARK, NBITCONTROL::SET);
  cam->InsertUnder(unitNull);
}

// Leaves the list empty for a single machine or a missing container; StackAndBeams then builds no
// units.
void PlanStackUnits(BaseObject* op, const DbRuntimeData* records, const StackConfig& config,
                    std::vector<StackUnitPlan>& plans) {
  plans.clear();
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  // Hostile counts never reach the planner: every unit clones whole meshes.
  StackConfig bounded = config;
  bounded.rows = std::clamp<Int32>(config.rows, 1, kMaxStackSide);
  bounded.columns = std::clamp<Int32>(config.columns, 1, kMaxStackSide);
  if (!IsStackedRig(bounded)) return;
  // A rig that holds its picture is built as planned; one that does not has each machine
  // clamped to the reach, as the read-outs and the drawing show it.
  const Bool holds = bc->GetBool(PROJ_RIG_HOLDS_PICTURE, true);
  optics::BuildStackUnitPlans(bc, records, bounded, ReadFlooredWidth(bc), holds, plans);
}

// Goes by part of the name, so it also catches "ProjectionLight Redshift"; renaming either light
// would take it out of reach. Rendering is not affected, and caches are not entered.
void HideEveryProjectionLightIn(BaseObject* first) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetName().Find(String("ProjectionLight")) >= 0) op->SetEditorMode(MODE_OFF);
    HideEveryProjectionLightIn(op->GetDown());
  }
}

// Drops the viewport gobos of all of one projector's machines, with their files. Render gobos
// record no owner and stay until the limit pushes them out.
void ForgetViewGobos(const BaseDocument* document, UInt64 objectGuid) {
  std::lock_guard lock(g_goboLock);
  for (auto it = g_goboSlots.begin(); it != g_goboSlots.end();) {
    if (it->first.document != document || it->first.objectGuid != objectGuid) {
      ++it;
      continue;
    }
    TextureRamDiskDelete(it->second.fileName);
    it = g_goboSlots.erase(it);
  }
}

GoboCacheCounts GoboCacheState() {
  std::lock_guard lock(g_goboLock);
  return {Int32(g_goboSlots.size()), Int32(g_renderGobos.size()), g_goboBakes};
}

// Takes the camera out of the previous cache when there is one, so that the same object lives on
// through rebuilds, and creates it otherwise. It has to be unlinked there before it can go under
// the new root.
void PlaceProjectorCamera(BaseObject* root, BaseObject* previousCache, const Vector& direction, Float throwRatio,
                          Int32 outW, Int32 outH, Float shiftX, Float shiftY, Float clearance) {
  // The protection tag's three lock switches, and the bit that hides a tag.
  constexpr Int32 kProtectionSwitches[] = {1000, kProtectionRotationLock, 1001};
  constexpr Int32 kNbitHiddenTag = 63;
  const Float aspect = PictureAspect(outW, outH);
  BaseObject* camera = FindProjectorCameraInCache(previousCache);
  if (camera) camera->Remove();
  else if ((camera = BaseObject::Alloc(Ocamera)) != nullptr) {
    camera->SetName(String("ProjectorCamera"));
    if (BaseTag* protection = camera->MakeTag(Tprotection)) {
      for (Int32 id : kProtectionSwitches) protection->GetDataInstance()->SetInt32(id, 1);
      protection->ChangeNBit(kNbitHiddenTag, NBITCONTROL::SET);
    }
  }
  if (!camera) return;
  Matrix cone;
  Float tanX = 0.0, tanY = 0.0;
  ComputeProjectionCone(throwRatio, aspect, shiftX, shiftY, cone, tanX, tanY);
  BaseTag* protection = camera->GetTag(Tprotection);
  // The locks are opened around the move and closed again after it, since the protection tag is
  // there to hold the camera in place.
  if (protection)
    for (Int32 id : kProtectionSwitches) protection->GetDataInstance()->SetInt32(id, 0);
  camera->SetMl(AimMatrixOf(direction));
  if (protection)
    for (Int32 id : kProtectionSwitches) protection->GetDataInstance()->SetInt32(id, 1);
  // The near plane stays in front of the beam box's corners.
  Float depth = 1e30;
  // The depth here is per unit of throw, so an unshifted picture gives 1.
  for (Float y : {shiftY - aspect / 2, shiftY + aspect / 2})
    for (Float x : {shiftX - 0.5, shiftX + 0.5})
      depth = std::min(depth, maxon::Dot(cone.v3, Vector(x, y, throwRatio)) / throwRatio);
  BaseContainer* cc = camera->GetDataInstance();
  cc->SetInt32(CAMERA_NEAR_CLIP_ENABLE, 1);
  // With throw 2, no shift and a clearance of 3 the plane lies at 3 / 1 * 2 + 0.01 = 6.01. The
  // floor of 0.05 limits how far a strong shift can push it out.
  cc->SetFloat(CAMERA_NEAR_CLIP, clearance / std::max(0.05, depth) * throwRatio + 0.01);
  cc->SetFloat(CAMERA_APERTURE, 36.0);
  cc->SetFloat(CAMERA_FOCAL_LENGTH, 36.0 * throwRatio);
  cc->SetFloat(CAMERA_FILM_OFFSET_X, shiftX);
  // Converted from picture widths to heights and reversed: 0.1 at 1920 by 1080 becomes about
  // -0.178. A size without positive sides counts as square.
  cc->SetFloat(CAMERA_FILM_OFFSET_Y, -shiftY * ((outH <= 0 || outW < 1) ? 1.0 : Float(outW) / Float(outH)));
  camera->InsertUnder(root);
}

} // namespace cinema
