/*
 * Supplies the bitmap for a command's icon. BwMakeCommandIcon turns the enum value into a file
 * name and loads that PNG from the folder IconFolder finds; if there is no such file or it does
 * not load, it has the icon painted from the shapes in ShapesOf. The enum's values, the name table
 * and the bound tested in BwMakeCommandIcon have to stay in step.
 */
#include "ground/command_icons.h"

#include "ground/plugin_folder.h"
#include "ground/icon_painter.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace cinema {
namespace {

namespace fs = std::filesystem;

// Indexed by the value of BwIcon, 0 to 13, so the order matters. A null entry means the command
// has no icon: BwMakeCommandIcon returns null for it without trying the shapes.
const char* const kIconNames[] = {
    "ic_catalog", "ic_search", "ic_db_update", nullptr, "ic_configure", "ic_manager", "ic_viewport_setup",
    "ic_report", "ic_generator", "ic_stack", "ic_sonde", "ic_lux_meter", "ic_test_pattern", "ic_db_texture",
};

using Colour = IconColour;
constexpr Colour kLight{169, 174, 214, 255};
constexpr Colour kMid{127, 134, 200, 255};
constexpr Colour kDark{84, 90, 153, 255};
constexpr Colour kInk{30, 28, 46, 255};
constexpr Colour kSand{240, 208, 140, 255};
constexpr Colour kAmber{160, 139, 93, 170};
constexpr Colour kTan{188, 163, 110, 200};
constexpr Colour kCutOut{0, 0, 0, 0};

// The fallback drawings, with coordinates that stay below 128. Shapes are listed back to front:
// one that lies on another comes after it, as the dark dot follows its tile in CATALOG.
std::vector<IconShape> ShapesOf(BwIcon icon) {
  using K = IconShapeKind;
  switch (icon) {
    case BwIcon::CATALOG:
      return {{K::RECT, {12, 24, 43, 59}, kLight},  {K::RECT, {50, 24, 81, 59}, kMid},
              {K::RECT, {88, 24, 119, 59}, kMid},   {K::RECT, {12, 68, 43, 103}, kMid},
              {K::RECT, {50, 68, 81, 103}, kMid},   {K::RECT, {88, 68, 119, 103}, kMid},
              {K::ELLIPSE, {20, 34, 35, 49}, kInk}};
    // The second ellipse lies 13 units inside the first on every side, which leaves a ring; it has
    // to stay after the disc it cuts into.
    case BwIcon::SEARCH:
      return {{K::POLYGON, {69, 83, 103, 117, 117, 103, 83, 69}, kDark},
              {K::ELLIPSE, {16, 16, 91, 91}, kMid},
              {K::ELLIPSE, {29, 29, 78, 78}, kCutOut}};
    case BwIcon::DB_UPDATE:
      return {{K::ELLIPSE, {22, 92, 105, 119}, kDark}, {K::RECT, {22, 72, 105, 105}, kDark},
              {K::ELLIPSE, {22, 58, 105, 85}, kMid},   {K::RECT, {22, 87, 105, 89}, kMid},
              {K::RECT, {56, 8, 71, 35}, kLight},      {K::POLYGON, {40, 34, 88, 34, 64, 64}, kLight}};
    case BwIcon::CONFIGURE:
      return {{K::RECT, {16, 27, 111, 36}, kDark},     {K::RECT, {16, 59, 111, 68}, kDark},
              {K::RECT, {16, 91, 111, 100}, kDark},    {K::ELLIPSE, {68, 16, 99, 47}, kLight},
              {K::ELLIPSE, {78, 26, 89, 37}, kMid},    {K::ELLIPSE, {28, 48, 59, 79}, kLight},
              {K::ELLIPSE, {38, 58, 49, 69}, kMid},    {K::ELLIPSE, {76, 80, 107, 111}, kLight},
              {K::ELLIPSE, {86, 90, 97, 101}, kMid}};
    case BwIcon::MANAGER:
      return {{K::RECT, {12, 19, 37, 44}, kDark},
              {K::RECT, {46, 27, 89, 36}, kMid},
              {K::RECT, {12, 51, 37, 76}, kDark},
              {K::RECT, {46, 59, 89, 68}, kMid},
              {K::RECT, {12, 83, 37, 108}, kDark},
              {K::RECT, {46, 91, 89, 100}, kMid},
              {K::POLYGON, {98, 35, 105, 43, 111, 37, 103, 30}, kSand},
              {K::POLYGON, {111, 42, 123, 25, 117, 20, 105, 38}, kSand},
              {K::ELLIPSE, {103, 56, 117, 71}, kLight},
              {K::ELLIPSE, {103, 88, 117, 103}, kLight}};
    case BwIcon::GENERATOR:
      return {{K::POLYGON, {76, 72, 124, 36, 124, 108}, kAmber}, {K::RECT, {12, 48, 67, 95}, kMid},
              {K::RECT, {20, 36, 43, 47}, kDark},                {K::ELLIPSE, {49, 53, 86, 90}, kLight},
              {K::ELLIPSE, {58, 62, 77, 81}, kInk}};
    case BwIcon::SONDE:
      return {{K::POLYGON, {22, 15, 48, 39, 52, 33, 26, 9}, kTan},
              {K::POLYGON, {102, 9, 76, 33, 80, 39, 106, 15}, kTan},
              {K::POLYGON, {60, 6, 60, 28, 68, 28, 68, 6}, kTan},
              {K::ELLIPSE, {36, 99, 91, 116}, kDark},
              {K::RECT, {58, 52, 69, 107}, kMid},
              {K::ELLIPSE, {46, 30, 81, 65}, kLight},
              {K::ELLIPSE, {56, 40, 71, 55}, kDark}};
    case BwIcon::LUX_METER:
      return {{K::POLYGON, {25, 15, 47, 37, 53, 31, 31, 9}, kTan},
              {K::POLYGON, {97, 9, 75, 31, 81, 37, 103, 15}, kTan},
              {K::POLYGON, {60, 6, 60, 26, 68, 26, 68, 6}, kTan},
              {K::ELLIPSE, {47, 32, 80, 55}, kLight},
              {K::RECT, {32, 48, 95, 111}, kMid},
              {K::RECT, {40, 60, 87, 89}, kInk},
              {K::RECT, {46, 70, 61, 75}, kLight},
              {K::RECT, {66, 70, 81, 75}, kLight}};
    // A value without a drawing gives an empty list, which goes to PaintIconShapes as it is when
    // no PNG was loaded.
    default:
      return {};
  }
}

// The plugin's own folder wins if it has res/icons. The error code keeps a failed lookup from
// throwing; it then counts as not found.
fs::path IconFolder() {
  std::error_code ec;
  const fs::path& root = GetPluginRootPath();
  if (!root.empty() && fs::exists(root / "res" / "icons", ec)) return root / "res" / "icons";
  // Development fallback: the source tree this file was built from.
  const fs::path source(__FILE__);
  // A relative path would depend on the working directory, so it gives no folder and the caller
  // goes on to the shapes.
  if (!source.is_absolute()) return {};
  // Three steps up: /a/source/ground/command_icons.cpp leads to /a, then to /a/res/icons. Whether
  // that exists is not tested here; the caller tests the file itself.
  return source.parent_path().parent_path().parent_path() / "res" / "icons";
}

} // namespace

BwIconPtr BwMakeCommandIcon(BwIcon icon) {
  const Int32 value = static_cast<Int32>(icon);
  // The range is tested before the table is read, so a value outside the enum cannot index past
  // its end.
  if (value < 0 || value > 13 || !kIconNames[value]) return nullptr;
  const fs::path folder = IconFolder();
  if (!folder.empty()) {
    const fs::path file = folder / (std::string(kIconNames[value]) + ".png");
    std::error_code ec;
    if (fs::exists(file, ec)) {
      BwIconPtr bmp(BaseBitmap::Alloc());
      // A file that exists but does not load falls through to the painted shapes instead of
      // leaving the command without an icon.
      if (bmp && bmp->Init(Filename(String(file.string()))) == IMAGERESULT::OK) return bmp;
    }
  }
  return PaintIconShapes(ShapesOf(icon));
}

} // namespace cinema
