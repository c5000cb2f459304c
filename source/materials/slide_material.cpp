/*
 * Gives a projector its slide material and keeps that material's channels, picture and test card
 * in step with the projector's container. Two links tie the pair, one in the projector and one in
 * the material, and comparing them tells an own material from a copied one. The full path finds or
 * makes the material, sets channels and picture, then writes the card; two lighter entries work on
 * a material already linked. The search for shared materials keeps one record between calls, used
 * on the main thread alone.
 */
#include "materials/slide_material.h"

#include "records/projector_autoname.h"
#include "records/projector_record_cache.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "settings/projector_prefs.h"
#include "settings/projector_records_query.h"
#include "materials/scene_materials.h"
#include "settings/projector_values.h"
#include "ground/plugin_ids.h"
#include "shader/testpattern_shader.h"

#include <cinema/material_channels.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace cinema {
namespace {

// ProjectorSyncSlideName refreshes cards below this number, while the refresh migrates versions up
// to 1. Raising it means widening that test as well, or a card left at 2 would be refreshed on
// every call.
constexpr Int32 kCardLayoutVersion = 2;

BaseDocument* DocOf(BaseObject* op, BaseDocument* doc) { return doc ? doc : (op ? op->GetDocument() : nullptr); }

BaseList2D* OwnerOf(BaseMaterial* mat, BaseDocument* doc) {
  const BaseContainer* mc = mat ? mat->GetDataInstance() : nullptr;
  return mc ? mc->GetLink(PLUGIN_MADE_MARK, doc) : nullptr;
}

// Writes both directions together: EnsureSlideMaterialForProjector takes a linked material as the
// projector's own only when its mark points back at the same projector. Both arguments must be
// non-null.
void Own(BaseMaterial* mat, BaseObject* projector) {
  if (BaseContainer* mc = mat->GetDataInstance()) mc->SetLink(PLUGIN_MADE_MARK, projector);
  projector->GetDataInstance()->SetLink(PROJ_SLIDE_MATERIAL, mat);
}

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

// Reuses a shader of the type before allocating one, so switching pictures back and forth does not
// pile up shaders. The name goes on a new shader only, and null means the allocation failed.
BaseShader* NamedShader(BaseMaterial* mat, Int32 type, const char* name) {
  if (BaseShader* sh = FirstShaderOfType(mat, type)) return sh;
  BaseShader* sh = BaseShader::Alloc(type);
  if (!sh) return nullptr;
  sh->SetName(String(name));
  mat->InsertShader(sh);
  return sh;
}

void Touch(BaseList2D* node) { node->Message(MSG_UPDATE); }

Bool IsCustomProjector(const BaseObject* op) {
  return op && op->GetType() == ID_PROJECTOR_GENERATOR && op->GetNodeData<ObjectData>();
}

Bool IsSharedSlideName(const BaseMaterial* mat) {
  const String name = mat->GetName();
  return name == String(STANDARD_SLIDE_MATERIAL_NAME) || name == String(REDSHIFT_SLIDE_MATERIAL_NAME);
}

// Shared slide materials come from old scenes. Looking for one walks the document's
// materials, so a scene of N projectors without materials took N walks over a growing
// list on load. The last walk is remembered: the materials from `checked` to `last`, the
// end of `doc`'s list, held nothing to adopt. New materials arrive at the head and are
// walked; materials added after `last` (a merge appends) make the next walk a whole one.
struct LegacyScan {
  // Links and not raw pointers, so a deleted document or material reads back as null instead of
  // dangling.
  BaseLink doc;
  BaseLink checked;
  BaseLink last;
  Bool valid = false;
};
LegacyScan& TheScan() {
  static LegacyScan scan;
  return scan;
}

Bool ScanStillHolds(const LegacyScan& scan, BaseDocument* doc) {
  if (!scan.valid || scan.doc.ForceGetLink() != doc) return false;
  BaseList2D* last = scan.last.ForceGetLink();
  if (!last) return true;  // the list was empty: every material now is new and gets walked
  return last->GetDocument() == doc && !last->GetNext();
}

// With C, B, A walked and nothing found, the marks are C and A. When D arrives at the head, the
// next call looks at D, stops at C and moves the first mark to D. Off the main thread the record
// is neither read nor written and the walk has no mark to stop at.
BaseMaterial* FindAdoptableSlideMaterial(BaseDocument* doc, Bool main) {
  LegacyScan& scan = TheScan();
  const Bool remembered = main && ScanStillHolds(scan, doc);
  BaseList2D* checked = remembered ? scan.checked.ForceGetLink() : nullptr;
  BaseMaterial* last = nullptr;
  // Materials put at the head since the last walk come first; the walk stops at its mark.
  for (BaseMaterial* mat = doc->GetFirstMaterial(); mat; mat = mat->GetNext()) {
    if (remembered && checked && mat == checked) {
      // Keeps the old end mark, because the loop has not got there. Storing the last material
      // visited would leave others behind it, and ScanStillHolds would reject the record next
      // time.
      last = static_cast<BaseMaterial*>(scan.last.ForceGetLink());
      break;
    }
    last = mat;
    if (!IsSharedSlideName(mat) || OwnerOf(mat, doc)) continue;
    if (main) scan.valid = false;  // adopting changes what a later walk finds
    return mat;
  }
  if (!main) return nullptr;
  scan.doc.SetLink(doc);
  scan.checked.SetLink(doc->GetFirstMaterial());
  scan.last.SetLink(last);
  scan.valid = true;
  return nullptr;
}

// A material the plug-in just put at the head holds nothing to adopt either.
void NoteOwnedMaterialInserted(BaseDocument* doc, BaseMaterial* mat) {
  LegacyScan& scan = TheScan();
  // The record advances only if it still holds and the material really sits at the head. The next
  // search then stops at once, which keeps creating materials for many projectors in a row from
  // walking a growing list.
  if (!ScanStillHolds(scan, doc) || doc->GetFirstMaterial() != mat) return;
  scan.checked.SetLink(mat);
  if (!scan.last.ForceGetLink()) scan.last.SetLink(mat);
}

} // namespace

String SlideMaterialNameFor(const BaseObject* projector) {
  return String("Diapositive_") + (projector ? projector->GetName() : String());
}

// Tries in order: the linked material if it is the projector's own, a clone if another projector
// owns it, the linked one claimed if nobody does, a shared one, and last a new one. Off the main
// thread nothing is written, so the clone and new-material cases return null there.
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
      InsertPluginMaterial(doc, clone);
      // Replaces both links. Without this the projector would still point at its source's material
      // and get another clone on the next call.
      Own(clone, projector);
      return clone;
    }
    if (main) Own(mat, projector);
    return mat;
  }
  if (!doc) return nullptr;
  if (BaseMaterial* mat = FindAdoptableSlideMaterial(doc, main)) {
    if (main) Own(mat, projector);
    return mat;
  }
  if (!main) return nullptr;
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  if (!mat) return nullptr;
  BaseContainer* mc = mat->GetDataInstance();
  // The preference alone picks the starting slot. ApplySlideMode also weighs PROJ_HOLDS_LIGHT and,
  // through ApplySlideChannels, moves the card to the other slot when needed.
  const Bool luminance = ProjectorCamMapPref();
  mat->SetName(SlideMaterialNameFor(projector));
  mc->SetInt32(MAT_PREVIEW_SIZE, 12);
  SetMaterialChannelState(mat, CHANNEL_COLOR, false);
  SetMaterialChannelState(mat, CHANNEL_REFLECTION, false);
  SetMaterialChannelState(mat, CHANNEL_TRANSPARENCY, !luminance);
  SetMaterialChannelState(mat, CHANNEL_LUMINANCE, luminance);
  mc->SetVector(MAT_TRANSPARENCY, Vector(1, 1, 1));
  mc->SetFloat(MAT_TRANSPARENCY_BRIGHTNESS, 1.0);
  mc->SetFloat(MAT_TRANSPARENCY_REFRACTION, 1.0);
  mc->SetInt32(MAT_TRANSPARENCY_MIX_MODE, 3);
  // The test card is made here; ApplySlideMode looks for it but does not create one. If the
  // allocation fails the material is still returned, with no picture in its slot.
  if (BaseShader* pattern = BaseShader::Alloc(ID_TESTPATTERN_SHADER)) {
    mat->InsertShader(pattern);
    mc->SetLink(luminance ? MAT_LUMINANCE_SHADER : MAT_TRANSPARENCY_SHADER, pattern);
  }
  Touch(mat);
  mat->ChangeNBit(NBIT_PLUGIN_MATERIAL, NBITCONTROL::SET);
  InsertPluginMaterial(doc, mat);
  Own(mat, projector);
  // Must follow the insertion, since it checks that the material is at the head.
  NoteOwnedMaterialInserted(doc, mat);
  return mat;
}

void ForgetSlideMaterialScan() { TheScan() = LegacyScan(); }

// Compares before it writes, so a call that finds everything in place triggers no update.
// Materials of another type than Mmaterial are left alone.
void ApplySlideChannels(BaseMaterial* mat, Bool useLuminance, Float intensity) {
  if (!mat || mat->GetType() != Mmaterial || !GeIsMainThread()) return;
  BaseContainer* mc = mat->GetDataInstance();
  BaseDocument* doc = mat->GetDocument();
  Bool changed = false;
  const Int32 mine = useLuminance ? MAT_LUMINANCE_SHADER : MAT_TRANSPARENCY_SHADER;
  const Int32 other = useLuminance ? MAT_TRANSPARENCY_SHADER : MAT_LUMINANCE_SHADER;
  // A picture in the slot of the other mode moves across, unless this mode's slot is already
  // filled; the other slot is emptied either way. The shader stays in the material's list and only
  // the link changes, so turning camera mapping on carries the card from transparency to
  // luminance.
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
  // The intensity reaches the material in luminance mode only; in transparency mode the argument
  // has no effect.
  if (useLuminance) {
    if (mc->GetInt32(MAT_PREVIEW_SIZE) != 11) {
      mc->SetInt32(MAT_PREVIEW_SIZE, 11);
      changed = true;
    }
    if (std::abs(mc->GetFloat(MAT_LUMINANCE_BRIGHTNESS) - intensity) > 1e-6) {
      mc->SetFloat(MAT_LUMINANCE_BRIGHTNESS, intensity);
      changed = true;
    }
  }
  if (changed) {
    Touch(mat);
    mat->Update(true, true);
  }
}

// Picks one of three pictures: the bitmap when the slide is on and a file is set, the test card
// when it is on without a file, a flat colour when it is off. Pictures not chosen stay in the
// shader list, so a later switch finds them again with their settings.
void ApplySlideMode(BaseObject* projector, BaseMaterial* mat) {
  if (!projector || !mat || !GeIsMainThread()) return;
  const BaseContainer* bc = projector->GetDataInstance();
  const Bool luminance = UsesLuminance(projector);
  ApplySlideChannels(mat, luminance, ProjectorViewportIntensity(bc));
  const BwSwitches sw = BwReadSwitches(projector);
  BaseShader* chosen = nullptr;
  Bool changed = false;
  if (sw.slide) {
    const Filename image = bc ? bc->GetFilename(PROJ_SLIDE_FILE) : Filename();
    if (image.IsPopulated()) {
      chosen = NamedShader(mat, Xbitmap, "Slide image");
      if (!chosen) return;
      if (chosen->GetDataInstance()->GetFilename(BITMAPSHADER_FILENAME) != image) {
        chosen->GetDataInstance()->SetFilename(BITMAPSHADER_FILENAME, image);
        changed = true;
      }
    } else {
      chosen = FirstShaderOfType(mat, ID_TESTPATTERN_SHADER);
      if (!chosen) return;
    }
  } else {
    chosen = NamedShader(mat, Xcolor, "Slide colour");
    if (!chosen) return;
    BaseContainer* sc = chosen->GetDataInstance();
    const Vector flat(sw.colour[0], sw.colour[1], sw.colour[2]);
    if (sc->GetVector(COLORSHADER_COLOR) != flat || sc->GetFloat(COLORSHADER_BRIGHTNESS) != 1.0) {
      sc->SetVector(COLORSHADER_COLOR, flat);
      sc->SetFloat(COLORSHADER_BRIGHTNESS, 1.0);
      changed = true;
    }
  }
  BaseContainer* mc = mat->GetDataInstance();
  const Int32 slot = luminance ? MAT_LUMINANCE_SHADER : MAT_TRANSPARENCY_SHADER;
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

namespace {

// What the card shows besides the name: its size, ratio and element scale, and the
// brand-and-model and lens texts of a database projector.
struct CardFacts {
  Int32 width = 1920;
  Int32 height = 1080;
  Int32 ratioH = 0;
  Int32 ratioV = 0;
  Int32 factor = 1;
  std::string projectorText;
  std::string lensText;
};

// A non-zero source mode takes the size from the container and leaves both texts empty. Mode 0
// takes size and ratio from the records, and composes the texts even when no records are loaded.
CardFacts CardFactsOf(BaseObject* projector, const BaseContainer& bc) {
  CardFacts card;
  if (bc.GetInt32(PROJ_SOURCE_MODE) != 0) {
    ReadResolution(&bc, card.width, card.height);
    return card;
  }
  if (const auto records = ProjectorRecordsOf(projector); records && records->loaded) {
    card.width = std::max<Int32>(1, records->nativeWidth);
    card.height = std::max<Int32>(1, records->nativeHeight);
    card.ratioH = records->imageRatioH >= 1 ? records->imageRatioH : 0;
    card.ratioV = records->imageRatioV >= 1 ? records->imageRatioV : 0;
    // With pixel shift on, a native 1920 by 1080 gets factor 2: SyncSlideMaterialLabels then
    // writes a 3840 by 2160 card with element scale 2.
    if (records->quadPixelDrive) card.factor = bc.GetBool(PROJ_PIXEL_SHIFT) ? 2 : 1;
  }
  const ProjectorAutoName parts = ComposeProjectorAutoName(&bc);
  card.projectorText = parts.base;
  card.lensText = parts.lens;
  return card;
}

Bool Near(Float a, Float b) { return std::abs(a - b) < 1e-6; }

// Cards saved before the name was sized by its ink height keep their look: the old name
// size becomes the new height and untouched old positions take today's.
void MigrateCardLayout(BaseContainer& sc) {
  const BaseContainer& defaults = TestPatternShaderDefaults();
  // Read before anything is written, because the branch below overwrites both positions. The
  // fallbacks are the old positions, so a missing entry counts as untouched.
  const Bool oldNamePosition = Near(sc.GetFloat(TP_NAME_X, 0.08), 0.08) && Near(sc.GetFloat(TP_NAME_Y, 0.04), 0.04);
  if (sc.FindIndex(TP_OLD_NAME_SIZE) >= 0) {
    Bool setHeight = true;
    if (oldNamePosition) {
      sc.SetFloat(TP_NAME_X, defaults.GetFloat(TP_NAME_X));
      sc.SetFloat(TP_NAME_Y, defaults.GetFloat(TP_NAME_Y));
      setHeight = !Near(sc.GetFloat(TP_OLD_NAME_SIZE, 0.12), 0.12);
    }
    if (setHeight) {
      // This is the size stored in the card, so the migration has to run before
      // SyncSlideMaterialLabels writes the current one.
      const Float width = std::max<Float>(1.0, sc.GetFloat(TP_WIDTH, 1920.0));
      const Float height = std::max<Float>(1.0, sc.GetFloat(TP_HEIGHT, 1080.0));
      // Width over height turns a share of the width into a share of the height. The old 0.12 on
      // 1920 by 1080 gives 0.12 * 0.63 * 1920 / 1080 = 0.1344; results above 1 are cut to 1.
      sc.SetFloat(TP_NAME_HEIGHT, std::min(1.0, sc.GetFloat(TP_OLD_NAME_SIZE, 0.12) * 0.63 * width / height));
    }
  }
  if (Near(sc.GetFloat(TP_INFO_X, 0.96), 0.96) && Near(sc.GetFloat(TP_INFO_Y, 0.06), 0.06) &&
      Near(sc.GetFloat(TP_INFO_SIZE, 0.05), 0.05)) {
    for (Int32 id : {TP_INFO_X, TP_INFO_Y, TP_INFO_SIZE}) sc.SetFloat(id, defaults.GetFloat(id));
  }
  // The old size entry stays in the container, so without this stamp each refresh would convert it
  // again and overwrite a height edited since.
  sc.SetInt32(TP_LAYOUT_VERSION, kCardLayoutVersion);
}

// The card's texts, size and preferences; true when anything was written.
Bool SyncSlideMaterialLabels(BaseObject* projector, const BaseContainer& bc, BaseShader* pattern,
                             const CardFacts& card) {
  const BaseContainer& sc = *pattern->GetDataInstance();
  Bool changed = false;
  auto write = [&](Int32 id, const GeData& value, Bool same) {
    // A missing entry reads as zero or empty, which can equal the wanted value; it is written
    // anyway so that the card holds an explicit one.
    if (sc.FindIndex(id) >= 0 && same) return;
    pattern->SetParameter(DescID(id), value, DESCFLAGS_SET::NONE);
    changed = true;
  };
  auto text = [&](Int32 id, const String& v) { write(id, GeData(v), sc.GetString(id) == v); };
  auto integer = [&](Int32 id, Int32 v) { write(id, GeData(v), sc.GetInt32(id) == v); };
  auto real = [&](Int32 id, Float v) { write(id, GeData(v), sc.GetFloat(id) == v); };

  const String name = projector->GetName();
  const std::string nameUtf8 = AutoNameToStd(name);
  // The brand and model stay off the card when the name already shows them.
  const Bool labelInName = card.projectorText.empty() || nameUtf8.find(card.projectorText) != std::string::npos;
  text(TP_NAME_TEXT, name);
  text(TP_LABEL_TEXT, labelInName ? String() : String(card.projectorText.c_str()));
  text(TP_INFO_TEXT, String(card.lensText.c_str()));
  integer(TP_WIDTH, std::max<Int32>(1, card.width * card.factor));
  integer(TP_HEIGHT, std::max<Int32>(1, card.height * card.factor));
  integer(TP_ASPECT_WIDTH, std::max<Int32>(0, card.ratioH));
  integer(TP_ASPECT_HEIGHT, std::max<Int32>(0, card.ratioV));
  integer(TP_ELEMENT_SCALE, card.factor);
  const Vector background = ProjectorVector(bc, PROJ_COLOUR, Vector(1, 1, 1));
  write(TP_BACKGROUND_COLOR, GeData(background), sc.GetVector(TP_BACKGROUND_COLOR) == background);
  const Filename logo = ProjectorMireLogoPref();
  write(TP_IMAGE_1 + TP_RUN_CONTENT, GeData(logo), sc.GetFilename(TP_IMAGE_1 + TP_RUN_CONTENT) == logo);
  real(TP_IMAGE_1 + TP_RUN_SIZE, ProjectorMireLogoSizePref());
  real(TP_NAME_SCALE, ProjectorMireTextScalePref());
  return changed;
}

BaseMaterial* LinkedSlideMaterial(BaseObject* object) {
  if (!IsCustomProjector(object) || !GeIsMainThread()) return nullptr;
  BaseDocument* doc = object->GetDocument();
  const BaseContainer* bc = object->GetDataInstance();
  if (!doc || !bc) return nullptr;
  BaseList2D* linked = bc->GetLink(PROJ_SLIDE_MATERIAL, doc);
  return linked && linked->IsInstanceOf(Mbase) ? static_cast<BaseMaterial*>(linked) : nullptr;
}

} // namespace

void RefreshSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc) {
  BaseContainer* bc = projector ? projector->GetDataInstance() : nullptr;
  doc = DocOf(projector, doc);
  if (!bc || !doc || !GeIsMainThread()) return;
  const CardFacts card = CardFactsOf(projector, *bc);
  BaseMaterial* mat = EnsureSlideMaterialForProjector(projector, doc);
  if (!mat) return;
  if (mat->GetName() != SlideMaterialNameFor(projector)) mat->SetName(SlideMaterialNameFor(projector));
  ApplySlideMode(projector, mat);
  // The card is brought up to date even while the slot shows an image or a flat colour, so it is
  // ready when the slide goes back to it.
  BaseShader* pattern = FirstShaderOfType(mat, ID_TESTPATTERN_SHADER);
  if (!pattern || !pattern->GetDataInstance()) return;
  BaseContainer* sc = pattern->GetDataInstance();
  const Int32 version = sc->GetInt32(TP_LAYOUT_VERSION);
  if (version <= 1) MigrateCardLayout(*sc);
  Bool changed = SyncSlideMaterialLabels(projector, *bc, pattern, card);
  // Migration writes straight into the container and reports nothing; the changed version stands
  // for it, so the material is updated even if no label differed.
  changed = changed || sc->GetInt32(TP_LAYOUT_VERSION) != version;
  if (changed) {
    Touch(pattern);
    Touch(mat);
    mat->Update(true, true);
  }
}

void ProjectorSyncSlideAppearance(BaseObject* object) {
  BaseMaterial* mat = LinkedSlideMaterial(object);
  if (!mat) return;
  const BaseContainer* bc = object->GetDataInstance();
  const Bool luminance = UsesLuminance(object);
  ApplySlideChannels(mat, luminance, ProjectorViewportIntensity(bc));
  const BwSwitches sw = BwReadSwitches(object);
  const BaseContainer* mc = mat->GetDataInstance();
  // Read after ApplySlideChannels, which can move the picture between the two slots.
  BaseList2D* shown = mc ? mc->GetLink(luminance ? MAT_LUMINANCE_SHADER : MAT_TRANSPARENCY_SHADER,
                                       mat->GetDocument())
                         : nullptr;
  const Filename image = bc->GetFilename(PROJ_SLIDE_FILE);
  if (shown) {
    const BaseContainer* sc = shown->GetDataInstance();
    const Int32 type = shown->GetType();
    // The three early returns mirror the three choices in ApplySlideMode. A change to one set has
    // to be made in the other, or an outdated picture could be taken for the current one.
    if (sw.slide && !image.IsPopulated() && type == ID_TESTPATTERN_SHADER) return;
    if (sw.slide && image.IsPopulated() && type == Xbitmap && sc && sc->GetFilename(BITMAPSHADER_FILENAME) == image) return;
    if (!sw.slide && type == Xcolor && sc &&
        sc->GetVector(COLORSHADER_COLOR) == Vector(sw.colour[0], sw.colour[1], sw.colour[2]))
      return;
  }
  ApplySlideMode(object, mat);
}

void ProjectorSyncSlideName(BaseObject* object) {
  BaseMaterial* mat = LinkedSlideMaterial(object);
  if (!mat) return;
  BaseShader* pattern = FirstShaderOfType(mat, ID_TESTPATTERN_SHADER);
  const BaseContainer* sc = pattern ? pattern->GetDataInstance() : nullptr;
  if (!sc) return;
  // LinkedSlideMaterial has already required a document, so the null passed on makes the refresh
  // use the object's own.
  if (sc->GetInt32(TP_LAYOUT_VERSION) < kCardLayoutVersion || sc->GetString(TP_NAME_TEXT) != object->GetName())
    RefreshSlideMaterialForProjector(object, nullptr);
}

Float ProjectorViewportIntensity(const BaseContainer* bc) {
  return bc ? std::clamp(ProjectorFloat(bc, PROJ_SLIDE_INTENSITY, 1.0), 0.0, 1.0) : 1.0;
}

Filename ProjectorSlideImage(const BaseObject* projector) {
  const BaseContainer* bc = projector ? projector->GetDataInstance() : nullptr;
  return bc ? bc->GetFilename(PROJ_SLIDE_FILE) : Filename();
}

Vector SlidePatternBackgroundColor(const BaseObject* projector) {
  const BaseContainer* bc = projector ? projector->GetDataInstance() : nullptr;
  return bc ? ProjectorVector(bc, PROJ_COLOUR, Vector(1, 1, 1)) : Vector(1, 1, 1);
}

} // namespace cinema
