#include "planning/plan_report.h"

namespace cinema::planning {

namespace {

// "hall" of "hall.bws": the document's name as a reader knows the scene.
std::string TitleOf(std::string const& documentName) {
  const std::size_t dot = documentName.rfind('.');
  std::string title = dot != std::string::npos && dot > 0 ? documentName.substr(0, dot) : documentName;
  return title.empty() ? std::string("Installation report") : title;
}

bool ShowsPlacement(RbSection const& section) {
  for (RbBlock const& b : section.blocks)
    if (b.type == RbBlockType::Table && (b.source == RbTableSource::Placement || b.source == RbTableSource::Rigs))
      return true;
  return false;
}

}  // namespace

RbReport SceneReport(RbSceneData const& scene) {
  RbReport report;
  report.meta.title = TitleOf(scene.documentName);
  auto section = [&](const char* title) -> RbSection& { return RbAppendSection(report, title); };
  auto add = [&](RbSection& s, RbBlockType type) -> RbBlock& { return RbAppendBlock(report, s, type, scene); };
  auto table = [&](const char* title, RbTableSource source) { add(section(title), RbBlockType::Table).source = source; };

  // A rendered frame carries no caption of its own: the block's caption names what it shows.
  RbBlock& plan = add(section("Plan view"), RbBlockType::RenderFrames);
  plan.cameras = {"top"};
  plan.caption = "Top view";
  table("Projection surfaces", RbTableSource::Surfaces);
  table("Projector inventory", RbTableSource::Inventory);
  table("Placement", RbTableSource::Placement);
  std::string order;
  for (RbProjectorInfo const& p : scene.projectors) AppendListed(order, p.label + " " + p.name);
  add(section("Projector views"), RbBlockType::AllVps).caption =
      scene.projectors.size() > 1 ? "In reading order: " + order : order;
  table("Power budget", RbTableSource::PowerBudget);
  return report;
}

std::string SetupText(std::vector<std::string> const& problems) {
  if (problems.empty()) return "holds";
  std::string text;
  for (std::string const& p : problems) AppendListed(text, p, "; ");
  return "does not hold: " + text;
}

namespace {

// Adds a section of text lines after the last section that holds a placement or rigs
// table (first, when none does), so that a reader of the placement meets it; nothing for
// no lines.
void AddAfterPlacement(RbReport& report, const char* title, std::vector<std::string> lines) {
  RbSection section;
  for (std::string& line : lines) {
    RbBlock block;
    block.type = RbBlockType::Text;
    block.text = std::move(line);
    section.blocks.push_back(std::move(block));
  }
  if (section.blocks.empty()) return;
  // Fresh ids above every other, so that no frame or section changes its identity.
  RbRepairIds(report);
  section.id = report.nextId++;
  section.title = title;
  for (RbBlock& b : section.blocks) b.id = report.nextId++;
  std::size_t at = 0;
  for (std::size_t i = 0; i < report.sections.size(); ++i)
    if (ShowsPlacement(report.sections[i])) at = i + 1;
  report.sections.insert(report.sections.begin() + static_cast<std::ptrdiff_t>(at), std::move(section));
}

}  // namespace

void AddSetupChecks(RbReport& report, std::vector<FailedSetup> const& failed) {
  // The summary's own words, so that the page and the summary never differ.
  std::vector<std::string> lines;
  for (FailedSetup const& f : failed)
    if (!f.problems.empty()) lines.push_back(f.projector + ": " + SetupText(f.problems));
  AddAfterPlacement(report, kRbChecksTitle, std::move(lines));
}

std::string LeftOutText(std::vector<std::string> const& leftOut) {
  std::string text;
  for (std::string const& item : leftOut) AppendListed(text, item, "; ");
  return text;
}

void AddLeftOut(RbReport& report, std::vector<std::string> const& leftOut) {
  AddAfterPlacement(report, kLeftOutTitle, leftOut);
}

void AppendListed(std::string& list, std::string const& item, std::string_view separator) {
  if (!list.empty()) list += separator;
  list += item;
}

}  // namespace cinema::planning
