#pragma once

// A projector body or a lens described by a few dimensions instead of a
// mesh, and its JSON document "tarsel.procedural3d". Lengths are metres.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr const char* kProceduralModel3DFormatTag = "tarsel.procedural3d";

enum class ProceduralLensType : std::int32_t {
  Straight = 0,
  Bent90 = 1,
  Bent180 = 2,
};

enum class ProceduralModelKind : std::int32_t {
  Projector = 0,
  Lens = 1,
};

// A projector document carries the body and the lens mount, a lens document
// the lens; the fields a document does not carry keep these defaults.
struct ProceduralModel3D {
  ProceduralModelKind kind = ProceduralModelKind::Projector;
  std::string name;
  // Body.
  double width = 0.8;
  double height = 0.4;
  double depth = 1.1;
  // Lens mount on the body's front, signed.
  double offsetX = 0.0;
  double offsetY = 0.0;
  // Lens.
  ProceduralLensType type = ProceduralLensType::Straight;
  double diameter = 0.1;
  double l1 = 0.05;
  double l2 = 0.2;
  double l3 = 0.15;
  double rotationDeg = 0.0;  // in [0, 360) after reading

  bool operator==(const ProceduralModel3D&) const = default;
};

// "straight", "bent90" or "bent180"; any unknown value reads as straight.
const char* ProceduralLensTypeName(ProceduralLensType type);

// True when the text is one JSON object whose "format" is the procedural tag.
bool IsProceduralModel3DJson(std::string_view text);

// Validates and reads a document. On failure answers false, leaves model
// unchanged and writes the first fault into error when one is given.
bool ParseProceduralModel3D(std::string_view text, ProceduralModel3D& model, std::string* error = nullptr);

// The document for a model, without validation. Never throws: a name that
// is not valid UTF-8 has its bad bytes written as U+FFFD.
std::string SerializeProceduralModel3D(const ProceduralModel3D& model);

}  // namespace kestrune
