// The self-test's checks of the report model, its layout and tables, its storage in a
// document, and of the rigs a loaded scene built.
#include "report/report_selftest_run.h"

#include "report/report_layout.h"
#include "report/report_storage.h"
#include "ground/host_ptr.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"

#include <algorithm>
#include <cmath>

namespace cinema {
namespace {

constexpr double kPointsPerUnit = 1.062992857142857;

double Distance(maxon::Vec3 const& a, maxon::Vec3 const& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A difference of exactly e fails, and so does NaN, since the comparison is then false.
bool Near(double a, double b, double e) { return std::fabs(a - b) < e; }

// A rectangle without height gives 0, which matches none of the shapes tested for.
double Aspect(RbRect const& r) { return r.h > 0 ? r.w / r.h : 0.0; }

// ---- the rig table probe ----

RbSceneData RigScene() {
  // A rig of two machines, one above the other in rows 0 and 1. Only the second falls short, so
  // red text in the table can be traced to that one.
  RbSceneData scene;
  scene.documentName = "rig";
  RbProjectorInfo p;
  p.label = "P1";
  p.name = "Left";
  p.rows = 2;
  p.columns = 1;
  p.rigConverges = true;
  p.rigCircleValid = true;
  p.resX = 3840;
  p.resY = 2400;
  p.lumens = -1;
  p.powerW = -1;
  RbStackUnit first;
  first.index = 0;
  RbStackUnit second;
  second.index = 1;
  second.row = 1;
  second.shiftY = -90;
  second.fallsShort = true;
  second.shortfallCm = 12.0;
  // ProbeRigTable recognises the machine's line by this pitch, so the two must be changed
  // together.
  second.hpb = maxon::Vec3(0, 8.83, 0);
  second.shortY = true;
  p.units = {first, second};
  scene.projectors.push_back(p);
  return scene;
}

RbReport RigReport() {
  RbReport report;
  report.showHeader = true;
  report.nextId = 1;
  RbSection section;
  section.id = 1;
  section.title = "Placement";
  RbBlock block;
  block.id = 1;
  block.type = RbBlockType::Table;
  block.source = RbTableSource::Placement;
  block.vpColumns = 2;
  block.allPattern = true;
  block.allSolo = false;
  section.blocks.push_back(block);
  report.sections.push_back(section);
  return report;
}

struct RigTableSeen {
  bool red = false;
  bool legend = false;
  bool machineLine = false;
  bool rigNote = false;
};

// Each call lays out a fresh report, so the two switches are all that differs between probes; the
// scene does not change and is built once.
RigTableSeen ProbeRigTable(bool expandStacks, bool flagShifts) {
  static const RbSceneData scene = RigScene();
  RbReport report = RigReport();
  RbBlock& block = report.sections.front().blocks.front();
  block.expandStacks = expandStacks;
  block.flagRange = flagShifts;
  RigTableSeen seen;
  for (RbPage const& page : RbLayoutReport(report, scene, {})) {
    for (RbOp const& op : page.ops) {
      if (op.kind != TextOp) continue;
      // Judged by thresholds instead of an exact shade: (0.8, 0.1, 0.1) counts as red, while black
      // and grey do not.
      if (op.color.x > 0.6 && op.color.y < 0.3 && op.color.z < 0.3) seen.red = true;
      if (op.text.rfind("In red:", 0) == 0) seen.legend = true;
      // The second machine's pitch of 8.83, printed with a decimal comma. It appears only when
      // that machine has a line of its own.
      if (op.text.find("8,8") != std::string::npos) seen.machineLine = true;
      if (op.text.find("machines") != std::string::npos) seen.rigNote = true;
    }
  }
  return seen;
}

// Every field the report keeps in the document, the ids of sections included.
bool SameStoredReport(RbReport const& a, RbReport const& b) {
  // nextId is left out of the comparison; StorageChecks tests it separately against the last
  // block's id.
  return a.meta == b.meta && a.showHeader == b.showHeader && a.sections == b.sections;
}

void StorageChecks(TestLog& log, RbReport d, RbSceneData const& scene) {
  const HostPtr<BaseDocument> doc(BaseDocument::Alloc());
  if (!doc) return;
  // The report is a copy, changed here before saving, so the round trip also covers a reserved
  // section and a rigs table with both switches off.
  if (d.sections.size() > 1) d.sections[1].reserved = true;
  RbBlock rigs = RbMakeBlock(d, RbBlockType::Table, scene);
  rigs.source = RbTableSource::Rigs;
  rigs.expandStacks = false;
  rigs.flagRange = false;
  if (!d.sections.empty()) d.sections.front().blocks.push_back(rigs);
  RbSaveReport(doc.get(), d);
  RbReport loaded;
  const bool ok = RbLoadReport(doc.get(), loaded);
  log.Check(ok, "report loads back from the document");
  // Compared only after a successful load, so a failed one fails this check too.
  log.Check(ok && SameStoredReport(loaded, d), "every section and block survives the round trip");
  const int lastId = d.sections.empty() || d.sections.back().blocks.empty() ? 0 : d.sections.back().blocks.back().id;
  log.Check(lastId < loaded.nextId, "new ids stay clear of the loaded ones");
}

// A single frame through a projector whose picture is not 16:10 takes its shape, not
// the 16:10 that stands in when no projector is looked through.
bool SingleFrameTakesProjectorShape(RbSceneData scene) {
  RbProjectorInfo wide;
  wide.label = "P5";
  wide.name = "Projector 5";
  wide.key = "proj:design5";
  wide.resX = 1920;
  wide.resY = 1080;
  scene.projectors.push_back(wide);
  scene.cameras.push_back({wide.key, "Camera: from P5", "From P5", 1920, 1080});
  RbBlock block;
  block.type = RbBlockType::RenderFrames;
  block.layout = RbLayout::Single;
  block.ratio = RbRatio::FromProjector;
  block.cameras = {wide.key};
  const std::vector<RbRect> rects = RbFrameRects(block, scene);
  return rects.size() == 1 && Near(Aspect(rects[0]), 16.0 / 9.0, 0.001);
}

// ---- the scene read ----

Int32 Slot(BaseContainer const& data, Int32 id) { return data.GetInt32(id); }

// The largest distance of the matrix's axes from the unit axes.
double AxisDeviation(Matrix const& m) {
  // Zero for a matrix with unit axes. A turn of one degree moves an axis by about 0.017, and
  // scaling counts as well.
  return std::max({Distance(m.v1, maxon::Vec3(1, 0, 0)), Distance(m.v2, maxon::Vec3(0, 1, 0)),
                   Distance(m.v3, maxon::Vec3(0, 0, 1))});
}

void RigChecksOf(TestLog& log, BaseObject* op, RbProjectorInfo const& p) {
  const std::string& id = p.label;
  BaseObject* root = op->GetCache();
  // The cache exists only once the object has been evaluated; without it there are no machines to
  // compare, so the function stops at this failure.
  log.Check(root != nullptr, id + ": the rig has been built");
  if (!root) return;
  std::size_t matched = 0;
  for (BaseObject* child = root->GetDown(); child; child = child->GetNext()) {
    const BaseContainer* data = child->GetDataInstance();
    // Children without a row entry are not machines and do not enter the count.
    if (!data || data->FindIndex(STACK_UNIT_ROW) < 0) continue;
    const Int32 row = Slot(*data, STACK_UNIT_ROW), column = Slot(*data, STACK_UNIT_COLUMN);
    // Matched by row and column, not by order, so the cache may hold its machines in a different
    // order from the table.
    const RbStackUnit* unit = nullptr;
    for (RbStackUnit const& u : p.units)
      if (u.row == row && u.column == column) unit = &u;
    const std::string prefix = id + "." + std::to_string(row) + "," + std::to_string(column);
    log.Check(unit != nullptr, prefix + " built machine has a line in the table");
    if (!unit) continue;
    const maxon::Vec3 exit = child->GetMg().off;
    log.Check(Distance(unit->position, exit) < 0.5, prefix + " lens exit is where the cache puts it: table " +
                                                        Vec3Text(unit->position) + " cache " + Vec3Text(exit));
    // The local matrix is relative to the parent, so unit axes mean the machine has no turn or
    // scale of its own.
    log.Check(AxisDeviation(child->GetMl()) < 0.000001, prefix + " stands parallel to the rig");
    log.Check(Distance(unit->hpb, p.hpb) < 0.001,
              prefix + " points where the rig points: table HPB " + Vec3Text(unit->hpb) + " rig HPB " + Vec3Text(p.hpb));
    ++matched;
  }
  // The loop starts from the built machines and would miss a table line that has none; the count
  // catches it. Two built for three lines fails here.
  log.Check(matched == p.units.size(), id + ": one built machine per table line (" + std::to_string(matched) +
                                           " built, " + std::to_string(p.units.size()) + " lines)");
}

}  // namespace

// Expects a demo report whose first section has a render block second, seen through a projector of
// 3840 x 2400; the shape of 1.6 below depends on it.
void UnitChecks(TestLog& log, RbSceneData const& fixedScene) {
  log.Check(RbFixed(12.5, 2) == "12.50", "RbFixed(12.5, 2) == 12.50");
  log.Check(RbFixed(-0.004, 2) == "0.00", "RbFixed(-0.004, 2) == 0.00 (no negative zero)");
  log.Check(RbFixed(1234.5678, 1) == "1234.6", "RbFixed rounds");

  // Seven bytes of UTF-8 become three: c3 a9 to e9, e2 80 93 to 96, and c3 97 to d7.
  log.Check(RbToWinAnsi("\xC3\xA9\xE2\x80\x93\xC3\x97") == "\xE9\x96\xD7", "WinAnsi: e acute, en dash, times");
  log.Check(RbToWinAnsi("\xE2\x88\x92") == "-", "WinAnsi: minus sign folds to hyphen");

  // The nine glyph widths add up to 4112 thousandths of the font size, which at 10 pt is 41.12;
  // kerning is not counted.
  log.Check(Near(RbTextWidth("Helvetica", 10, false), 41.12, 0.01), "Helvetica metrics: 'Helvetica' at 10 pt");

  const std::vector<std::string> lines = RbWrap("one two three four five six seven", 10, false, 60);
  log.Check(lines.size() >= 2 && std::all_of(lines.begin(), lines.end(),
                                             [](std::string const& l) { return RbTextWidth(l, 10, false) <= 60; }),
            "RbWrap keeps every line inside the width");
  log.Check(RbWrap("a\n\nb", 10, false, 100).size() == 3, "RbWrap keeps hard breaks and empty lines");

  const RbReport demo = RbDemoReport(fixedScene);
  RbBlock hero;
  // If the demo is shorter than expected, hero stays a default block and the count of three frames
  // fails, instead of an index running out of range.
  if (!demo.sections.empty() && demo.sections.front().blocks.size() > 1) hero = demo.sections.front().blocks[1];
  const std::vector<RbRect> heroRects = hero.type == RbBlockType::RenderFrames ? RbFrameRects(hero, fixedScene)
                                                                               : std::vector<RbRect>{};
  log.Check(heroRects.size() == 3, "Hero layout has three frames");
  if (heroRects.size() == 3) {
    log.Check(Near(Aspect(heroRects[0]), 1.6, 0.001), "Hero main frame has its projector's shape (3840 x 2400)");
    // The width comes in points and is divided back: about 162.99 / 1.062993 = 153.33.
    log.Check(Near(heroRects[1].w / kPointsPerUnit, 153.3334, 0.05), "Hero small frame spans two columns");
  }
  RbBlock single = hero;
  single.layout = RbLayout::Single;
  std::vector<RbRect> rects = RbFrameRects(single, fixedScene);
  log.Check(rects.size() == 1 && Near(Aspect(rects[0]), 1.6, 0.001),
            "a single frame 'from projector' has exactly the projector's shape");
  single.ratio = RbRatio::Ratio16x9;
  rects = RbFrameRects(single, fixedScene);
  log.Check(rects.size() == 1 && Near(Aspect(rects[0]), 16.0 / 9.0, 0.001), "a single 16:9 frame is exactly 16:9");
  log.Check(SingleFrameTakesProjectorShape(fixedScene),
            "a single frame through a 1920 x 1080 projector has exactly its 16:9 shape");

  // The three probes work as a set: the second shows that red goes away with the flag, so the red
  // seen in the first comes from the flagged shift and not from other text.
  const RigTableSeen flagged = ProbeRigTable(true, true);
  log.Check(flagged.red, "a machine the lens could not reach is printed in red");
  log.Check(flagged.legend, "and the table says underneath what the red means");
  log.Check(flagged.machineLine && flagged.rigNote, "an expanded rig prints its note and a line per machine");
  const RigTableSeen plain = ProbeRigTable(true, false);
  log.Check(!plain.red && !plain.legend, "'Flag shifts out of lens range' off: no red, and no legend either");
  const RigTableSeen folded = ProbeRigTable(false, true);
  log.Check(folded.rigNote && !folded.machineLine, "a folded rig keeps the note that says it is several machines");

  StorageChecks(log, demo, fixedScene);
}

void SceneRigChecks(TestLog& log, BaseDocument* doc, RbSceneData const& scene) {
  const std::vector<BaseObject*> objects = BwCollectProjectors(doc);
  if (objects.empty()) return;
  // Objects and snapshot are paired by index, so the scene must have been read from this document
  // with its projectors in the same order. Projectors with fewer than two units are passed over.
  for (std::size_t i = 0; i < scene.projectors.size() && i < objects.size(); ++i)
    if (scene.projectors[i].units.size() >= 2) RigChecksOf(log, objects[i], scene.projectors[i]);
}

}  // namespace cinema
