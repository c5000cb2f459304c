#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The projection test card, drawn in closed form so that it can be evaluated
// at any sub-pixel position with any filter width.
namespace kestrune::mire {

// Largest card side the renderers accept, in pixels: a 16384 x 16384 card is
// already 1 GiB of RGBA8.
inline constexpr int kMaxCardSide = 16384;

// A colour, nominally 0 to 1 per channel; no transfer function is applied.
struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

// The card's parameters. Lengths are card pixels.
struct Params {
  double width = 1920;
  double height = 1200;
  double lineWidth = 1;
  double gridStep = 100;
  int32_t ringSkip = 1;
  double tickSize = 60;
  double markOutline = 1;
  bool showBorder = true;
  bool showCross = true;
  bool showMidMarks = true;
  bool showGrid = true;
  bool showEdgeTicks = true;
  bool showDiagonals = true;
  bool showCornerMarks = true;
  bool showRings = true;
  Rgb background{0.25, 0.25, 0.25};
  Rgb borderColor{1, 0, 1};
  Rgb crossColor{1, 0, 1};
  Rgb gridColor{1, 1, 1};
  Rgb markFillColor{0, 0, 1};
  Rgb markOutlineColor{1, 1, 1};
  Rgb tickFillColor{1, 0, 1};
  Rgb diagonalColor{0, 0, 1};
  Rgb ringColors[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// A triangle by its three vertices, either winding.
struct Tri {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
};

// The card's colour at (x, y), every edge ramped over the filter width aa
// (pixels, above 0). The border is not included. Pure; no allocation; any
// thread.
Rgb EvalBase(const Params& p, double x, double y, double aa);

// Signed distance from (x, y) to the triangle's outline: negative inside.
double SdTri(const Tri& t, double x, double y);

// Renders the whole card with its border into `out` as RGBA8, rows from the
// top. A card with a zero side gives an empty buffer. A side that is negative,
// not finite or above kMaxCardSide is refused: false, `out` emptied and the
// reason in `error` when given.
bool RenderRGBA8(const Params& p, std::vector<uint8_t>& out, double aa, std::string* error = nullptr);

}  // namespace kestrune::mire
