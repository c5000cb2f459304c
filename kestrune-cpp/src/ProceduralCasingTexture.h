#pragma once

// The painted texture of the procedural casing: one grey-level image laid
// out as the casing's atlas, in a technical-drawing look (dark anti-aliased
// lines on white). Safe to call from several threads at once.

#include "ProceduralCasing.h"

#include <cstdint>
#include <vector>

namespace kestrune {

// One grey byte per pixel (255 white, 0 black), rows from the top, width
// bytes per row. The empty image has no pixels.
struct ProceduralCasingImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// The image is at most maxSize pixels on its longer side and at most 40
// pixels per centimetre; empty for an invalid body or a maxSize below 16.
// A lens diameter (metres) that is not finite and above 0 draws no lens.
ProceduralCasingImage RenderProceduralCasingTexture(const ProceduralProjectorBody& body, double lensDiameter,
                                                    int maxSize, bool drawLabel);

}  // namespace kestrune
