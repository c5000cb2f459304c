/*
 * Finds, builds and updates the materials made from PBR records. EnsureClassicPbrMaterial forms a
 * name from label and tint, looks for a marked material through FindMarkedMaterial, and builds one
 * on the main thread when there is none. EnsureProjectorLensOnMaterial clones such a shared
 * material into one that a single projector owns and colours. The kind stored in a material's
 * container decides whether it can be shared by name and which values
 * ProjectorApplyLuminosityToMaterials writes. The name index belongs to the main thread, while the
 * two counters are atomic.
 */
#include "materials/scene_materials.h"
#include "settings/projector_values.h"

#include "ground/host_ptr.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "database/shared_projector_database.h"
#include "shader/projectortexture_shader.h"

#include "ProjectorDatabase.h"

#include <cinema/basecontainer.h>
#include <cinema/general.h>
#include <cinema/material_channels.h>
#include <cinema/polygon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <memory>
#include <unordered_map>

namespace cinema {

namespace {

constexpr Float kEpsilon = 1e-6;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Vector Mul(const Vector& a, const Vector& b) { return Vector(a.x * b.x, a.y * b.y, a.z * b.z); }
Float Distance(const Vector& a, const Vector& b) {
  const Float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Int32 KindOf(const BaseMaterial* mat) {
  const BaseContainer* bc = mat ? mat->GetDataInstance() : nullptr;
  return bc ? bc->GetInt32(ID_MATERIAL_KIND) : 0;
}

// Only the two shared kinds match: a lens-on copy belongs to one projector, and a material without
// a mark reads as kind 0.
bool IsMarkedNamed(const BaseMaterial* m, const maxon::String& name) {
  const Int32 kind = KindOf(m);
  return (kind == MATERIAL_KIND_BODY || kind == MATERIAL_KIND_CLASSIC) && m->GetName() == name;
}

// Where the main thread last found each shared material of a document: every projector
// of a scene asks for the same few names, and a document may hold thousands of materials.
// An entry is trusted only while its material still lies in the document under that name
// and mark; anything else is looked for in the whole list again.
std::atomic<UInt64> g_materialListWalks{0};

struct MarkedIndex {
  const BaseDocument* doc = nullptr;
  std::unordered_map<std::string, BaseLink> byName;
};
// The index is allocated once and never freed, so its links are not destroyed during static
// shutdown.
MarkedIndex& TheMarkedIndex() {
  static MarkedIndex* index = new MarkedIndex();
  return *index;
}

// The plug-in's own material of this name. A user's material that merely shares the name
// is never taken over: its shaders would be replaced and the clean-up would delete it.
BaseMaterial* FindMarkedMaterial(BaseDocument* doc, const maxon::String& name) {
  const bool main = GeIsMainThread();
  std::string key;
  if (main) {
    MarkedIndex& index = TheMarkedIndex();
    if (index.doc != doc) {
      index.byName.clear();
      index.doc = doc;
    }
    key = name.GetUtf8();
    if (auto it = index.byName.find(key); it != index.byName.end()) {
      auto* m = static_cast<BaseMaterial*>(it->second.GetLink(doc, Mbase));
      if (m && IsMarkedNamed(m, name)) return m;
      // A deleted, renamed or unmarked material leaves a stale entry. It is dropped here, and the
      // walk below looks for a current one.
      index.byName.erase(it);
    }
  }
  // Index hits return before this count. Other threads always get here, since they neither read
  // nor write the index, which has no lock. A name that is not found is not remembered, so the
  // next request walks again.
  ++g_materialListWalks;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) {
    if (!IsMarkedNamed(m, name)) continue;
    if (main) TheMarkedIndex().byName[key].SetLink(m);
    return m;
  }
  return nullptr;
}

std::atomic<UInt64> g_pluginMaterialInsertions{0};

void LinkShader(BaseMaterial* mat, BaseShader* sh, Int32 slot) {
  mat->InsertShader(sh);
  mat->GetDataInstance()->SetLink(slot, sh);
}

} // namespace

void InsertPluginMaterial(BaseDocument* doc, BaseMaterial* mat) {
  doc->InsertMaterial(mat);
  ++g_pluginMaterialInsertions;
}

UInt64 PluginMaterialInsertions() { return g_pluginMaterialInsertions.load(); }
UInt64 MaterialListWalks() { return g_materialListWalks.load(); }

// A tint with all components at 0.999 or more keeps the plain label. Tint (1, 0.5, 0) gives 255,
// 127.5 rounded to 128, and 0, so the suffix is " #FF8000".
maxon::String TintedMaterialName(const std::string& label, const Vector& tint) {
  if (tint.x >= 0.999 && tint.y >= 0.999 && tint.z >= 0.999) return maxon::String(label);
  auto byte = [](Float v) {
    const double r = std::round(double(v) * 255.0);  // halves away from zero
    // NaN is replaced and the range clamped before the cast, because converting an out-of-range
    // double to int is undefined.
    return int(std::clamp(std::isnan(r) ? 0.0 : r, 0.0, 255.0));
  };
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, " #%02X%02X%02X", byte(tint.x), byte(tint.y), byte(tint.z));
  return maxon::String(label + suffix);
}

bool ParseHexColor(const std::string& text, Vector& out) {
  std::string_view s = text;
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  // Of eight digits the last two are neither read nor checked. "#FF8000" gives (1, 128/255, 0). On
  // failure out is left untouched.
  if (s.size() != 6 && s.size() != 8) return false;
  int v[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigit(s[size_t(i) * 2]), lo = HexDigit(s[size_t(i) * 2 + 1]);
    if (hi < 0 || lo < 0) return false;
    v[i] = hi * 16 + lo;
  }
  out = Vector(v[0] / 255.0, v[1] / 255.0, v[2] / 255.0);
  return true;
}

BaseShader* BuildProjectorTextureShader(const kestrune::PbrMaterialRecord& record, const Vector& tint) {
  BaseShader* sh = BaseShader::Alloc(ID_PROJECTORTEXTURE_SHADER);
  if (!sh) return nullptr;
  if (BaseContainer* bc = sh->GetDataInstance()) {
    bc->SetInt32(PTEX_TEXTURE_ID, record.AlbedoTextureId);
    bc->SetVector(PTEX_TINT, tint);
    Vector fallback;
    if (!record.AlbedoColor.empty() && ParseHexColor(record.AlbedoColor, fallback))
      bc->SetVector(PTEX_FALLBACK_COLOR, fallback);
  }
  return sh;
}

// The texture is decoded just to learn its larger side. Without a usable one the answer is 10, the
// code a side of 1024 would get.
int PickBodyPreviewSize(int textureId) {
  if (textureId <= 0) return 10;
  HostPtr<BaseBitmap> bmp(ProjectorTextureShader::DecodeTextureBitmap(textureId));
  if (!bmp) return 10;
  return scene_materials_detail::PreviewCodeForSide(std::max(bmp->GetBw(), bmp->GetBh()));
}

int scene_materials_detail::PreviewCodeForSide(int s) {
  int code = 6;
  // Each doubling of the limit raises the code by one: up to 64 gives 6, 65 to 128 gives 7, 2048
  // gives 11. Above 4096 it stops at 13, which also keeps limit from overflowing.
  for (int limit = 64; s > limit && code < 13; limit *= 2) ++code;
  return code;
}

BaseMaterial* EnsureClassicPbrMaterial(BaseDocument* doc, int pbrMaterialId, bool body, const Vector& tint) {
  if (pbrMaterialId < 1 || !doc) return nullptr;
  const auto db = GetSharedProjectorDatabase();
  if (!db) return nullptr;
  const kestrune::PbrMaterialRecord* rec = db->GetPbrMaterialById(pbrMaterialId);
  if (!rec || rec->Label.empty()) return nullptr;
  const maxon::String name = TintedMaterialName(rec->Label, tint);
  const bool main = GeIsMainThread();
  const Int32 kind = body ? MATERIAL_KIND_BODY : MATERIAL_KIND_CLASSIC;

  if (BaseMaterial* found = FindMarkedMaterial(doc, name)) {
    if (!main) return found;
    BaseContainer* bc = found->GetDataInstance();
    if (rec->AlbedoTextureId > 0) {
      BaseList2D* linked = bc->GetLink(MAT_COLOR_SHADER, doc);
      // A colour link that is lost or leads to another type of node gets a new shader. The new one
      // is linked before the old one is removed, so when it cannot be made the material keeps what
      // it had.
      if (!linked || linked->GetType() != ID_PROJECTORTEXTURE_SHADER) {
        if (BaseShader* sh = BuildProjectorTextureShader(*rec, tint)) {
          LinkShader(found, sh, MAT_COLOR_SHADER);
          bc->SetInt32(MAT_PREVIEW_SIZE, PickBodyPreviewSize(rec->AlbedoTextureId));
          // Only a shader that lives in this material's own list is ours to free.
          auto* old = static_cast<BaseShader*>(linked);
          if (old && old->IsInstanceOf(Xbase) && old->GetMain() == found) {
            old->Remove();
            HostPtr<BaseShader> removed(old);
          }
          found->Message(MSG_UPDATE);
        }
      }
    }
    if (bc->GetInt32(ID_MATERIAL_KIND) == 0) bc->SetInt32(ID_MATERIAL_KIND, kind);
    return found;
  }
  if (!main) return nullptr;

  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  if (!mat) return nullptr;
  BaseContainer* bc = mat->GetDataInstance();
  mat->SetName(name);
  SetMaterialChannelState(mat, CHANNEL_COLOR, true);
  if (body) {
    bc->SetInt32(MAT_BODY_SWITCH, 1);
    bc->SetInt32(MAT_PREVIEW_SIZE, PickBodyPreviewSize(rec->AlbedoTextureId));
  }
  Vector albedo;
  const bool hasColor = ParseHexColor(rec->AlbedoColor, albedo);
  BaseShader* colorShader = rec->AlbedoTextureId > 0 ? BuildProjectorTextureShader(*rec, tint) : nullptr;
  if (colorShader)
    LinkShader(mat, colorShader, MAT_COLOR_SHADER);
  else if (hasColor)
    bc->SetVector(MAT_COLOR, Mul(albedo, tint));
  SetMaterialChannelState(mat, CHANNEL_LUMINANCE, true);
  // Luminance gets a shader of its own. A body mixes it in at the preference's strength with
  // brightness 0, while a lens material takes the lens preference as its brightness.
  BaseShader* lumShader = rec->AlbedoTextureId > 0 ? BuildProjectorTextureShader(*rec, tint) : nullptr;
  if (lumShader) {
    LinkShader(mat, lumShader, MAT_LUMINANCE_SHADER);
    if (body) {
      bc->SetFloat(MAT_LUMINANCE_BRIGHTNESS, 0.0);
      bc->SetInt32(MAT_LUMINANCE_MIX_MODE, 1);
      bc->SetFloat(MAT_LUMINANCE_MIX, ProjectorLuminosityPref());
    } else {
      bc->SetFloat(MAT_LUMINANCE_BRIGHTNESS, ProjectorLensLuminosityPref());
    }
  } else if (hasColor) {
    bc->SetVector(MAT_LUMINANCE, Mul(albedo, tint));
    if (!body) bc->SetFloat(MAT_LUMINANCE_BRIGHTNESS, ProjectorLensLuminosityPref());
  }
  mat->Message(MSG_UPDATE);
  // The kind has to be set once the material is in the document: FindMarkedMaterial passes over
  // unmarked materials, so the next request would build a duplicate.
  bc->SetInt32(ID_MATERIAL_KIND, kind);
  mat->ChangeNBit(NBIT_PLUGIN_MATERIAL, NBITCONTROL::SET);
  InsertPluginMaterial(doc, mat);
  return mat;
}

BaseMaterial* FindProjectorLensOnMaterial(BaseObject* projector, BaseDocument* doc) {
  if (!projector || !doc) return nullptr;
  const BaseContainer* bc = projector->GetDataInstance();
  if (!bc) return nullptr;
  BaseList2D* link = bc->GetLink(PROJ_LENS_ON_MATERIAL, doc);
  if (!link || !link->IsInstanceOf(Mbase)) return nullptr;
  auto* mat = static_cast<BaseMaterial*>(link);
  const BaseContainer* mc = mat->GetDataInstance();
  // The link must hold in both directions. A projector whose link leads to a copy owned by another
  // one gets null, so EnsureProjectorLensOnMaterial makes it its own instead of recolouring the
  // other's.
  if (!mc || mc->GetLink(ID_MATERIAL_OWNER, doc) != projector) return nullptr;
  return mat;
}

void EnsureProjectorLensOnMaterial(BaseObject* projector, BaseDocument* doc, int lensOnMaterialId) {
  if (!projector || !doc || !GeIsMainThread()) return;
  BaseMaterial* copy = FindProjectorLensOnMaterial(projector, doc);
  if (!copy) {
    BaseMaterial* shared = EnsureClassicPbrMaterial(doc, lensOnMaterialId, false, Vector(1, 1, 1));
    if (!shared) return;
    copy = static_cast<BaseMaterial*>(shared->GetClone(COPYFLAGS::NONE));
    if (!copy) return;
    BaseContainer* cc = copy->GetDataInstance();
    // The clone starts with the shared material's kind. Changing it keeps the copy out of the
    // lookup by name and out of the luminosity update.
    cc->SetInt32(ID_MATERIAL_KIND, MATERIAL_KIND_LENS_ON);
    cc->SetLink(ID_MATERIAL_OWNER, projector);
    // With both shader links cleared, the plain colours written below decide the look.
    cc->SetData(MAT_COLOR_SHADER, GeData());
    cc->SetData(MAT_LUMINANCE_SHADER, GeData());
    copy->ChangeNBit(NBIT_PLUGIN_MATERIAL, NBITCONTROL::SET);
    InsertPluginMaterial(doc, copy);
    projector->GetDataInstance()->SetLink(PROJ_LENS_ON_MATERIAL, copy);
  }
  // These steps run for existing and new copies alike, which is how a changed projector colour or
  // name reaches the material. Brightness is held at 1, not at the lens preference.
  const BaseContainer* pc = projector->GetDataInstance();
  const Vector c = ProjectorVector(pc, PROJ_COLOUR, Vector(1, 1, 1));
  BaseContainer* cc = copy->GetDataInstance();
  bool changed = false;
  for (Int32 slot : {MAT_COLOR, MAT_LUMINANCE}) {
    if (Distance(cc->GetVector(slot), c) > kEpsilon) {
      cc->SetVector(slot, c);
      changed = true;
    }
  }
  if (std::abs(cc->GetFloat(MAT_LUMINANCE_BRIGHTNESS) - 1.0) > kEpsilon) {
    cc->SetFloat(MAT_LUMINANCE_BRIGHTNESS, 1.0);
    changed = true;
  }
  const maxon::String name = "LensOn_" + projector->GetName();
  if (copy->GetName() != name) copy->SetName(name);
  if (changed) copy->Message(MSG_UPDATE);
}

void ProjectorApplyLuminosityToMaterials(BaseDocument* doc) {
  if (!doc || !GeIsMainThread()) return;
  const Float bodyLum = ProjectorLuminosityPref();
  const Float lensLum = ProjectorLensLuminosityPref();
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) {
    BaseContainer* bc = m->GetDataInstance();
    if (!bc) continue;
    bool changed = false;
    auto setFloat = [&](Int32 id, Float v) {
      if (std::abs(bc->GetFloat(id) - v) >= kEpsilon) {
        bc->SetFloat(id, v);
        changed = true;
      }
    };
    // Classic materials take the lens preference as brightness, while bodies keep brightness 0 and
    // take theirs as mix strength. Lens-on copies and unmarked materials fall to the default and
    // stay as they are.
    switch (bc->GetInt32(ID_MATERIAL_KIND)) {
      case MATERIAL_KIND_CLASSIC:
        setFloat(MAT_LUMINANCE_BRIGHTNESS, lensLum);
        break;
      case MATERIAL_KIND_BODY:
        setFloat(MAT_LUMINANCE_BRIGHTNESS, 0.0);
        if (bc->GetInt32(MAT_LUMINANCE_MIX_MODE) != 1) {
          bc->SetInt32(MAT_LUMINANCE_MIX_MODE, 1);
          changed = true;
        }
        setFloat(MAT_LUMINANCE_MIX, bodyLum);
        break;
      default:
        break;
    }
    // Applying unchanged preferences again sends no messages, however many materials the document
    // holds.
    if (changed) m->Message(MSG_UPDATE);
  }
}

// The tag is made on the object, which owns it; the returned pointer is for further setup or for
// use as the next pred.
BaseTag* AddUvwTextureTag(BaseObject* obj, BaseMaterial* material, const String& restriction, BaseTag* pred) {
  if (!obj) return nullptr;
  BaseTag* tag = obj->MakeTag(Ttexture, pred);
  if (!tag) return nullptr;
  static_cast<TextureTag*>(tag)->SetMaterial(material);
  BaseContainer* tc = tag->GetDataInstance();
  tc->SetInt32(TEXTURETAG_PROJECTION, TEXTURETAG_PROJECTION_UVW);
  if (restriction.IsPopulated()) tc->SetString(TEXTURETAG_RESTRICTION, restriction);
  return tag;
}

} // namespace cinema
