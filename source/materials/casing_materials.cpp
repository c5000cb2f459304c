/*
 * Turns a projector's body settings into a painted casing material that casings of the same look
 * share. WantedCasingOf reads the settings into a skin and tint, CustomCasingMaterialName makes a
 * text key of them, and EnsureCustomCasingMaterial returns the document's material of that name or
 * builds one. ReadWornCasing and WriteWornCasing keep a casing in the projector's container, and
 * SameCasing compares two by key. Procedural casings take the same path through SkinOf.
 * SyncCustomFrameToBody separately scales the custom frame when the body changes size.
 */
#include "materials/casing_materials.h"

#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "materials/scene_materials.h"
#include "settings/projector_values.h"
#include "shader/projectortexture_shader.h"
#include "ground/plain_math.h"

#include <cinema/bitmap.h>
#include <cinema/material_channels.h>

#include "ProceduralCasingTexture.h"

#include <algorithm>
#include <system_error>
#include <cstdio>

namespace cinema {
namespace {

// The object's display colour, as the casing sets it.
enum : Int32 {
  OBJECT_USECOLOR = 907,
  OBJECT_COLOR = 908,
};
constexpr Int32 kObjectColourAlways = 2;

} // namespace

// The name is the material's identity, so a value that changes the look has to appear in it. Sizes
// are rounded to one decimal: widths 80.0 and 80.04 share a material, 80.1 gets its own. The
// default skin in white gives "Custom Casing 80.0x40.0x110.0 lens 10.0 at 0.0,0.0".
maxon::String CustomCasingMaterialName(const CustomCasingSkin& skin, const Vector& tint) {
  char buffer[112];
  std::snprintf(buffer, sizeof buffer, "Custom Casing %.1fx%.1fx%.1f lens %.1f at %.1f,%.1f", skin.width, skin.height,
                skin.depth, skin.lensDiameter, skin.lensOffsetX, skin.lensOffsetY);
  std::string name(buffer);
  if (!skin.branded) name += " unbranded";
  return TintedMaterialName(name, tint);
}

// Sizes are stored at a hundredth of the skin's values, so a width of 80 becomes 0.8. The caller
// owns the shader until it inserts it into a material.
BaseShader* BuildCustomCasingShader(const CustomCasingSkin& skin, const Vector& tint) {
  BaseShader* sh = BaseShader::Alloc(ID_PROJECTORTEXTURE_SHADER);
  if (!sh) return nullptr;
  BaseContainer* bc = sh->GetDataInstance();
  bc->SetFloat(PTEX_CASING_WIDTH, skin.width * 0.01);
  bc->SetFloat(PTEX_CASING_HEIGHT, skin.height * 0.01);
  bc->SetFloat(PTEX_CASING_DEPTH, skin.depth * 0.01);
  bc->SetFloat(PTEX_LENS_OFFSET_X, skin.lensOffsetX * 0.01);
  bc->SetFloat(PTEX_LENS_OFFSET_Y, skin.lensOffsetY * 0.01);
  bc->SetFloat(PTEX_LENS_DIAMETER, skin.lensDiameter * 0.01);
  bc->SetBool(PTEX_NO_BRAND_LABEL, !skin.branded);
  bc->SetVector(PTEX_TINT, tint);
  bc->SetVector(PTEX_FALLBACK_COLOR, Vector(1, 1, 1));
  return sh;
}

BaseMaterial* EnsureCustomCasingMaterial(BaseDocument* doc, const CustomCasingSkin& skin, const Vector& tint) {
  if (!doc) return nullptr;
  const maxon::String name = CustomCasingMaterialName(skin, tint);
  if (BaseMaterial* found = doc->SearchMaterial(name)) return found;
  if (!GeIsMainThread()) return nullptr;
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  if (!mat) return nullptr;
  BaseContainer* mc = mat->GetDataInstance();
  mat->SetName(name);
  SetMaterialChannelState(mat, CHANNEL_COLOR, true);
  SetMaterialChannelState(mat, CHANNEL_LUMINANCE, true);
  mc->SetInt32(MAT_BODY_SWITCH, 1);
  mc->SetInt32(MAT_PREVIEW_SIZE, 11);
  if (BaseShader* colour = BuildCustomCasingShader(skin, tint)) {
    mat->InsertShader(colour);
    mc->SetLink(MAT_COLOR_SHADER, colour);
  }
  // The luminance channel gets a second shader with the same settings. Brightness 0, mix mode 1
  // and the preference as mix strength match what ProjectorApplyLuminosityToMaterials writes to
  // body materials, so both places have to change together.
  if (BaseShader* glow = BuildCustomCasingShader(skin, tint)) {
    mat->InsertShader(glow);
    mc->SetLink(MAT_LUMINANCE_SHADER, glow);
    mc->SetFloat(MAT_LUMINANCE_BRIGHTNESS, 0.0);
    mc->SetInt32(MAT_LUMINANCE_MIX_MODE, 1);
    mc->SetFloat(MAT_LUMINANCE_MIX, ProjectorLuminosityPref());
  }
  mat->Message(MSG_UPDATE);
  mc->SetInt32(ID_MATERIAL_KIND, MATERIAL_KIND_BODY);
  mat->ChangeNBit(NBIT_PLUGIN_MATERIAL, NBITCONTROL::SET);
  InsertPluginMaterial(doc, mat);
  return mat;
}

void PaintCasingBlank(BaseObject* object, const Vector& colour) {
  if (!object) return;
  object->GetDataInstance()->SetInt32(OBJECT_USECOLOR, kObjectColourAlways);
  object->GetDataInstance()->SetVector(OBJECT_COLOR, colour);
}

// A null container yields the default skin in white. The fallback sizes repeat those of
// CustomCasingSkin, and SyncCustomFrameToBody repeats the body's, so keep all three in step.
CustomCasingWear WantedCasingOf(const BaseContainer* bc) {
  CustomCasingWear w;
  if (!bc) return w;
  CustomCasingSkin& s = w.skin;
  s.width = Positive(ProjectorFloat(bc, PROJ_BODY_WIDTH), 80.0);
  s.height = Positive(ProjectorFloat(bc, PROJ_BODY_HEIGHT), 40.0);
  s.depth = Positive(ProjectorFloat(bc, PROJ_BODY_DEPTH), 110.0);
  s.lensDiameter = Positive(ProjectorFloat(bc, PROJ_LENS_DIAMETER), 10.0);
  // The lens has to stay within the front: width 80 and lens 10 allow offsets from -35 to 35. A
  // lens larger than the body would give a negative limit and crossed bounds, which std::clamp
  // does not allow, so the limit stops at 0 and centres the lens.
  const Float hx = std::max((s.width - s.lensDiameter) / 2.0, 0.0);
  const Float hy = std::max((s.height - s.lensDiameter) / 2.0, 0.0);
  s.lensOffsetX = std::clamp(ProjectorFloat(bc, PROJ_LENS_OFFSET_X), -hx, hx);
  s.lensOffsetY = std::clamp(ProjectorFloat(bc, PROJ_LENS_OFFSET_Y), -hy, hy);
  s.branded = true;
  w.tint = ProjectorVector(bc, PROJ_COLOUR, Vector(1, 1, 1));
  return w;
}

// The size is packed as width, height, depth and the lens as offset x, offset y, diameter, the
// layout WriteWornCasing uses. On false, out is untouched. The branded flag is not stored, so out
// keeps the one it had.
Bool ReadWornCasing(const BaseContainer* bc, CustomCasingWear& out) {
  if (!bc || !bc->GetBool(PROJ_CASING_WORN)) return false;
  const Vector size = ProjectorVector(bc, PROJ_CASING_WORN_SIZE);
  const Vector lens = ProjectorVector(bc, PROJ_CASING_WORN_LENS);
  // The negated test refuses a NaN size as well as a zero or negative one.
  if (!(size.x > 0.0 && size.y > 0.0 && size.z > 0.0)) return false;
  out.skin.width = size.x;
  out.skin.height = size.y;
  out.skin.depth = size.z;
  out.skin.lensOffsetX = lens.x;
  out.skin.lensOffsetY = lens.y;
  out.skin.lensDiameter = lens.z;
  out.tint = ProjectorVector(bc, PROJ_CASING_WORN_TINT, Vector(1, 1, 1));
  return true;
}

void WriteWornCasing(BaseContainer* bc, const CustomCasingWear& wear) {
  if (!bc) return;
  bc->SetBool(PROJ_CASING_WORN, true);
  bc->SetVector(PROJ_CASING_WORN_SIZE, Vector(wear.skin.width, wear.skin.height, wear.skin.depth));
  bc->SetVector(PROJ_CASING_WORN_LENS, Vector(wear.skin.lensOffsetX, wear.skin.lensOffsetY, wear.skin.lensDiameter));
  bc->SetVector(PROJ_CASING_WORN_TINT, wear.tint);
}

// Differences that the name rounds away, such as a depth of 110.0 against 110.01, do not count as
// another casing.
Bool SameCasing(const CustomCasingWear& a, const CustomCasingWear& b) {
  return CustomCasingMaterialName(a.skin, a.tint) == CustomCasingMaterialName(b.skin, b.tint);
}

namespace {

// With branded false the name ends in " unbranded" before any tint, which keeps these materials
// apart from branded ones of equal size.
CustomCasingSkin SkinOf(const ProceduralCasing& casing, const ProceduralCasingFrame& frame) {
  CustomCasingSkin skin;
  skin.width = casing.width;
  skin.height = casing.height;
  skin.depth = casing.depth;
  skin.lensDiameter = casing.lensDiameter;
  skin.lensOffsetX = frame.lensCenterX;
  skin.lensOffsetY = frame.lensCenterY;
  skin.branded = false;
  return skin;
}

} // namespace

maxon::String ProceduralCasingMaterialName(const ProceduralCasing& casing, const ProceduralCasingFrame& frame) {
  return CustomCasingMaterialName(SkinOf(casing, frame), Vector(1, 1, 1));
}

BaseMaterial* EnsureProceduralCasingMaterial(BaseDocument* doc, const ProceduralCasing& casing,
                                             const ProceduralCasingFrame& frame) {
  return EnsureCustomCasingMaterial(doc, SkinOf(casing, frame), Vector(1, 1, 1));
}

void DressProceduralCasing(BaseObject* object, BaseDocument* doc, const ProceduralCasing& casing,
                           const ProceduralCasingFrame& frame) {
  if (!object) return;
  if (BaseMaterial* mat = EnsureProceduralCasingMaterial(doc, casing, frame))
    AddUvwTextureTag(object, mat, String(), nullptr);
  else
    PaintCasingBlank(object, Vector(1, 1, 1));
}

bool SaveProceduralCasingTexture(const Filename& file, const ProceduralCasing& casing,
                                 const ProceduralCasingFrame& frame) {
  kestrune::ProceduralProjectorBody body;
  body.width = casing.width * 0.01;
  body.height = casing.height * 0.01;
  body.depth = casing.depth * 0.01;
  body.lensOffsetX = frame.lensCenterX * 0.01;
  body.lensOffsetY = frame.lensCenterY * 0.01;
  const kestrune::ProceduralCasingImage image =
      kestrune::RenderProceduralCasingTexture(body, casing.lensDiameter * 0.01, 2048, false);
  if (image.pixels.empty()) return false;
  HostPtr<BaseBitmap> bitmap(BaseBitmap::Alloc());
  bool ok = bitmap && bitmap->Init(image.width, image.height, 24) == IMAGERESULT::OK;
  for (Int32 y = 0; ok && y < image.height; ++y)
    for (Int32 x = 0; x < image.width; ++x) {
      // Pixels lie row by row, one grey value each: at width 2048, x 5 in row 2 is index 4101.
      // Casting before the multiplication keeps a large image from overflowing Int32.
      const Int32 g = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
      bitmap->SetPixel(x, y, g, g, g);
    }
  ok = ok && bitmap->Save(file, FILTER_PNG, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK;
  return ok;
}

HostPtr<BaseBitmap> LoadIconPng(const std::filesystem::path& file) {
  if (file.empty()) return nullptr;
  std::error_code ec;
  const std::filesystem::file_type type = std::filesystem::status(file, ec).type();
  if (type == std::filesystem::file_type::none || type == std::filesystem::file_type::not_found) return nullptr;
  HostPtr<BaseBitmap> bitmap(BaseBitmap::Alloc());
  if (!bitmap || bitmap->Init(Filename(String(file.string().c_str())), 0) != IMAGERESULT::OK) return nullptr;
  return bitmap;
}

Bool SyncCustomFrameToBody(BaseContainer* bc) {
  if (!bc || bc->GetInt32(PROJ_SOURCE_MODE) == 0 || !UsesCustomFrame(*bc)) return false;
  const Vector body(Positive(ProjectorFloat(bc, PROJ_BODY_WIDTH), 80.0),
                    Positive(ProjectorFloat(bc, PROJ_BODY_HEIGHT), 40.0),
                    Positive(ProjectorFloat(bc, PROJ_BODY_DEPTH), 110.0));
  const Vector last = ProjectorVector(bc, PROJ_FRAME_FITTED);
  // Without a recorded body size there is nothing to scale from, so the first call only stores the
  // current one and leaves the frame alone.
  if (last.x <= 0.0 || last.y <= 0.0 || last.z <= 0.0) {
    bc->SetVector(PROJ_FRAME_FITTED, body);
    return false;
  }
  if ((body - last).GetLength() < 1e-6) return false;
  const std::pair<Int32, Float> axes[] = {{PROJ_FRAME_WIDTH, 0}, {PROJ_FRAME_HEIGHT, 1}, {PROJ_FRAME_DEPTH, 2}};
  for (const auto& [id, axis] : axes) {
    const Float b = axis == 0 ? body.x : axis == 1 ? body.y : body.z;
    const Float l = axis == 0 ? last.x : axis == 1 ? last.y : last.z;
    Float old = ProjectorFloat(bc, id);
    // An unset frame side counts as 1.2 times the old body side. Each side then keeps its ratio to
    // the body: a body width going from 80 to 100 with a frame width of 96 gives 100 * 96 / 80 =
    // 120. No side goes below 1.
    if (old <= 0.0) old = 1.2 * l;
    bc->SetFloat(id, std::max(b * old / l, 1.0));
  }
  bc->SetVector(PROJ_FRAME_FITTED, body);
  return true;
}

} // namespace cinema
