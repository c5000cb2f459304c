/*
 * Keeps one slide material per projector and brings its channels, picture and test card in line
 * with the projector's settings. RefreshSlideMaterialForProjector drives the rest: it gets the
 * material, renames it, lets ApplySlideMode settle the channels and the picture link, then updates
 * the test card. Ownership is a pair of links, from the material to its projector and from the
 * projector to its material, and both must agree. Scene changes happen on the main thread only,
 * and the update messages are sent only when a value really differed, so a repeated refresh leaves
 * the material quiet.
 */
#include "projector/slide_material.h"

#include "projector/projector_manager_state.h"
#include "projector/projector_params.h"
#include "projector/projector_prefs.h"
#include "projector/scene_materials.h"
#include "main/plugin_registrations.h"
#include "shader/testpattern_shader.h"

#include <cinema/material_channels.h>

#include <algorithm>

namespace cinema {
namespace {

constexpr Int32 MAT_TRANSPARENCY_COLOR = 2400;
constexpr Int32 MAT_TRANSPARENCY_BRIGHTNESS = 2401;
constexpr Int32 MAT_1005 = 1005;
constexpr Int32 MAT_2403 = 2403;
constexpr Int32 SHADER_FILE = 1000;
constexpr Int32 SHADER_COLOUR = 1000;
constexpr Int32 SHADER_BRIGHTNESS = 1001;
constexpr Int32 PATTERN_NAME_TEXT = 1073;
constexpr Int32 PATTERN_WIDTH = 1077;
constexpr Int32 PATTERN_HEIGHT = 1078;
constexpr Int32 PATTERN_BACKGROUND = 1012;

BaseDocument* DocOf(BaseObject* op, BaseDocument* doc) { return doc ? doc : (op ? op->GetDocument() : nullptr); }

// Reads the material's half of the ownership pair. Null means unclaimed: no material, no
// container, or a link that does not resolve in doc.
BaseList2D* OwnerOf(BaseMaterial* mat, BaseDocument* doc) {
  const BaseContainer* mc = mat ? mat->GetDataInstance() : nullptr;
  return mc ? mc->GetLink(PLUGIN_MADE_MARK, doc) : nullptr;
}

// Writes both halves of the pair together. EnsureSlideMaterialForProjector treats a material whose
// owner link names another object as a copy's leftover, so setting one half alone would cause a
// clone or a second adoption. Both pointers must be non-null.
void Own(BaseMaterial* mat, BaseObject* projector) {
  if (BaseContainer* mc = mat->GetDataInstance()) mc->SetLink(PLUGIN_MADE_MARK, projector);
  projector->GetDataInstance()->SetLink(PROJ_SLIDE_MATERIAL, mat);
}

// The preference decides first: when it is off the answer is transparency for every projector.
// When it is on, PROJ_HOLDS_LIGHT takes a single projector back to transparency.
Bool UsesLuminance(const BaseObject* projector) {
  if (!ProjectorCamMapPref()) return false;
  const BaseContainer* bc = projector ? projector->GetDataInstance() : nullptr;
  return !bc || !bc->GetBool(PROJ_HOLDS_LIGHT);
}

BaseShader* FirstShaderOfType(BaseMaterial* mat, Int32 type) {
  for (BaseShader* sh = mat->GetFirstShader(); sh; sh = sh->GetNext())
    if (sh->GetType() == type) return sh;
  return nullptr;
}

// Matches by type alone, so an existing shader is reused whatever it is called; the name is given
// only to a new one. Inserting the shader puts it in the material's own list, where the next call
// finds it.
BaseShader* NamedShader(BaseMaterial* mat, Int32 type, const char* name) {
  if (BaseShader* sh = FirstShaderOfType(mat, type)) return sh;
  BaseShader* sh = BaseShader::Alloc(type);
  if (!sh) return nullptr;
  sh->SetName(String(name));
  mat->InsertShader(sh);
  return sh;
}

void Touch(BaseList2D* node) { node->Message(MSG_UPDATE); }

} // namespace

String SlideMaterialNameFor(const BaseObject* projector) {
  return String("Diapositive_") + (projector ? projector->GetName() : String());
}

// Tries in turn the linked material, a clone of it, an unclaimed material with one of two fixed
// names, and finally a new one. Off the main thread it claims and creates nothing, so it may
// return a material that is not yet owned, or null.
BaseMaterial* EnsureSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc) {
  BaseContainer* bc = projector ? projector->GetDataInstance() : nullptr;
  if (!bc) return nullptr;
  doc = DocOf(projector, doc);
  const Bool main = GeIsMainThread();
  BaseList2D* linked = bc->GetLink(PROJ_SLIDE_MATERIAL, doc);
  if (linked && linked->IsInstanceOf(Mbase)) {
    auto* mat = static_cast<BaseMaterial*>(linked);
    BaseList2D* owner = OwnerOf(mat, doc);
    if (owner == projector) return mat;
    if (owner) {
      // A copied projector still points at its source's material: it gets a clone.
      if (!main || !doc) return nullptr;
      auto* clone = static_cast<BaseMaterial*>(mat->GetClone(COPYFLAGS::NONE));
      if (!clone) return nullptr;
      clone->ChangeNBit(NBIT_PLUGIN_MATERIAL, NBITCONTROL::SET);
      doc->InsertMaterial(clone);
      Own(clone, projector);
      return clone;
    }
    // The link resolves but nobody owns the material, so this projector claims it.
    if (main) Own(mat, projector);
    return mat;
  }
  if (!doc) return nullptr;
  for (BaseMaterial* mat = doc->GetFirstMaterial(); mat; mat = mat->GetNext()) {
    const String name = mat->GetName();
    if (name != String("Diapositive_Matrice_Standard") && name != String("Diapositive_Matrice_RS")) continue;
    // A material that already belongs to a projector is passed over, so two projectors do not end
    // up sharing one.
    if (OwnerOf(mat, doc)) continue;
    if (main) Own(mat, projector);
    return mat;
  }
  if (!main) return nullptr;
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  if (!mat) return nullptr;
  BaseContainer* mc = mat->GetDataInstance();
  // Only the preference is consulted here, not PROJ_HOLDS_LIGHT. For a projector that holds a
  // light, ApplySlideChannels later moves the picture to the transparency slot.
  const Bool luminance = ProjectorCamMapPref();
  mat->SetName(SlideMaterialNameFor(projector));
  mc->SetInt32(500, 12);
  SetMaterialChannelState(mat, CHANNEL_COLOR, false);
  SetMaterialChannelState(mat, CHANNEL_REFLECTION, false);
  SetMaterialChannelState(mat, CHANNEL_TRANSPARENCY, !luminance);
  SetMaterialChannelState(mat, CHANNEL_LUMINANCE, luminance);
  mc->SetVector(MAT_TRANSPARENCY_COLOR, Vector(1, 1, 1));
  mc->SetFloat(MAT_TRANSPARENCY_BRIGHTNESS, 1.0);
  mc->SetFloat(MAT_1005, 1.0);
  mc->SetInt32(MAT_2403, 3);
  // Without the shader the material is still created and returned, just with no picture linked.
  if (BaseShader* pattern = BaseShader::Alloc(ID_TESTPATTERN_SHADER)) {
    mat->InsertShader(pattern);
    mc->SetLink(luminance ? MAT_SLOT_LUMINANCE_PICTURE : MAT_SLOT_TRANSPARENCY_PICTURE, pattern);
  }
  Touch(mat);
  mat->ChangeNBit(NBIT_PLUGIN_MATERIAL, NBITCONTROL::SET);
  doc->InsertMaterial(mat);
  Own(mat, projector);
  return mat;
}

// Handles the standard material type only; other types are left untouched. Intensity is used in
// luminance mode alone.
void ApplySlideChannels(BaseMaterial* mat, Bool useLuminance, Float intensity) {
  if (!mat || mat->GetType() != Mmaterial || !GeIsMainThread()) return;
  BaseContainer* mc = mat->GetDataInstance();
  BaseDocument* doc = mat->GetDocument();
  Bool changed = false;
  const Int32 mine = useLuminance ? MAT_SLOT_LUMINANCE_PICTURE : MAT_SLOT_TRANSPARENCY_PICTURE;
  const Int32 other = useLuminance ? MAT_SLOT_TRANSPARENCY_PICTURE : MAT_SLOT_LUMINANCE_PICTURE;
  // After a mode change the picture still sits in the other slot. It moves across unless this slot
  // is already filled, and the old slot is emptied either way so that only one mode holds a
  // picture.
  if (BaseList2D* moving = mc->GetLink(other, doc)) {
    if (!mc->GetLink(mine, doc)) mc->SetLink(mine, moving);
    mc->SetData(other, GeData());
    changed = true;
  }
  const std::pair<Int32, Bool> channels[] = {{CHANNEL_COLOR, false},
                                             {CHANNEL_REFLECTION, false},
                                             {CHANNEL_TRANSPARENCY, !useLuminance},
                                             {CHANNEL_LUMINANCE, useLuminance}};
  for (const auto& [channel, on] : channels) {
    if (GetMaterialChannelState(mat, channel) == on) continue;
    SetMaterialChannelState(mat, channel, on);
    changed = true;
  }
  if (useLuminance) {
    if (mc->GetInt32(500) != 11) {
      mc->SetInt32(500, 11);
      changed = true;
    }
    // The tolerance keeps rounding noise from counting as an edit: 0.5 against 0.5000001 writes
    // nothing.
    if (std::abs(mc->GetFloat(2301) - intensity) > 1e-6) {
      mc->SetFloat(2301, intensity);
      changed = true;
    }
  }
  if (changed) {
    Touch(mat);
    mat->Update(true, true);
  }
}

// Settles the channels first, because that may move the picture link, then picks the shader: an
// image when the slide is on and a file is set, the test card when it is on without a file, and a
// flat colour when it is off. If the shader cannot be had, it returns and the slot keeps what it
// held.
void ApplySlideMode(BaseObject* projector, BaseMaterial* mat) {
  if (!projector || !mat || !GeIsMainThread()) return;
  const BaseContainer* bc = projector->GetDataInstance();
  const Bool luminance = UsesLuminance(projector);
  ApplySlideChannels(mat, luminance, bc ? bc->GetFloat(PROJ_SLIDE_INTENSITY, 1.0) : 1.0);
  const BwSwitches sw = BwReadSwitches(projector);
  BaseShader* chosen = nullptr;
  Bool changed = false;
  if (sw.slide) {
    const Filename image = bc ? bc->GetFilename(PROJ_SLIDE_FILE) : Filename();
    if (image.IsPopulated()) {
      chosen = NamedShader(mat, Xbitmap, "Slide image");
      if (!chosen) return;
      if (chosen->GetDataInstance()->GetFilename(SHADER_FILE) != image) {
        chosen->GetDataInstance()->SetFilename(SHADER_FILE, image);
        changed = true;
      }
    } else {
      // The test card is only looked up, never created here.
      chosen = FirstShaderOfType(mat, ID_TESTPATTERN_SHADER);
      if (!chosen) return;
    }
  } else {
    chosen = NamedShader(mat, Xcolor, "Slide colour");
    if (!chosen) return;
    BaseContainer* sc = chosen->GetDataInstance();
    const Vector flat(sw.colour[0], sw.colour[1], sw.colour[2]);
    if (sc->GetVector(SHADER_COLOUR) != flat || sc->GetFloat(SHADER_BRIGHTNESS) != 1.0) {
      sc->SetVector(SHADER_COLOUR, flat);
      sc->SetFloat(SHADER_BRIGHTNESS, 1.0);
      changed = true;
    }
  }
  BaseContainer* mc = mat->GetDataInstance();
  const Int32 slot = luminance ? MAT_SLOT_LUMINANCE_PICTURE : MAT_SLOT_TRANSPARENCY_PICTURE;
  // Only the link changes. The shaders not chosen stay in the material, so switching back finds
  // them again.
  if (mc->GetLink(slot, mat->GetDocument()) != chosen) {
    mc->SetLink(slot, chosen);
    changed = true;
  }
  if (changed) {
    Touch(chosen);
    Touch(mat);
    mat->Update(true, true);
  }
}

void RefreshSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc) {
  BaseContainer* bc = projector ? projector->GetDataInstance() : nullptr;
  doc = DocOf(projector, doc);
  if (!bc || !doc || !GeIsMainThread()) return;
  BaseMaterial* mat = EnsureSlideMaterialForProjector(projector, doc);
  if (!mat) return;
  if (mat->GetName() != SlideMaterialNameFor(projector)) mat->SetName(SlideMaterialNameFor(projector));
  ApplySlideMode(projector, mat);
  // The card is kept up to date even while an image or a colour is shown.
  BaseShader* pattern = FirstShaderOfType(mat, ID_TESTPATTERN_SHADER);
  if (!pattern) return;
  // The card: the projector's name, its output size and its colour as background.
  Int32 width = 1920;
  Int32 height = 1080;
  // A non-zero source mode uses the projector's own resolution, raised to at least 1, so 0 x 1080
  // becomes 1 x 1080. Otherwise the output size counts only when both sides are positive, and 1920
  // x 1080 is the fallback.
  if (bc->GetInt32(PROJ_SOURCE_MODE) != 0) {
    width = std::max<Int32>(1, bc->GetInt32(PROJ_RES_X));
    height = std::max<Int32>(1, bc->GetInt32(PROJ_RES_Y));
  } else if (bc->GetInt32(PROJ_OUT_RES_X) > 0 && bc->GetInt32(PROJ_OUT_RES_Y) > 0) {
    width = bc->GetInt32(PROJ_OUT_RES_X);
    height = bc->GetInt32(PROJ_OUT_RES_Y);
  }
  BaseContainer* sc = pattern->GetDataInstance();
  Bool changed = false;
  auto setString = [&](Int32 id, const String& v) {
    // An absent id reads as a default value, so comparing alone would take an empty name for
    // already stored. FindIndex makes sure the entry is written at least once.
    if (sc->FindIndex(id) >= 0 && sc->GetString(id) == v) return;
    sc->SetString(id, v);
    changed = true;
  };
  auto setInt = [&](Int32 id, Int32 v) {
    if (sc->FindIndex(id) >= 0 && sc->GetInt32(id) == v) return;
    sc->SetInt32(id, v);
    changed = true;
  };
  setString(PATTERN_NAME_TEXT, projector->GetName());
  setInt(PATTERN_WIDTH, width);
  setInt(PATTERN_HEIGHT, height);
  const Vector colour = bc->GetVector(PROJ_COLOUR, Vector(1, 1, 1));
  if (sc->FindIndex(PATTERN_BACKGROUND) < 0 || sc->GetVector(PATTERN_BACKGROUND) != colour) {
    sc->SetVector(PATTERN_BACKGROUND, colour);
    changed = true;
  }
  if (changed) {
    Touch(pattern);
    Touch(mat);
    mat->Update(true, true);
  }
}

} // namespace cinema
