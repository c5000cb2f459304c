// The scene snapshot: what the report prints about a scene, read once from the document
// and the shared projector database so that layout and printing never touch the scene.
#include "report/report_scene.h"

#include "settings/projector_manager_state.h"
#include "optics/projector_optics.h"
#include "projector/projector_services.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "database/catalogue_names.h"
#include "database/shared_projector_database.h"
#include "ground/plain_math.h"
#include "ground/utf8_text.h"
#include "settings/projector_registry.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include <cinema/rotation.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace cinema {
namespace {

std::string Utf8(const String& s) { return s.ToStdString(); }

// Every camera of the hierarchy, an object before its children; the plug-in's own
// camera-mapping cameras are not the user's and stay out of the menu.
void CollectCameras(BaseObject* first, std::vector<BaseObject*>& out) {
  // Siblings are walked by the loop and children by recursion, so the call depth follows the depth
  // of the hierarchy, not the number of objects.
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetType() == Ocamera) {
      const BaseContainer* bc = op->GetDataInstance();
      // A camera without a data container cannot carry the mark and is kept. The descent stands
      // outside this test, so user cameras below a marked one are still found.
      if (!bc || bc->GetInt32(PLUGIN_MADE_MARK) != 1) out.push_back(op);
    }
    CollectCameras(op->GetDown(), out);
  }
}

// (-180, 180]
double WrapDegrees(double a) {
  // fmod keeps the sign of its first argument and returns a value between -360 and 360, so one
  // correction is enough: 270 becomes -90, -190 becomes 170, and -180 becomes 180.
  a = std::fmod(a, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  return a;
}

maxon::Vec3 HpbDegrees(const Vector& hpb) {
  return maxon::Vec3(WrapDegrees(Degrees(hpb.x)), WrapDegrees(Degrees(hpb.y)), WrapDegrees(Degrees(hpb.z)));
}

// A custom projector takes its figures from the settings and needs no database. Without a
// database, or with a model id it does not hold, info keeps the values it came with.
void ReadDatabase(const ProjectorSettings& s, const kestrune::ProjectorDatabase* db, RbProjectorInfo& info) {
  info.custom = s.IsCustom();
  if (info.custom) {
    info.model = "Custom projector";
    info.lumens = s.lumens;
    info.resX = s.resX;
    info.resY = s.resY;
    HoldResolution(info.resX, info.resY);
    return;
  }
  if (!db) return;
  if (const kestrune::ProjectorRecord* p = db->GetProjectorById(s.modelId)) {
    if (const kestrune::BrandRecord* b = db->GetBrandById(p->IdBrand)) info.brand = b->Label;
    info.model = CatalogueModelLabel(p);
    // A negative ISO figure gives way to the ANSI one: ISO -1 with ANSI 5000 yields 5000. An ISO
    // figure of 0 is kept.
    info.lumens = p->LumensNormalISO < 0.0 ? p->LumensNormalANSI : p->LumensNormalISO;
    info.powerW = p->PowerNormal220;
    info.resX = p->MatrixH;
    info.resY = p->MatrixV;
  }
}

// An object that yields no rig leaves info untouched, so its units stay empty; the rows and
// columns of a rig that is found are held to at least 1.
void ReadRig(BaseObject* op, RbProjectorInfo& info) {
  ProjectorStackRig rig;
  if (!ProjectorGetStackRig(op, rig)) return;
  info.rows = std::max<Int32>(rig.rows, 1);
  info.columns = std::max<Int32>(rig.columns, 1);
  info.rigShiftX = rig.shiftH;
  info.rigShiftY = rig.shiftV;
  info.rigConverges = rig.holdsPicture;
  info.rigCircleValid = rig.reachPublished;
  for (const ProjectorStackUnit& m : rig.machines) {
    RbStackUnit u;
    // Taken before the push, so the index equals the unit's place in info.units.
    u.index = Int32(info.units.size());
    u.row = m.row;
    u.column = m.column;
    u.offsetX = m.offset.x;
    u.offsetY = m.offset.y;
    u.position = m.position;
    u.shiftX = m.shiftH;
    u.shiftY = m.shiftV;
    u.fallsShort = m.fallsShort;
    u.shortfallCm = m.missDistance;
    u.hpb = maxon::Vec3(m.heading, m.pitch, m.bank);
    u.shortX = m.shortHorizontal;
    u.shortY = m.shortVertical;
    info.units.push_back(u);
  }
}

// The cone data is preferred; without it the stored beam origin and aim point stand in. When
// neither gives a direction, aim stays the zero vector and no tilt is reported.
void ReadPose(BaseObject* op, const BaseContainer& bc, RbProjectorInfo& info) {
  Vector aim;
  ProjectorConeData cone;
  if (ProjectorGetConeData(op, cone)) {
    info.position = cone.position;
    aim = -cone.axisZ;
  } else {
    Vector origin = bc.GetVector(PROJ_BEAM_ORIGIN);
    // A stored origin of exactly zero counts as not set, and the object's own position is used.
    if (origin.GetSquaredLength() == 0.0) origin = op->GetMg().off;
    info.position = origin;
    if (bc.GetBool(PROJ_AIM_POINT_AT_BUILD_VALID)) aim = bc.GetVector(PROJ_AIM_POINT_AT_BUILD) - origin;
  }
  const double length = aim.GetLength();
  // Neither source is relied on for unit length, so the vector is divided by its length below;
  // this test keeps that from dividing by almost nothing.
  if (length > 1e-6) {
    info.hasTilt = true;
    // The clamp keeps rounding from pushing the ratio past 1, where asin gives NaN. An aim of (0,
    // -100, 100) has length 141.4 and ratio -0.707, so the tilt is -45 degrees, downwards.
    info.tiltDeg = Degrees(std::asin(std::clamp(aim.y / length, -1.0, 1.0)));
  }
  info.hpb = HpbDegrees(MatrixToHPB(op->GetMg(), ROTATIONORDER::HPB));
}

}  // namespace

std::string RbHexKey(UInt64 key) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
  return text;
}

bool RbHasName(const BaseObject* op) { return op && !op->GetName().ToStdString().empty(); }

std::string RbObjectName(const BaseObject* op) {
  return RbHasName(op) ? SaidName(op->GetName().ToStdString()) : std::string("unnamed object");
}

std::string RbNoLightSentence(const BaseObject* op) {
  const char* why = BwDarkReason(op);
  return why ? std::string(why) + ": gives no light" : std::string();
}

RbSceneData RbGatherScene(BaseDocument* doc) {
  return RbGatherScene(doc, doc ? BwCollectProjectors(doc) : std::vector<BaseObject*>());
}

// The steps for one projector build on each other: catalogue figures first, then the output
// resolution over them, then the height from that resolution, and the throw ratios from the width.
RbSceneData RbGatherScene(BaseDocument* doc, const std::vector<BaseObject*>& projectors) {
  RbSceneData scene;
  if (!doc) return scene;
  scene.documentName = Utf8(doc->GetDocumentName().GetString());

  std::filesystem::path dbPath;
  if (ResolveProjectorDbPath(dbPath)) {
    kestrune::ProjectorDatabaseManifest manifest;
    if (kestrune::ProjectorDatabase::ParseManifestFile(dbPath.parent_path() / "projectors.manifest", manifest))
      scene.databaseVersion = manifest.version;
  }
  // The shared pointer is held to the end of the function, so the records read through it in the
  // loop stay alive. It may be null, which the uses below test for.
  const std::shared_ptr<kestrune::ProjectorDatabase> db = GetSharedProjectorDatabase();

  for (size_t i = 0; i < projectors.size(); ++i) {
    BaseObject* op = projectors[i];
    RbProjectorInfo info;
    info.object = op;
    info.label = "P" + std::to_string(i + 1);
    info.name = Utf8(op->GetName());
    info.key = "proj:" + RbHexKey(ProjectorMarkerKey(op));
    const BaseContainer* bc = op->GetDataInstance();
    // A projector without settings is still added, so scene.projectors[i] keeps matching
    // projectors[i]; SceneRigChecks in the self-test pairs the two by index.
    if (!bc) {
      scene.projectors.push_back(std::move(info));
      continue;
    }
    const ProjectorSettings s = ReadSettings(*bc);
    ReadDatabase(s, db.get(), info);
    // The lens whose figures the optics use, never a name the model does not offer.
    if (!info.custom && db) {
      const Int32 lens = LensOfFigures(bc);
      if (db->GetLensById(lens)) info.lens = CatalogueLensName(db.get(), lens);
      else if (lens > 0) info.lens = "#" + std::to_string(lens) + " (not in the catalogue)";
    }
    // The output resolution replaces the catalogue's only when both sides are set, so width and
    // height never come from different sources.
    if (s.outResX > 0 && s.outResY > 0) {
      info.resX = s.outResX;
      info.resY = s.outResY;
    }
    ReadRig(op, info);
    info.widthCm = s.imageWidth;
    info.heightCm = s.imageHeight;
    // The negated test also catches NaN. A width of 200 cm at 1920 x 1200 gives 200 * 1200 / 1920
    // = 125 cm; the width comes first, so the arithmetic is floating point throughout.
    if (!(info.heightCm > 0.0) && info.resX > 0) info.heightCm = info.widthCm * info.resY / info.resX;
    if (info.widthCm > 0.0) {
      // Throw ratio is distance over image width: 300 cm for a picture 200 cm wide is 1.5.
      info.throwMin = s.distanceMin / info.widthCm;
      info.throwMax = s.distanceMax / info.widthCm;
    }
    // The range of the lens named, not the distance limits, which span every lens of the
    // model while the lens is chosen automatically; a lens the list does not hold gets none.
    if (!info.custom && db && db->GetProjectorById(s.modelId) &&
        !LensOwnThrowRange(bc, info.widthCm, info.throwMin, info.throwMax))
      info.throwMin = info.throwMax = 0.0;
    info.throwCm = s.throwDistance;
    // A brightness that gives no light lights the image with none, whatever lux the
    // optics keep from the light it had before.
    info.lux = CustomBrightnessGivesNoLight(bc) ? 0.0 : s.illuminance;
    ReadPose(op, *bc, info);
    info.group = BwReadSwitches(op).group;
    info.emits = BwProjectorEmits(op);
    // A projector whose generator is off is not in the installation's power either.
    info.generator = op->GetDeformMode();
    info.active = info.generator && BwProjectorIsActive(op);
    info.dark = RbNoLightSentence(op);
    scene.projectors.push_back(std::move(info));
  }

  // The zeros stand where a projector's camera carries its resolution; these two views and the
  // scene's cameras have none of their own.
  scene.cameras.push_back({"top", "Camera: top view", "Top view", 0, 0});
  scene.cameras.push_back({"view", "Camera: current viewport", "Viewport", 0, 0});
  std::vector<BaseObject*> cameras;
  CollectCameras(doc->GetFirstObject(), cameras);
  for (BaseObject* cam : cameras) {
    const std::string name = Utf8(cam->GetName());
    scene.cameras.push_back({"cam:" + RbHexKey(cam->GetGUID()), "Camera: " + name, name, 0, 0});
  }
  // A projector's camera reuses the projector's key, so a frame that stores the key can be traced
  // back to the projector and its resolution.
  for (const RbProjectorInfo& p : scene.projectors)
    scene.cameras.push_back({p.key, "Camera: from " + p.label + " \u00b7 " + p.name, "From " + p.label, p.resX, p.resY});
  return scene;
}

}  // namespace cinema
