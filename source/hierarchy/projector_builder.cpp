// "Projector Builder": a scene object to design a procedural casing and its lens, see them
// built, and save them as procedural-model presets (a projector preset also gets its
// painted casing texture as a PNG beside it).
#include "hierarchy/projector_builder.h"

#include "ground/host_ptr.h"
#include "ground/memory_save.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "materials/casing_materials.h"
#include "records/procedural_casing.h"
#include "ground/command_icons.h"

#include "ProceduralModel3D.h"

#include "ReplaceFile.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace cinema {
namespace {

namespace fs = std::filesystem;


// Pairs a parameter id with its starting value, so Init can write the Float settings in one loop;
// the names and the Int32 lens type are set there one by one.
struct BuilderDefault {
  Int32 id;
  Float value;
};
// Init writes these; a container that lacks one reads the second value.
constexpr BuilderDefault kFloatDefaults[] = {
    {BUILDER_BODY_WIDTH, 80.0}, {BUILDER_BODY_HEIGHT, 40.0}, {BUILDER_BODY_DEPTH, 110.0},
    {BUILDER_LENS_OFFSET_X, 0.0}, {BUILDER_LENS_OFFSET_Y, 0.0}, {BUILDER_LENS_DIAMETER, 16.0},
    {BUILDER_LENS_L1, 15.0}, {BUILDER_LENS_L2, 20.0}, {BUILDER_LENS_L3, 15.0}, {BUILDER_LENS_ROTATION, 0.0}};

void Report(const std::string& text) { MessageDialog(String(text)); }

// Replaces the file whole: a failed save keeps the preset that was there.
bool WriteWhole(const fs::path& target, const std::string& bytes) {
  // Replace hands back a text that is empty on success, so an empty result counts as written here.
  return filereplace::Replace(target.native(), bytes).empty();
}

// The casing texture as the bytes of a PNG file; empty when it cannot be made.
std::string CasingTexturePng(const ProceduralCasing& casing, const ProceduralCasingFrame& frame) {
  std::string png;
  // Success is told by the string alone: the caller takes empty bytes as a failed texture.
  BwSaveToMemory([&](Filename& file) { return bool(SaveProceduralCasingTexture(file, casing, frame)); }, png);
  return png;
}

class ProjectorBuilder : public ObjectData {
public:
  // A failed allocation gives null instead of throwing an exception into Cinema 4D.
  static NodeData* Alloc() { return new (std::nothrow) ProjectorBuilder(); }

  Bool Init(GeListNode* node, Bool isCloneInit) override {
    auto* op = static_cast<BaseList2D*>(node);
    if (!op) return false;
    // A clone receives its values from the object it is copied from, so the defaults are written
    // for new objects only.
    if (isCloneInit) return true;
    BaseContainer* bc = op->GetDataInstance();
    if (!bc) return false;
    bc->SetString(BUILDER_PROJECTOR_NAME, String("Custom Projector"));
    bc->SetString(BUILDER_LENS_NAME, String("Custom Lens"));
    bc->SetInt32(BUILDER_LENS_TYPE, 0);
    for (const BuilderDefault& d : kFloatDefaults) bc->SetFloat(d.id, d.value);
    return true;
  }

  // Loads the registered description, then hides the lens fields the chosen type has no use for.
  // Type 0 shows only L1 of the lengths, type 1 adds L2 and the rotation, and type 2 adds L3 as
  // well.
  Bool GetDDescription(const GeListNode* node, Description* description, DESCFLAGS_DESC& flags) const override {
    const auto* op = static_cast<const BaseList2D*>(node);
    if (!op || !description || !description->LoadDescription(op->GetType())) return false;
    // LOADED tells Cinema 4D that the description has been filled in; the flags already set are
    // kept.
    flags = DESCFLAGS_DESC(Int32(flags) | Int32(DESCFLAGS_DESC::LOADED));
    if (const BaseContainer* bc = op->GetDataInstance()) {
      const Int32 type = bc->GetInt32(BUILDER_LENS_TYPE);
      auto hide = [&](Int32 id, bool hidden) {
        // The lookup gives null for an id the description does not hold, so such a field is
        // skipped.
        if (BaseContainer* e = description->GetParameterI(DescID(id))) e->SetBool(DESC_HIDE, hidden);
      };
      hide(BUILDER_LENS_L2, type == 0);
      hide(BUILDER_LENS_L3, type != 2);
      hide(BUILDER_LENS_ROTATION, type == 0);
    }
    return true;
  }

  // Handles the two Save buttons first and returns without passing them on. Every other message
  // still reaches the base class at the end, including those that made sure of the material.
  Bool Message(GeListNode* node, Int32 type, void* data) override {
    auto* op = static_cast<BaseObject*>(node);
    if (op && type == MSG_DESCRIPTION_COMMAND && data) {
      const DescID& id = static_cast<const DescriptionCommand*>(data)->_descId;
      // An id without levels has no first entry to read, so 0 is used in its place.
      const Int32 first = id.GetDepth() > 0 ? id[0].id : 0;
      if (first == BUILDER_SAVE_LENS || first == BUILDER_SAVE_PROJECTOR) {
        ProjectorBuilderSavePreset(op, first == BUILDER_SAVE_LENS);
        return true;
      }
    }
    // After an edit and on insertion the casing's material must exist; materials are made
    // on the main thread only.
    if (op && (type == MSG_DESCRIPTION_POSTSETPARAMETER || type == MSG_DOCUMENT_INSERTED) && GeIsMainThread()) {
      BaseDocument* doc = type == MSG_DOCUMENT_INSERTED && data ? static_cast<BaseDocument*>(data) : op->GetDocument();
      if (const BaseContainer* bc = op->GetDataInstance(); doc && bc) {
        const ProceduralCasing casing = ReadProjectorBuilderCasing(*bc);
        EnsureProceduralCasingMaterial(doc, casing, ResolveProceduralCasingFrame(casing));
      }
    }
    return ObjectData::Message(node, type, data);
  }

  // Hands back the cached tree while neither the cache nor the object's data has changed.
  // Otherwise it builds a null with the body and the lens below it, and Cinema 4D takes ownership
  // of the returned tree.
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override {
    const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
    if (!bc) return nullptr;
    if (!op->CheckCache(hh) && !op->IsDirty(DIRTYFLAGS::DATA)) return op->GetCache(hh);
    const ProceduralCasing casing = ReadProjectorBuilderCasing(*bc);
    // Body and lens are both built with the one origin derived from this frame, which keeps them
    // aligned. An exit point of (0, 5, 60) gives an origin of (0, -5, -60), which brings that
    // point to zero.
    const ProceduralCasingFrame frame = ResolveProceduralCasingFrame(casing);
    // The beam leaves the lens at the builder's own origin.
    const Vector origin(-frame.exitPoint[0], -frame.exitPoint[1], -frame.exitPoint[2]);
    BaseObject* root = BaseObject::Alloc(Onull);
    if (!root) return nullptr;
    root->SetName(bc->GetString(BUILDER_PROJECTOR_NAME));
    root->GetDataInstance()->SetInt32(NULLOBJECT_DISPLAY, NULLOBJECT_DISPLAY_NONE);
    if (BaseObject* mesh = AllocProceduralCasingMesh(casing, origin)) {
      // Only the detailed mesh carries the UVs the painted casing needs.
      mesh->SetName(String("Body"));
      mesh->InsertUnder(root);
      // Cinema 4D may run this method outside the main thread, which is why the material is
      // created in Message and not here.
      DressProceduralCasing(mesh, op->GetDocument(), casing, frame);
    } else if (BaseObject* cube = AllocProceduralBody(casing, origin)) {
      cube->SetName(String("Body"));
      cube->InsertUnder(root);
    }
    if (BaseObject* lens = AllocProceduralLens(casing, frame, origin)) {
      lens->SetName(bc->GetString(BUILDER_LENS_NAME));
      // Goes in after the body, so the lens is the last child; it is added even when no body could
      // be made.
      lens->InsertUnderLast(root);
    }
    return root;
  }
};

} // namespace

// The single place where the settings become a casing. The viewport, the material name and the
// saved preset all go through it, so they work from the same numbers.
ProceduralCasing ReadProjectorBuilderCasing(const BaseContainer& bc) {
  ProceduralCasing c;
  c.width = bc.GetFloat(BUILDER_BODY_WIDTH, 80.0);
  c.height = bc.GetFloat(BUILDER_BODY_HEIGHT, 40.0);
  c.depth = bc.GetFloat(BUILDER_BODY_DEPTH, 110.0);
  c.lensOffsetX = bc.GetFloat(BUILDER_LENS_OFFSET_X, 0.0);
  c.lensOffsetY = bc.GetFloat(BUILDER_LENS_OFFSET_Y, 0.0);
  c.lensType = bc.GetInt32(BUILDER_LENS_TYPE, 0);
  c.lensDiameter = bc.GetFloat(BUILDER_LENS_DIAMETER, 10.0);
  c.lensL1 = bc.GetFloat(BUILDER_LENS_L1, 5.0);
  c.lensL2 = bc.GetFloat(BUILDER_LENS_L2, 20.0);
  c.lensL3 = bc.GetFloat(BUILDER_LENS_L3, 15.0);
  // The container holds radians and the casing wants degrees: 1.5708 becomes about 90.
  c.lensRotationDeg = bc.GetFloat(BUILDER_LENS_ROTATION, 0.0) * 180.0 / 3.14159265358979323846;
  // Must come last, once every field is filled, so that callers see only the values it leaves.
  SanitizeProceduralCasing(c);
  return c;
}

Bool ProjectorBuilderCasingMaterialName(const BaseObject* op, maxon::String& out) {
  // Null or an object of another type ends in false, with out left untouched.
  const BaseContainer* bc = op && op->GetType() == ID_PROJECTOR_BUILDER ? op->GetDataInstance() : nullptr;
  if (!bc) return false;
  const ProceduralCasing casing = ReadProjectorBuilderCasing(*bc);
  out = ProceduralCasingMaterialName(casing, ResolveProceduralCasingFrame(casing));
  return true;
}

// Turns a preset name into a file name without extension: " Hall 1/2. " becomes "Hall 1_2". A name
// made only of dots and spaces comes out empty, which the caller must check.
std::string PresetFileStem(const std::string& name) {
  std::string stem;
  for (char ch : name) {
    // Bytes of UTF-8 letters are 128 and above. As a signed char they would be negative, pass the
    // test below 32 and turn into underscores.
    const auto b = static_cast<unsigned char>(ch);
    const bool bad = b < 32 || std::string_view("<>:\"/\\|?*").find(ch) != std::string_view::npos;
    stem += bad ? '_' : ch;
  }
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
  const size_t first = stem.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : stem.substr(first);
}

// Checks folder and name before anything is written, and each failure reports and returns. The
// JSON goes first, then the projector's PNG; the result field is set only after all of it
// succeeded.
void ProjectorBuilderSavePreset(BaseObject* op, bool lens) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  const std::string kind = lens ? "lens" : "projector";
  const std::string label = lens ? "Lens Name" : "Projector Name";
  const Int32 resultId = lens ? BUILDER_LENS_RESULT : BUILDER_PROJECTOR_RESULT;
  const std::string folder = bc->GetFilename(BUILDER_SAVE_FOLDER).GetString().GetUtf8();
  if (folder.empty()) {
    Report("The " + kind + " preset was not saved: no save folder is set.\n\n"
           "Choose a folder in \"Save Folder\" at the top of the Projector Builder, then press Save again.");
    return;
  }
  std::error_code ec;
  // With the error code overload a path that cannot be queried counts as missing instead of
  // throwing.
  if (!fs::is_directory(fs::path(folder), ec)) {
    Report("The " + kind + " preset was not saved: the save folder does not exist.\n\n" + folder +
           "\n\nCreate it, or choose another folder in \"Save Folder\".");
    return;
  }
  const std::string name = bc->GetString(lens ? BUILDER_LENS_NAME : BUILDER_PROJECTOR_NAME).GetUtf8();
  const std::string stem = PresetFileStem(name);
  if (stem.empty()) {
    Report("The " + kind + " preset was not saved: \"" + label + "\" is empty.\n\n"
           "The file is named after it. Fill it in, then press Save again.");
    return;
  }
  const ProceduralCasing casing = ReadProjectorBuilderCasing(*bc);
  const ProceduralCasingFrame frame = ResolveProceduralCasingFrame(casing);
  kestrune::ProceduralModel3D model;
  model.name = name;
  if (lens) {
    model.kind = kestrune::ProceduralModelKind::Lens;
    model.type = kestrune::ProceduralLensType(casing.lensType);
    // Lengths are stored at a hundredth of the scene value, 16 becoming 0.16, while the rotation
    // stays in degrees.
    model.diameter = casing.lensDiameter * 0.01;
    model.l1 = casing.lensL1 * 0.01;
    model.l2 = casing.lensL2 * 0.01;
    model.l3 = casing.lensL3 * 0.01;
    model.rotationDeg = casing.lensRotationDeg;
  } else {
    model.kind = kestrune::ProceduralModelKind::Projector;
    model.width = casing.width * 0.01;
    model.height = casing.height * 0.01;
    model.depth = casing.depth * 0.01;
    // The offsets come from the resolved frame, not from the numbers typed into the builder.
    model.offsetX = frame.lensCenterX * 0.01;
    model.offsetY = frame.lensCenterY * 0.01;
  }
  const fs::path json = fs::path(folder) / (stem + ".json");
  const std::string text = kestrune::SerializeProceduralModel3D(model);
  if (!WriteWhole(json, text)) {
    Report("The " + kind + " preset was not saved: the file could not be written.\n\n" + json.string() +
           "\n\nCheck that you are allowed to write in this folder and that the file is not open elsewhere.");
    return;
  }
  std::string result = "Saved " + json.string();
  if (!lens) {
    const fs::path png = fs::path(folder) / (stem + ".png");
    const std::string bytes = CasingTexturePng(casing, frame);
    // By now the JSON is on disk and stays there, so this message says that only the texture is
    // lacking.
    if (bytes.empty() || !WriteWhole(png, bytes)) {
      Report("The projector preset was saved, but its texture could not be written.\n\n" + png.string() +
             "\n\nCheck that you are allowed to write in this folder and that the file is not open elsewhere.");
      return;
    }
    result += " and " + stem + ".png";
  }
  bc->SetString(resultId, String(result));
  StatusSetText(String(result));
  // Marks the description as changed so the new result text shows up; EventAdd then has Cinema 4D
  // refresh.
  op->SetDirty(DIRTYFLAGS::DESCRIPTION);
  EventAdd();
}

Bool RegisterProjectorBuilder() {
  // The icon is owned here and stays alive until the registration call has returned.
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::GENERATOR));
  return RegisterObjectPlugin(ID_PROJECTOR_BUILDER, String("Projector Builder"), OBJECT_GENERATOR,
                              ProjectorBuilder::Alloc, String("oprojectorbuilder"), icon.get(), 0);
}

} // namespace cinema
