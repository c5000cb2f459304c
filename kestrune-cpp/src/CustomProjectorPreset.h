#pragma once

// A complete user-defined projector and its JSON document
// "tarsel.customprojector". Lengths are metres.

#include "ProceduralModel3D.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr const char* kCustomProjectorPresetFormatTag = "tarsel.customprojector";

struct CustomProjectorPreset {
  std::string name = "Custom Projector";

  struct Body {
    double width = 0.8;
    double height = 0.4;
    double depth = 1.1;
    bool operator==(const Body&) const = default;
  } body;

  // Position of the lens mount on the body's front, signed.
  struct LensMount {
    double offsetX = 0.0;
    double offsetY = 0.0;
    bool operator==(const LensMount&) const = default;
  } lensMount;

  struct Lens {
    ProceduralLensType type = ProceduralLensType::Straight;
    double diameter = 0.16;
    double l1 = 0.15;
    double l2 = 0.2;
    double l3 = 0.15;
    double rotationDeg = 0.0;  // in [0, 360) after reading
    bool operator==(const Lens&) const = default;
  } lens;

  // Native resolution in pixels.
  struct Matrix {
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    bool operator==(const Matrix&) const = default;
  } matrix;

  double lumens = 5000.0;

  // Largest lens shift in each direction.
  struct Shift {
    double up = 0.25;
    double down = 0.25;
    double left = 0.25;
    double right = 0.25;
    bool operator==(const Shift&) const = default;
  } shift;

  struct ThrowRatio {
    double min = 0.8;
    double max = 1.5;
    bool operator==(const ThrowRatio&) const = default;
  } throwRatio;

  // The optional tube frame around the body, outer sizes.
  struct Frame {
    bool enabled = false;
    double width = 0.96;
    double height = 0.48;
    double depth = 1.32;
    double tubeDiameter = 0.03;
    bool operator==(const Frame&) const = default;
  } frame;

  bool operator==(const CustomProjectorPreset&) const = default;
};

// True when the text is one JSON object whose "format" is the preset tag.
bool IsCustomProjectorPresetJson(std::string_view text);

// Validates and reads a document. On failure answers false, leaves preset
// unchanged and writes the first fault into error when one is given.
bool ParseCustomProjectorPreset(std::string_view text, CustomProjectorPreset& preset, std::string* error = nullptr);

// The document for a preset, every section always written, without
// validation. Never throws: bad UTF-8 in the name is written as U+FFFD.
std::string SerializeCustomProjectorPreset(const CustomProjectorPreset& preset);

}  // namespace kestrune
