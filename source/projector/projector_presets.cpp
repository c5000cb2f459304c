// Custom projector presets: the custom fields of a projector saved to and loaded from a
// preset document, and the counter of display switches.
#include "projector/projector_generator.h"

#include "ground/host_ptr.h"
#include "records/projector_autoname.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "settings/projector_values.h"
#include "shader/testpattern_shader.h"

#include "ReplaceFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace cinema {
namespace {

// 4 MiB (4 * 1024 * 1024). A file of exactly this size is still read; one byte more is refused
// before memory is set aside for it.
constexpr Int64 kMaxPresetBytes = 4194304;

// Width, height and depth in centimetres, used axis by axis where the container has no size above
// 0.
const Vector kDefaultBody(80.0, 40.0, 110.0);

// Finds the first test pattern shader among the top-level shaders of the linked slide material;
// shaders nested below another shader are not searched. Null when the object has no document, as
// the link is resolved in it, or when the link is empty or not a material.
const BaseShader* SlideTestPattern(const BaseObject* object) {
  const BaseDocument* doc = object->GetDocument();
  const BaseContainer* bc = object->GetDataInstance();
  if (!doc || !bc) return nullptr;
  const auto* material = dynamic_cast<const BaseMaterial*>(bc->GetLink(PROJ_SLIDE_MATERIAL, doc));
  if (!material) return nullptr;
  for (const BaseShader* sh = material->GetFirstShader(); sh; sh = sh->GetNext())
    if (sh->GetType() == ID_TESTPATTERN_SHADER) return sh;
  return nullptr;
}

// An unset variable and an empty one both come back as an empty string, which PickPresetFile takes
// as no override.
std::string PresetFileOverride() {
  const char* value = std::getenv("BW_PRESET_FILE");
  return value ? std::string(value) : std::string();
}

String Joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& p : parts) text += p;
  return String(text);
}

// Replaces the file whole, so that a failed write never costs the user the file that was
// there.
bool WriteWhole(const Filename& target, const std::string& bytes) {
  // An empty path counts as a failure without touching the disk. Replace answers with a text that
  // is empty on success, hence the test with empty().
  const std::string path = target.GetString().GetUtf8();
  return !path.empty() && filereplace::Replace(path, bytes).empty();
}

} // namespace

// Each axis falls back on its own: a stored width of 0 with a height of 50 and a depth of 60 gives
// 80, 50, 60.
Vector CustomBodySize(const BaseContainer& bc) {
  const Float w = ProjectorFloat(bc, PROJ_BODY_WIDTH), h = ProjectorFloat(bc, PROJ_BODY_HEIGHT),
              d = ProjectorFloat(bc, PROJ_BODY_DEPTH);
  return Vector(w > 0.0 ? w : kDefaultBody.x, h > 0.0 ? h : kDefaultBody.y, d > 0.0 ? d : kDefaultBody.z);
}

// With the default body of 80, 40, 110 the frame becomes 96, 48, 132. The fitted mark is set last,
// once the new frame sizes are in the container.
void FitCustomFrameToBody(BaseContainer& bc, const Vector& body) {
  bc.SetFloat(PROJ_FRAME_WIDTH, 1.2 * body.x);
  bc.SetFloat(PROJ_FRAME_HEIGHT, 1.2 * body.y);
  bc.SetFloat(PROJ_FRAME_DEPTH, 1.2 * body.z);
  MarkCustomFrameFitted(&bc);
}

// The total is a literal: seven switches in the first loop, the slide switch, and eight pattern
// layers. Adding an id to either list means raising it too. A null object, or one without a
// container, still reports 0 of 16.
void CountDisplayToggles(const BaseObject* object, int& on, int& total) {
  on = 0;
  total = 16;
  const BaseContainer* bc = object ? object->GetDataInstance() : nullptr;
  if (!bc) return;
  for (Int32 id : {PROJ_SHOW_BEAM, PROJ_SHOW_IMAGE_PLANE, PROJ_IMAGE_CIRCLE, PROJ_SHOW_THROW_RANGE,
                   PROJ_SHOW_HANDLE_ICONS, PROJ_SHOW_BANKING_RING, PROJ_OVERLAY_DECORATION})
    on += bc->GetBool(id) ? 1 : 0;
  // Counted apart from the loop because its default is on: a container that has never stored it
  // counts as 1.
  on += bc->GetBool(PROJ_SHOW_SLIDE, true) ? 1 : 0;
  const BaseShader* shader = SlideTestPattern(object);
  const BaseContainer* layers = shader ? shader->GetDataInstance() : nullptr;
  // Without a slide shader the layers are counted from the shader's defaults, so the total of 16
  // still holds.
  if (!layers) layers = &TestPatternShaderDefaults();
  for (Int32 id : {TP_SHOW_BORDER, TP_SHOW_CROSS, TP_SHOW_GRID, TP_SHOW_DIAGONALS, TP_SHOW_RINGS, TP_SHOW_MID_MARKS,
                   TP_SHOW_EDGE_TICKS, TP_SHOW_CORNER_MARKS})
    on += layers->GetBool(id) ? 1 : 0;
}

// A path from the environment wins over both dialogs; it is taken as it stands, with neither the
// suggested name nor the extension applied. Answers false when the user cancels, and the callers
// then stop without a message.
bool ProjectorGenerator::PickPresetFile(Filename& file, bool save, const maxon::String& defaultName) {
  const std::string forced = PresetFileOverride();
  if (!forced.empty()) {
    file = Filename(String(forced));
    return true;
  }
  if (save) {
    if (defaultName.IsPopulated()) file.SetFile(Filename(String(defaultName.GetUtf8() + ".json")));
    return file.FileSelect(FILESELECTTYPE::ANYTHING, FILESELECT::SAVE, String("Save Custom Projector Preset"),
                           String("json"));
  }
  return file.FileSelect(FILESELECTTYPE::ANYTHING, FILESELECT::LOAD, String("Load Custom Projector Preset"));
}

// Reads the container into the preset's units: lengths go from centimetres to metres (a body width
// of 80 becomes 0.8), ratios, lumens and degrees keep their scale. Unusable values are replaced on
// the way. Without a container only the name is filled and the rest keeps the preset's own
// defaults. ApplyCustomPreset is the way back, so a change of scale has to be made in both.
kestrune::CustomProjectorPreset ProjectorGenerator::CustomPresetOf(const BaseContainer* bc, const maxon::String& name) {
  kestrune::CustomProjectorPreset p;
  p.name = AutoNameToStd(name);
  if (!bc) return p;
  const Vector body = CustomBodySize(*bc) * 0.01;
  p.body.width = body.x;
  p.body.height = body.y;
  p.body.depth = body.z;
  p.lensMount.offsetX = ProjectorFloat(bc, PROJ_LENS_OFFSET_X) * 0.01;
  p.lensMount.offsetY = ProjectorFloat(bc, PROJ_LENS_OFFSET_Y) * 0.01;
  const Int32 type = bc->GetInt32(PROJ_LENS_TYPE);
  // Only 1 and 2 are cast; another stored number becomes Straight, so the enum never holds a value
  // outside these cases.
  p.lens.type = type == 1 || type == 2 ? kestrune::ProceduralLensType(type) : kestrune::ProceduralLensType::Straight;
  const Float diameter = ProjectorFloat(bc, PROJ_LENS_DIAMETER);
  // The fallback is already in metres: 0.16 stands for 16 cm.
  p.lens.diameter = diameter > 0.0 ? diameter * 0.01 : 0.16;
  p.lens.l1 = std::max(ProjectorFloat(bc, PROJ_LENS_L1), 0.0) * 0.01;
  p.lens.l2 = std::max(ProjectorFloat(bc, PROJ_LENS_L2), 0.0) * 0.01;
  p.lens.l3 = std::max(ProjectorFloat(bc, PROJ_LENS_L3), 0.0) * 0.01;
  p.lens.rotationDeg = ProjectorFloat(bc, PROJ_LENS_ROTATION);
  ReadResolution(bc, p.matrix.width, p.matrix.height);
  p.lumens = std::max(ProjectorFloat(bc, PROJ_LUMENS), 0.0);
  // The preset holds half of the travel that ShiftTravelFromStored gives, and ApplyCustomPreset
  // doubles it again: 0.5 in the preset is stored as 1.0.
  p.shift.up = ShiftTravelFromStored(ProjectorFloat(bc, PROJ_SHIFT_UP_MAX)) * 0.5;
  p.shift.down = ShiftTravelFromStored(ProjectorFloat(bc, PROJ_SHIFT_DOWN_MAX)) * 0.5;
  p.shift.left = ShiftTravelFromStored(ProjectorFloat(bc, PROJ_SHIFT_LEFT_MAX)) * 0.5;
  p.shift.right = ShiftTravelFromStored(ProjectorFloat(bc, PROJ_SHIFT_RIGHT_MAX)) * 0.5;
  const Float trMin = ProjectorFloat(bc, PROJ_TR_MIN);
  p.throwRatio.min = trMin > 0.0 ? trMin : 0.8;
  // The maximum is lifted to the settled minimum, so the range cannot be reversed. With nothing
  // stored above 0 both ends become 0.8.
  p.throwRatio.max = std::max(ProjectorFloat(bc, PROJ_TR_MAX), p.throwRatio.min);
  const Int32 choice = bc->GetInt32(PROJ_FRAME_CHOICE);
  // Choice 0 still counts as a custom frame when the separate flag is set; with a choice other
  // than 0 the flag is ignored.
  p.frame.enabled = choice == 1 || (choice == 0 && bc->GetBool(PROJ_CUSTOM_FRAME));
  // A frame size the container lacks is 1.2 times the body.
  const Float fw = ProjectorFloat(bc, PROJ_FRAME_WIDTH), fh = ProjectorFloat(bc, PROJ_FRAME_HEIGHT),
              fd = ProjectorFloat(bc, PROJ_FRAME_DEPTH);
  // The body is already in metres here, so 120 times it gives centimetres: 0.8 becomes 96, and the
  // closing 0.01 makes that 0.96 m, the same 1.2 times the body.
  p.frame.width = (fw > 0.0 ? fw : 120.0 * body.x) * 0.01;
  p.frame.height = (fh > 0.0 ? fh : 120.0 * body.y) * 0.01;
  p.frame.depth = (fd > 0.0 ? fd : 120.0 * body.z) * 0.01;
  const Float bar = ProjectorFloat(bc, PROJ_FRAME_BAR);
  p.frame.tubeDiameter = bar > 0.0 ? bar * 0.01 : 0.03;
  return p;
}

namespace {

// Writes a preset's fields into a projector container (source, name and the rest stay).
void ApplyCustomPreset(BaseContainer& bc, const kestrune::CustomProjectorPreset& p) {
  bc.SetFloat(PROJ_BODY_WIDTH, p.body.width * 100.0);
  bc.SetFloat(PROJ_BODY_HEIGHT, p.body.height * 100.0);
  bc.SetFloat(PROJ_BODY_DEPTH, p.body.depth * 100.0);
  bc.SetFloat(PROJ_LENS_OFFSET_X, p.lensMount.offsetX * 100.0);
  bc.SetFloat(PROJ_LENS_OFFSET_Y, p.lensMount.offsetY * 100.0);
  const Int32 type = Int32(p.lens.type);
  // The same rule as on saving: a type other than 1 or 2 is stored as 0.
  bc.SetInt32(PROJ_LENS_TYPE, type == 1 || type == 2 ? type : 0);
  bc.SetFloat(PROJ_LENS_DIAMETER, p.lens.diameter * 100.0);
  bc.SetFloat(PROJ_LENS_L1, p.lens.l1 * 100.0);
  bc.SetFloat(PROJ_LENS_L2, p.lens.l2 * 100.0);
  bc.SetFloat(PROJ_LENS_L3, p.lens.l3 * 100.0);
  bc.SetFloat(PROJ_LENS_ROTATION, p.lens.rotationDeg);
  // HoldResolution changes its arguments in place, and the preset is const, so it works on copies.
  Int32 width = p.matrix.width, height = p.matrix.height;
  HoldResolution(width, height);
  bc.SetInt32(PROJ_RES_X, width);
  bc.SetInt32(PROJ_RES_Y, height);
  bc.SetFloat(PROJ_LUMENS, p.lumens);
  bc.SetFloat(PROJ_SHIFT_UP_MAX, p.shift.up * 2.0);
  bc.SetFloat(PROJ_SHIFT_DOWN_MAX, p.shift.down * 2.0);
  bc.SetFloat(PROJ_SHIFT_LEFT_MAX, p.shift.left * 2.0);
  bc.SetFloat(PROJ_SHIFT_RIGHT_MAX, p.shift.right * 2.0);
  bc.SetFloat(PROJ_TR_MIN, p.throwRatio.min);
  bc.SetFloat(PROJ_TR_MAX, p.throwRatio.max);
  bc.SetInt32(PROJ_FRAME_CHOICE, p.frame.enabled ? 1 : 0);
  // The flag has to be cleared as well: with choice 0 and the flag still true, CustomPresetOf and
  // ReadFrameChoice would see a custom frame although the preset has none.
  bc.SetBool(PROJ_CUSTOM_FRAME, false);
  bc.SetFloat(PROJ_FRAME_WIDTH, p.frame.width * 100.0);
  bc.SetFloat(PROJ_FRAME_HEIGHT, p.frame.height * 100.0);
  bc.SetFloat(PROJ_FRAME_DEPTH, p.frame.depth * 100.0);
  bc.SetFloat(PROJ_FRAME_BAR, p.frame.tubeDiameter * 100.0);
  // Comes last, when the body and frame sizes of the preset are both in the container.
  MarkCustomFrameFitted(&bc);
}

} // namespace

// The object's name serves both as the suggested file name and as the name inside the preset. A
// write that succeeds only sets the status line; one that fails opens a dialog with the path.
void ProjectorGenerator::SaveCustomPreset(BaseObject* object) {
  if (!object || !object->GetDataInstance()) return;
  Filename file;
  if (!PickPresetFile(file, true, object->GetName())) return;
  const std::string text =
      kestrune::SerializeCustomProjectorPreset(CustomPresetOf(object->GetDataInstance(), object->GetName()));
  const std::string path = file.GetString().GetUtf8();
  if (WriteWhole(file, text)) {
    StatusSetText(Joined({"Saved ", path}));
    return;
  }
  MessageDialog(Joined({"The preset was not saved: the file could not be written.\n\n", path,
                        "\n\nCheck that you are allowed to write in this folder and that the file is not open elsewhere."}));
}

// Picks, reads and parses completely before the undo step opens, so a failure at one of these
// stages leaves the projector and the undo list as they were.
void ProjectorGenerator::LoadCustomPreset(BaseObject* object) {
  BaseContainer* bc = object ? object->GetDataInstance() : nullptr;
  if (!bc) return;
  Filename file;
  if (!PickPresetFile(file, false, maxon::String())) return;
  const std::string path = file.GetString().GetUtf8();

  std::string text;
  {
    HostPtr<BaseFile> f(BaseFile::Alloc());
    const bool open = f && f->Open(file, FILEOPEN::READ, FILEDIALOG::NONE);
    // The length is asked only of an open file. An empty file is refused together with an
    // unreadable or oversized one, and the limit is tested before the buffer is sized from it.
    const Int length = open ? f->GetLength() : 0;
    if (!open || length <= 0 || length > kMaxPresetBytes) {
      f.reset();  // closed before the dialog waits
      MessageDialog(Joined({"The preset was not loaded: the file could not be read, or is not a preset.\n\n", path}));
      return;
    }
    text.resize(size_t(length));
    const Int got = f->ReadBytes(text.data(), length);
    f.reset();
    // A short read is refused here, so a cut-off text never reaches the parser.
    if (got != length) {
      MessageDialog(Joined({"The preset was not loaded: the file could not be read.\n\n", path}));
      return;
    }
  }

  kestrune::CustomProjectorPreset preset;
  std::string error;
  if (!kestrune::ParseCustomProjectorPreset(text, preset, &error)) {
    MessageDialog(Joined({"The preset was not loaded: ", error, ".\n\n", path, "\n\nThe projector was left as it was."}));
    return;
  }

  BaseDocument* doc = object->GetDocument();
  // The undo entry has to be added before the container changes, since it records the object's
  // state at that moment. An object outside a document is still loaded, just without undo.
  if (doc) {
    doc->StartUndo();
    doc->AddUndo(UNDOTYPE::CHANGE, object);
  }
  ApplyCustomPreset(*bc, preset);
  if (doc) doc->EndUndo();
  // The casing is stamped and its settling scheduled only after the new sizes are stored; the
  // change message follows, so its receivers find the whole preset in place.
  if (auto* self = object->GetNodeData<ProjectorGenerator>()) {
    self->StampCasingEdit();
    self->ScheduleCasingSettle(object);
  }
  object->Message(MSG_PROJECTOR_CHANGED);
  StatusSetText(Joined({"Loaded ", path}));
}

} // namespace cinema
