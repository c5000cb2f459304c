/*
 * Builds a projector's name from its catalogue records and applies it without losing what the user
 * typed. ApplyProjectorAutoName composes the new name, compares the object's name with the last
 * automatic one stored in the container, and either replaces it whole or swaps only the automatic
 * parts. The stored name and the key of model and lens ids are the memory between calls. The file
 * also gives the model and lens texts on their own and manages the Protection tag.
 */
#include "records/projector_autoname.h"

#include "settings/projector_params.h"
#include "database/shared_projector_database.h"

#include "ProjectorDatabase.h"

#include <cstring>

namespace cinema {
namespace {

enum : Int32 { PROTECTION_POSITION = 1000, PROTECTION_SCALE = 1001, PROTECTION_ROTATION = 1002 };
constexpr Int32 OHIDE_BIT = 63;

// Both ids in one key: model in the high half, lens as unsigned 32 bits in the low half.
Int64 NamingKey(Int32 model, Int32 lens) {
  // Going through UInt32 stops a negative lens from spilling into the model half: model 5 with
  // lens -1 gives 0x00000005FFFFFFFF.
  return Int64((UInt64(UInt32(model)) << 32) | UInt64(UInt32(lens)));
}

const std::string& FirstNonEmpty(const std::string& a, const std::string& b) { return a.empty() ? b : a; }

} // namespace

std::string ProjectorAutoName::Full() const { return lens.empty() ? base : base + kAutoNameSeparator + lens; }

// An empty base means there is nothing to name: no container, no database, or a model id that is
// not positive or not found. A lens id without a record simply leaves the lens text empty.
ProjectorAutoName ComposeProjectorAutoName(const BaseContainer* bc, const kestrune::ProjectorDatabase* db) {
  ProjectorAutoName parts;
  if (!bc || !db) return parts;
  const Int32 modelId = bc->GetInt32(PROJ_MODEL_ID);
  if (modelId <= 0) return parts;
  const kestrune::ProjectorRecord* projector = db->GetProjectorById(modelId);
  if (!projector) return parts;
  const kestrune::BrandRecord* brand = db->GetBrandById(projector->IdBrand);
  const std::string brandText = brand ? brand->Label : std::string();
  parts.model = FirstNonEmpty(projector->Label, projector->Ref);
  if (parts.model.empty()) parts.model = "Projector";
  const Int32 lensId = bc->GetInt32(PROJ_LENS_ID);
  if (lensId > 0) {
    if (const kestrune::LensRecord* lens = db->GetLensById(lensId)) {
      parts.lens = FirstNonEmpty(lens->Label, lens->Ref);
      if (parts.lens.empty()) parts.lens = "Lens";
    }
  }
  parts.base = brandText.empty() ? parts.model : brandText + " " + parts.model;
  return parts;
}

ProjectorAutoName ComposeProjectorAutoName(const BaseContainer* bc) {
  if (!bc) return {};
  // Held for as long as the records are read, so a reload cannot free them.
  const auto db = GetSharedProjectorDatabase();
  return ComposeProjectorAutoName(bc, db.get());
}

ProjectorAutoName SplitProjectorAutoName(const std::string& name) {
  ProjectorAutoName parts;
  // Searches from the right, so a separator inside the model text stays in base: "A – B – C" gives
  // "A – B" and "C". The hyphen form is tried only when no en dash separator is present.
  size_t at = name.rfind(kAutoNameSeparator);
  size_t length = std::strlen(kAutoNameSeparator);
  if (at == std::string::npos) {
    at = name.rfind(kAutoNameSeparatorAscii);
    length = std::strlen(kAutoNameSeparatorAscii);
  }
  if (at == std::string::npos) {
    parts.base = name;
    return parts;
  }
  parts.base = name.substr(0, at);
  parts.lens = name.substr(at + length);
  return parts;
}

void SubstituteAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty from would match at every position and the loop would never end.
  if (from.empty() || from.size() > text.size()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string AutoNameToStd(const maxon::String& s) { return s.GetUtf8(); }

void ApplyProjectorAutoName(BaseObject* op, bool onlyIfAutoNamed) {
  // Renaming races the managers that read names: main thread only.
  if (!op || !GeIsMainThread()) return;
  BaseContainer* bc = op->GetDataInstance();
  if (!bc || bc->GetInt32(PROJ_SOURCE_MODE) != 0) return;
  const std::string last = AutoNameToStd(bc->GetString(PROJ_AUTO_NAME));
  if (onlyIfAutoNamed && last.empty()) return;
  const Int64 key = NamingKey(bc->GetInt32(PROJ_MODEL_ID), bc->GetInt32(PROJ_LENS_ID));
  // Same model and lens as last time: the user's edits stay and the database is not read.
  if (!last.empty() && bc->GetInt64(PROJ_AUTO_NAME_KEY) == key) return;
  const ProjectorAutoName parts = ComposeProjectorAutoName(bc);
  if (parts.base.empty()) return;

  const std::string current = AutoNameToStd(op->GetName());
  const std::string automatic = parts.Full();
  std::string name = automatic;
  std::string remembered = automatic;
  if (!last.empty() && current != last) {
    // The user changed the name: edit only the automatic parts inside it.
    name = current;
    // Example: the last name was "A X – L1", the user wrote "My A X – L1 left", and the new parts
    // are "A Y" and "L2"; the result is "My A Y – L2 left".
    const ProjectorAutoName old = SplitProjectorAutoName(last);
    if (!parts.lens.empty() && parts.lens != old.lens) SubstituteAll(name, old.lens, parts.lens);
    // When a lens appears where the last name had none, the base is not replaced and the edited
    // name stays as written.
    if (!(old.lens.empty() && !parts.lens.empty()) && old.base != parts.base)
      SubstituteAll(name, old.base, parts.base);
    // The edited name still carries the old lens text. Keeping the last name lets a later lens
    // choice find that text and replace it.
    if (parts.lens.empty() && !old.lens.empty()) remembered = last;
  }
  if (name != current) op->SetName(String(name.c_str()));
  bc->SetString(PROJ_AUTO_NAME, String(remembered.c_str()));
  // Stored together with the name, so the next call with the same ids stops at the key test.
  bc->SetInt64(PROJ_AUTO_NAME_KEY, key);
}

ProjectorDbIdentity ProjectorGetDbIdentity(const BaseObject* op) {
  if (!op) return {};
  const BaseContainer* bc = op->GetDataInstance();
  if (!bc || bc->GetInt32(PROJ_SOURCE_MODE) != 0) return {};
  ProjectorAutoName parts = ComposeProjectorAutoName(bc);
  return {std::move(parts.model), std::move(parts.lens)};
}

void SetProjectorRotationLock(BaseObject* op) {
  if (!op) return;
  BaseTag* tag = op->GetTag(Tprotection);
  if (!tag) return;
  GeData value;
  tag->GetParameter(DescID(PROTECTION_ROTATION), value, DESCFLAGS_GET::NONE);
  // Written only when it is set, so an unlocked tag is not touched.
  if (value.GetInt32() != 0)
    tag->SetParameter(DescID(PROTECTION_ROTATION), GeData(Int32(0)), DESCFLAGS_SET::NONE);
}

void EnsureProjectorProtectionTag(BaseObject* op) {
  if (!op) return;
  // An existing tag has only its rotation cleared; its position and scale settings are kept.
  if (op->GetTag(Tprotection)) {
    SetProjectorRotationLock(op);
    return;
  }
  BaseTag* tag = op->MakeTag(Tprotection);
  if (!tag) return;
  tag->SetParameter(DescID(PROTECTION_POSITION), GeData(Int32(0)), DESCFLAGS_SET::NONE);
  tag->SetParameter(DescID(PROTECTION_ROTATION), GeData(Int32(0)), DESCFLAGS_SET::NONE);
  tag->SetParameter(DescID(PROTECTION_SCALE), GeData(Int32(1)), DESCFLAGS_SET::NONE);
  // Hides the tag in the object manager.
  tag->ChangeNBit(OHIDE_BIT, NBITCONTROL::SET);
}

} // namespace cinema
