// Report layout items, pagination into A4 pages of drawing operations, and the
// editor's continuous sheet, over the text model of report_text_encoding.h and
// report_text_metrics.h. Pure functions of their arguments; the report window
// calls them on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/report_model.h"
#include "report/report_text_encoding.h"
#include "report/report_text_metrics.h"
#include "widgets/palette.h"

namespace cinema {

// ---- pages ----

enum RbOpKind : std::int32_t { FillOp = 0, OutlineOp = 1, RuleOp = 2, TextOp = 3, ImageOp = 4 };

struct RbRect {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
};

struct RbOp {
  std::int32_t kind = FillOp;
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  maxon::Vec3 color;  // red, green, blue, 0 to 1
  double lineWidth = 0.5;
  bool dashed = false;
  std::string text;  // UTF-8
  double size = 10.0;
  bool bold = false;
  // The frame an op draws, by block id (0: none) and index; an ImageOp shows its picture.
  std::int32_t imageBlock = 0;
  std::int32_t imageFrame = 0;
  bool clip = false;
  RbRect clipRect;
};

struct RbPage {
  std::vector<RbOp> ops;
};

using RbFrameStateFn = std::function<RbFrameState(int block, int frame)>;

namespace report_layout {

// The page in layout units (the body is 472 wide) and their scale to A4 points.
inline constexpr double kFactor = 1.062992857142857;
inline constexpr double kBodyWidth = 472.0;
inline constexpr double kBodyHeight = 684.0;
inline constexpr double kMargin = 44.0;

// The palette of the pages and the editor's sheet.
inline constexpr maxon::Vec3 kPaper{0.953, 0.953, 0.953};
inline constexpr maxon::Vec3 kRule{0.812, 0.812, 0.812};
inline constexpr maxon::Vec3 kRuleSoft{0.886, 0.886, 0.886};
inline constexpr maxon::Vec3 kMuted{0.431, 0.431, 0.431};
inline constexpr maxon::Vec3 kInk{0.125, 0.125, 0.125};
using widgets::kAccent;
using widgets::kAccent600;
inline constexpr maxon::Vec3 kFlag{0.702, 0.149, 0.118};  // a value the machine cannot reach

// The unit pagination never splits; coordinates from the body's left edge and
// the item's top, in layout units.
struct Item {
  double gap = 0.0;
  double height = 0.0;
  std::vector<RbOp> ops;
  bool keepWithNext = false;
  std::int32_t repeatItem = -1;
  std::int32_t sectionId = 0;
  std::int32_t blockId = 0;
  bool breakBefore = false;
};

}  // namespace report_layout

struct RbPlacement {
  const report_layout::Item* item = nullptr;
  double y = 0.0;  // top within the body
};

std::vector<report_layout::Item> BuildItems(RbReport const& report, RbSceneData const& scene,
                                            RbFrameStateFn const& frameState);
std::vector<std::vector<RbPlacement>> Paginate(std::vector<report_layout::Item> const& items,
                                               std::vector<int>& pageOfItem);
std::vector<RbPage> RbLayoutReport(RbReport const& report, RbSceneData const& scene,
                                   RbFrameStateFn const& frameState);
std::vector<RbRect> RbFrameRects(RbBlock const& block, RbSceneData const& scene);
// The page (from 1) that shows a frame of a block, its picture or its placeholder; 0 for none.
int RbPageOfFrame(std::vector<RbPage> const& pages, std::int32_t block, std::int32_t frame);

// ---- editor sheet ----

struct RbSheetItem {
  std::int32_t sectionId = 0;
  std::int32_t blockId = 0;
  double top = 0.0;
  double height = 0.0;
  double gap = 0.0;
  std::int32_t pageStart = 0;
  std::vector<RbOp> ops;
};

struct RbSheet {
  std::vector<RbSheetItem> items;
  double height = 0.0;

  int SectionPageStart(int sectionId) const;
  int BlockPageStart(int blockId) const;
};

RbSheet RbLayoutSheet(RbReport const& report, RbSceneData const& scene,
                      RbFrameStateFn const& frameState);

}  // namespace cinema
