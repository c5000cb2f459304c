// A database projector's identity and the name it gives itself: brand and model, then a dash
// and the lens, keeping what the user wrote around them. Naming and the protection tag run
// on the main thread; composing and the identity only read the shared database (any thread).
#pragma once

#include <cinema/cinema.h>

#include <string>

namespace kestrune {
class ProjectorDatabase;
}

namespace cinema {

// UTF-8 texts, empty when not available.
struct ProjectorAutoName {
  std::string base;   // brand and model
  std::string model;  // model alone
  std::string lens;
  // base, the separator and lens; base alone without a lens.
  std::string Full() const;
};

struct ProjectorDbIdentity {
  std::string model;
  std::string lens;
};

// Space, en dash, space; splitting also accepts space, hyphen-minus, space.
inline constexpr const char* kAutoNameSeparator = " \xE2\x80\x93 ";
inline constexpr const char* kAutoNameSeparatorAscii = " - ";

// The parts for the container's model 1002 and lens 1003 from the shared database.
ProjectorAutoName ComposeProjectorAutoName(const BaseContainer* bc);
// The same from the given database (null: no database).
ProjectorAutoName ComposeProjectorAutoName(const BaseContainer* bc, const kestrune::ProjectorDatabase* db);
// base and lens of a full name; model stays empty.
ProjectorAutoName SplitProjectorAutoName(const std::string& name);
// Replaces every occurrence of from, left to right, never searching inserted text again.
void SubstituteAll(std::string& text, const std::string& from, const std::string& to);
std::string AutoNameToStd(const maxon::String& s);

// Names or renames a database projector after its model and lens; with onlyIfAutoNamed,
// only one that automatic naming named before. Does nothing off the main thread.
void ApplyProjectorAutoName(BaseObject* op, bool onlyIfAutoNamed);
// Empty for a custom projector.
ProjectorDbIdentity ProjectorGetDbIdentity(const BaseObject* op);

void EnsureProjectorProtectionTag(BaseObject* op);
// Clears the rotation protection (1002) of the object's first Protection tag.
void SetProjectorRotationLock(BaseObject* op);

} // namespace cinema
