/*
 * Builds report sections and blocks and answers questions about a block's frames from the report
 * and scene passed in. Sections and blocks draw their ids from one counter, report.nextId, so an
 * id names one thing across both kinds; RbRepairIds restores that when ids repeat or fall out of
 * range. The frame queries build on one another: the layout or the projector list gives the frame
 * count, a frame index gives a camera key, and the key decides the pattern and solo flags and the
 * inherited aspect. Missing choices fall back to the "top" key, the first layout or a 1.6 aspect
 * instead of failing.
 */
#include "report/report_model.h"

#include <set>

namespace cinema {

// Linear search where the first match wins. The result points into the scene's own list, so it
// must not outlive the scene or a change to that list; an unknown key gives nullptr, which callers
// have to check.
const RbCameraChoice* RbSceneData::FindCamera(std::string const& key) const {
  for (RbCameraChoice const& choice : cameras) {
    if (choice.key == key) return &choice;
  }
  return nullptr;
}

// ---- blocks and labels ----

RbBlock RbMakeBlock(RbReport& report, RbBlockType type, RbSceneData const& /*scene*/) {
  RbBlock block;
  // The id is spent here, even if the caller never adds the block to a section.
  block.id = report.nextId++;
  block.type = type;
  if (type == RbBlockType::AllVps) block.caption = "View from each projector";
  if (type == RbBlockType::RenderFrames) block.cameras = {"top"};
  return block;
}

// The returned reference points into report.sections. Finish with it before appending another
// section, since growth of the container may move the elements; RbDemoReport fills each section
// completely before it starts the next.
RbSection& RbAppendSection(RbReport& report, const char* title) {
  RbSection s;
  s.id = report.nextId++;
  s.title = title;
  report.sections.push_back(std::move(s));
  return report.sections.back();
}

// The section should belong to the same report, because the block's id comes from that report's
// counter. As with RbAppendSection, a later append to the same container may invalidate the
// reference.
RbBlock& RbAppendBlock(RbReport& report, RbSection& section, RbBlockType type, RbSceneData const& scene) {
  section.blocks.push_back(RbMakeBlock(report, type, scene));
  return section.blocks.back();
}

const char* RbBlockTypeLabel(RbBlockType type) {
  switch (type) {
    case RbBlockType::RenderFrames: return "Render frames";
    case RbBlockType::Table: return "Table";
    case RbBlockType::AllVps: return "All VPs view";
    // Text and any value outside the listed ones share this label.
    default: return "Text";
  }
}

const char* RbRatioLabel(RbRatio ratio) {
  switch (ratio) {
    case RbRatio::Ratio16x9: return "16:9";
    case RbRatio::Ratio4x3: return "4:3";
    case RbRatio::Panoramic: return "Panoramic";
    default: return "From projector";
  }
}

const char* RbQualityLabel(RbQuality quality) {
  return quality == RbQuality::Realistic ? "Realistic" : "Viewport";
}

const char* RbTableSourceLabel(RbTableSource source) {
  switch (source) {
    case RbTableSource::Placement: return "Scene: placement (positions, shift, lux)";
    case RbTableSource::Surfaces: return "Scene: projection surfaces";
    case RbTableSource::PowerBudget: return "Calculated: power budget";
    case RbTableSource::Rigs: return "Scene: rigs (a line per machine)";
    default: return "Database: projector inventory";
  }
}

// Works in two passes: the first finds the highest id in use, the second walks sections and blocks
// in document order and replaces bad ids. With section 3 holding blocks 3 and 0 and nextId 2,
// highest starts at 3, the section keeps 3, the blocks become 4 and 5, and nextId ends at 6.
void RbRepairIds(RbReport& report) {
  // Ids stay below INT32_MAX so that nextId can always lie above every one.
  constexpr std::int64_t kTop = INT32_MAX;
  // Keep the first holder of every valid id; later duplicates and ids out of
  // range get fresh ones above everything seen.
  std::int64_t highest = 0;
  for (RbSection const& section : report.sections) {
    highest = std::max<std::int64_t>(highest, section.id);
    for (RbBlock const& block : section.blocks) highest = std::max<std::int64_t>(highest, block.id);
  }
  // Counting from nextId - 1 keeps fresh ids from reusing numbers already handed out, even to
  // blocks since deleted. The subtraction is done in 64 bits so that the lowest 32-bit value
  // cannot overflow.
  highest = std::max<std::int64_t>(highest, std::int64_t(report.nextId) - 1);
  highest = std::min(highest, kTop - 1);
  std::set<std::int32_t> seen;
  auto fix = [&](std::int32_t& id) {
    // The order of the tests matters: insert runs only for ids in range, so a rejected id never
    // enters the set. A failed insert means a duplicate, which goes on to get a new id.
    if (id > 0 && id < kTop && seen.insert(id).second) return;
    do {
      if (highest >= kTop - 1) highest = 0;  // exhausted: fall back to the lowest free id
      ++highest;
    } while (seen.count(std::int32_t(highest)) != 0);
    id = std::int32_t(highest);
    seen.insert(id);
  };
  for (RbSection& section : report.sections) {
    fix(section.id);
    for (RbBlock& block : section.blocks) fix(block.id);
  }
  const std::int32_t maxId = seen.empty() ? 0 : *seen.rbegin();
  // The counter is only ever raised, so a nextId already above the ids stays. As maxId is at most
  // INT32_MAX - 1, adding one cannot overflow.
  if (report.nextId <= maxId) report.nextId = maxId + 1;
  if (report.nextId < 1) report.nextId = 1;
}

// ---- default and demo reports ----

RbReport RbDefaultReport(RbSceneData const& /*scene*/) {
  RbReport report;
  report.meta.title = "Untitled installation report";
  report.meta.version = "v0.1";
  return report;
}

// Takes the local date from the clock and passes it on. Callers that need repeatable output use
// the overload with an explicit date.
RbReport RbDemoReport(RbSceneData const& scene) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  return RbDemoReport(scene, today);
}

RbReport RbDemoReport(RbSceneData const& scene, std::tm const& today) {
  static const char* const kMonths[12] = {"January", "February", "March",     "April",
                                          "May",     "June",     "July",      "August",
                                          "September", "October", "November", "December"};
  RbReport report;
  RbMeta& meta = report.meta;
  meta.title = "Lights on the Hall \u2014 Sound & Light Show 2026";
  meta.place = "Old Cloth Hall, Marvelle";
  meta.client = "City of Marvelle";
  meta.dates = "12 \u2013 21 December 2026";
  // An out-of-range month becomes January, which keeps the kMonths index in bounds.
  int month = today.tm_mon >= 0 && today.tm_mon < 12 ? today.tm_mon : 0;
  meta.version = "v1.2 \u2014 " + std::to_string(today.tm_mday) + " " + kMonths[month] + " " +
                 std::to_string(today.tm_year + 1900);
  meta.summary =
      "Overview of the scene, projected surfaces and projector placement. Generated from the "
      "Cinema 4D scene and the projector database.";

  auto const& projectors = scene.projectors;
  // Picks two projector keys for the hero block: none gives "top" twice, one gives the same key
  // twice, two give the first and second, and three or more give the first and third.
  std::string k1 = projectors.empty() ? "top" : projectors[0].key;
  std::string k2 = projectors.size() >= 3 ? projectors[2].key
                   : projectors.size() == 2 ? projectors[1].key
                                            : k1;
  // The audience view uses the first camera whose key starts with "cam:", or "view" if the scene
  // has none.
  std::string k3 = "view";
  for (RbCameraChoice const& choice : scene.cameras) {
    if (choice.key.rfind("cam:", 0) == 0) {
      k3 = choice.key;
      break;
    }
  }

  auto section = [&](const char* title) -> RbSection& { return RbAppendSection(report, title); };
  auto add = [&](RbSection& s, RbBlockType type) -> RbBlock& { return RbAppendBlock(report, s, type, scene); };

  RbSection& scn = section("The scene");
  add(scn, RbBlockType::Text).text =
      "The show is projected onto the south facade of the hall and the adjoining clock tower, "
      "with floor projection on the forestage. The audience stands on the square, 15 \u2013 60 m "
      "from the surfaces.";
  RbBlock& hero = add(scn, RbBlockType::RenderFrames);
  hero.caption = "Projector positions and projection cones";
  hero.layout = RbLayout::LargeTwoSmall;
  hero.cameras = {"top", k1, k2};
  // One flag per frame, in the order of the cameras above. A flag set on a frame that fell back to
  // "top" has no effect, since FrameFlag wants a "proj:" key.
  hero.pattern = {false, true, true};
  hero.quality = RbQuality::Viewport;
  hero.ratio = RbRatio::FromProjector;

  RbSection& surfaces = section("Projection surfaces");
  add(surfaces, RbBlockType::Table).source = RbTableSource::Surfaces;

  RbSection& inventory = section("Projector inventory");
  add(inventory, RbBlockType::Text).text =
      "Selected from the database. Manufacturer values in normal mode.";
  add(inventory, RbBlockType::Table).source = RbTableSource::Inventory;

  RbSection& placement = section("Placement");
  add(placement, RbBlockType::Text).text =
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
      "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
      "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure "
      "dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur.";
  add(placement, RbBlockType::Table).source = RbTableSource::Placement;
  RbBlock& audience = add(placement, RbBlockType::RenderFrames);
  audience.caption = "View from the audience";
  audience.cameras = {k3};
  audience.quality = RbQuality::Realistic;
  audience.ratio = RbRatio::Panoramic;
  audience.layout = RbLayout::Single;

  RbSection& power = section("Power budget");
  add(power, RbBlockType::Table).source = RbTableSource::PowerBudget;
  return report;
}

// ---- frame layouts ----

std::vector<RbLayoutDef> const& RbLayouts() {
  // Built once, on the first call, and kept for the life of the program, so pointers from
  // RbLayoutOf stay valid. The leading number must equal the RbLayout value it stands for, and the
  // first list sets the block's frame count. The first entry doubles as the fallback for unknown
  // ids.
  static const std::vector<RbLayoutDef> layouts = {
      {0, "1 frame", {{1, 1, 3, 7}}, {{1, 1, 38, 22}}},
      {1, "2 side by side", {{1, 1, 3, 4}, {1, 4, 3, 7}}, {{1, 1, 18.5, 22}, {20.5, 1, 18.5, 22}}},
      {2, "1 large + 2 small", {{1, 1, 3, 5}, {1, 5, 2, 7}, {2, 5, 3, 7}},
       {{1, 1, 25, 22}, {27, 1, 12, 10.5}, {27, 12.5, 12, 10.5}}},
      {3, "2 small + 1 large", {{1, 1, 2, 3}, {2, 1, 3, 3}, {1, 3, 3, 7}},
       {{1, 1, 12, 10.5}, {1, 12.5, 12, 10.5}, {14, 1, 25, 22}}},
  };
  return layouts;
}

// Never returns null, so RbBlockFrameCount can dereference the result directly.
const RbLayoutDef* RbLayoutOf(RbLayout id) {
  for (RbLayoutDef const& def : RbLayouts()) {
    if (def.id == static_cast<std::int32_t>(id)) return &def;
  }
  return &RbLayouts().front();
}

// Keep in step with RbBlockFrameCount, which gives frames to these same two types and 0 to the
// rest.
bool RbIsFrameBlock(RbBlock const& block) {
  return block.type == RbBlockType::RenderFrames || block.type == RbBlockType::AllVps;
}

int RbBlockFrameCount(RbBlock const& block, RbSceneData const& scene) {
  switch (block.type) {
    case RbBlockType::RenderFrames: return static_cast<int>(RbLayoutOf(block.layout)->areas.size());
    case RbBlockType::AllVps: return static_cast<int>(scene.projectors.size());
    default: return 0;
  }
}

// An AllVps block ignores its own camera list and shows projector n in frame n. Other blocks read
// their list, where an index out of range or an empty key yields "top"; a three-frame layout with
// one camera chosen thus shows "top" in frames 1 and 2.
std::string RbFrameCamera(RbBlock const& block, RbSceneData const& scene, int frame) {
  if (block.type == RbBlockType::AllVps) {
    if (frame >= 0 && static_cast<std::size_t>(frame) < scene.projectors.size())
      return scene.projectors[static_cast<std::size_t>(frame)].key;
  } else if (frame >= 0 && static_cast<std::size_t>(frame) < block.cameras.size() &&
             !block.cameras[static_cast<std::size_t>(frame)].empty()) {
    return block.cameras[static_cast<std::size_t>(frame)];
  }
  return "top";
}

namespace {

bool FrameFlag(RbBlock const& block, RbSceneData const& scene, int frame, bool all,
               std::vector<bool> const& flags) {
  // Test pattern and solo concern only frames seen from a projector's own lens.
  if (RbFrameCamera(block, scene, frame).rfind("proj:", 0) != 0) return false;
  // One switch covers the whole AllVps block; other blocks keep a flag per frame, and a list
  // shorter than the frame count reads as false.
  if (block.type == RbBlockType::AllVps) return all;
  return frame >= 0 && static_cast<std::size_t>(frame) < flags.size() &&
         flags[static_cast<std::size_t>(frame)];
}

}  // namespace

bool RbFramePattern(RbBlock const& block, RbSceneData const& scene, int frame) {
  return FrameFlag(block, scene, frame, block.allPattern, block.pattern);
}

bool RbFrameSolo(RbBlock const& block, RbSceneData const& scene, int frame) {
  return FrameFlag(block, scene, frame, block.allSolo, block.solo);
}

// A fixed ratio returns at once and leaves the note empty. Otherwise the first frame whose camera
// is known and has a positive size decides for the whole block: 1920 by 1200 labelled "From P1"
// gives 1.6 and the note "Aspect from P1 resolution (1920 × 1200)". The note pointer may be null.
double RbBlockAspect(RbBlock const& block, RbSceneData const& scene, std::string* note) {
  if (note) note->clear();
  switch (block.ratio) {
    case RbRatio::Ratio16x9: return 16.0 / 9.0;
    case RbRatio::Ratio4x3: return 4.0 / 3.0;
    case RbRatio::Panoramic: return 7.0 / 3.0;
    default: break;
  }
  int frames = RbBlockFrameCount(block, scene);
  for (int frame = 0; frame < frames; ++frame) {
    const RbCameraChoice* choice = scene.FindCamera(RbFrameCamera(block, scene, frame));
    // Skipping cameras without a size also keeps the division below from meeting a zero height.
    if (!choice || choice->width <= 0 || choice->height <= 0) continue;
    if (note) {
      std::string label = choice->shortLabel;
      if (label.rfind("From ", 0) == 0) label.erase(0, 5);
      *note = "Aspect from " + label + " resolution (" + std::to_string(choice->width) +
              " \u00d7 " + std::to_string(choice->height) + ")";
    }
    return static_cast<double>(choice->width) / static_cast<double>(choice->height);
  }
  // Reached when no frame has a sized camera, which includes an AllVps block in a scene without
  // projectors.
  if (note) *note = "Pick a projector camera to inherit its aspect (16:10 for now)";
  return 1.6;
}

}  // namespace cinema
