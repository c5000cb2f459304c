// The report's five tables, their figures in the tables' print style.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "report/report_model.h"

namespace cinema {

// Appends a data row. Nothing here compares the cells with the header, so callers must pass them
// in header order, with an empty cell where a column has no value.
void RbTable::Add(std::vector<RbCell> cells) {
  rows.push_back(RbTableRow{RbRowKind::Cells, std::move(cells)});
}

// A note is a row with a single cell, whatever the column count. The cell's second member stays
// false, the same flag the machine rows set when a shift falls short.
void RbTable::AddNote(std::string text) {
  rows.push_back(RbTableRow{RbRowKind::Note, {RbCell{std::move(text), false}}});
}

namespace {

// The no-break space keeps a figure and its unit, or a label and its machine letter, from being
// parted at a line wrap.
const char* const kNbsp = "\u00a0";
const char* const kEmDash = "\u2014";
const char* const kTimes = "\u00d7";
const char* const kMiddleDot = "\u00b7";
const char* const kNoProjector = "No projector in the scene.";

// The tables' print style.
constexpr RbNumberStyle const& kCell = kRbTableNumbers;

std::string Hpb(maxon::Vec3 const& hpb) {
  return RbSigned(hpb.x, 1, kCell) + " / " + RbSigned(hpb.y, 1, kCell) + " / " + RbSigned(hpb.z, 1, kCell);
}

// Takes a value already in percent: nothing is multiplied by 100 here.
std::string Pct(double percent) { return RbSigned(percent, 2, kCell) + kNbsp + "%"; }

// Machines of a rig, in 64 bits so that absurd rig sizes cannot overflow.
std::int64_t Machines(RbProjectorInfo const& info) {
  // A count of zero or below is taken as 1, so 0 rows by 3 columns gives 3 machines. Both factors
  // are widened before the product; widening the result would come too late.
  return std::int64_t(std::max(info.rows, 1)) * std::int64_t(std::max(info.columns, 1));
}

// Joins brand and model, with the dash standing in only when both are empty. A 2 by 2 rig gets "
// (rig of 4)" after its name.
std::string ModelOf(RbProjectorInfo const& info) {
  std::string text = info.brand.empty() ? info.model : info.brand + " " + info.model;
  // A cell never stays empty for a missing value.
  if (text.empty()) text = kEmDash;
  std::int64_t n = Machines(info);
  if (n > 1) text += " (rig of " + std::to_string(n) + ")";
  return text;
}

// Asks for the listed units as well as the counts, since the machine rows are made from the units.
// The inventory and the power budget multiply by Machines alone, so they count a rig even where
// this answers false.
bool IsRig(RbProjectorInfo const& info) { return Machines(info) > 1 && info.units.size() > 1; }

// Index 0 gives "a" and 25 gives "z"; from 26 on the one-based number is used, so 26 gives "27".
// The index is widened before adding 1 so that the largest 32-bit value cannot overflow.
std::string MachineLetter(std::int32_t index) {
  if (index >= 0 && index <= 25) return std::string(1, static_cast<char>('a' + index));
  return std::to_string(std::int64_t(index) + 1);
}

// Turns centimetres into metres. Only X goes through the signed format; Y and Z are written as
// plain numbers.
std::string Position(maxon::Vec3 const& p, int decimals) {
  return RbSigned(RbCmToMetres(p.x), decimals, kCell) + " / " +
         RbNumber(RbCmToMetres(p.y), decimals, kCell, RbZeros::Trimmed) + " / " +
         RbNumber(RbCmToMetres(p.z), decimals, kCell, RbZeros::Trimmed);
}

// Describes the rig in one line, used below its row in the placement table and inside the rig's
// heading in the rigs table.
std::string RigNote(RbProjectorInfo const& info) {
  std::int32_t rows = std::max(info.rows, 1);
  std::int32_t columns = std::max(info.columns, 1);
  std::int64_t n = Machines(info);
  std::string text = "Rig " + std::to_string(rows) + " " + kTimes + " " + std::to_string(columns) +
                     " " + kEmDash + " " + std::to_string(n) + " machines";
  bool pair = info.units.size() >= 2;
  if (info.rows > 1) {
    // The pitch is the distance between the first and last unit divided by the gaps between rows:
    // 3 rows with offsets of -40 and 40 cm give 80 / 2 = 40 cm. This relies on the units being
    // ordered so that the first and last lie at opposite ends of the rig. With fewer than two
    // units it is 0. The test on rows above keeps the divisor at 1 or more.
    double pitch =
        pair ? std::fabs(info.units.back().offsetY - info.units.front().offsetY) / (info.rows - 1)
             : 0.0;
    text += ", " + RbMetres(pitch, 2, kCell) + " apart";
  }
  if (info.columns > 1) {
    double pitch = pair ? std::fabs(info.units.back().offsetX - info.units.front().offsetX) /
                              (info.columns - 1)
                        : 0.0;
    text += ", " + RbMetres(pitch, 2, kCell) + " across";
  }
  if (info.lumens > 0) {
    // Spells out the sum, so 4 machines of 20000 lumens show both the product and its result of
    // 80000. The count goes through double, as a 32-bit product could overflow.
    text += std::string(" ") + kMiddleDot + " " + std::to_string(n) + " " + kTimes + " " +
            RbNumber(info.lumens, 0, kCell) + " = " + RbNumber(double(n) * info.lumens, 0, kCell) + " lm";
  }
  return text;
}

// Where the picture lands when that is known, else the surface its group stands for.
std::string SurfaceOf(RbProjectorInfo const& p) {
  // A surveyed picture that lands on nothing says so in words, while a projector without a survey
  // and without a group gets the dash, so the two cases stay distinguishable.
  if (p.surveyed) return p.landsOn.empty() ? std::string("no surface") : p.landsOn;
  return p.group.empty() ? kEmDash : p.group;
}

// Why a projector gives no light, as the placement's lux says it; empty while it gives light.
std::string DarkState(RbProjectorInfo const& p) {
  // The order decides which reason is shown when several hold: the generator first, then the
  // projector's own switch, then the lamp. Callers use the empty string as the test for "gives
  // light".
  return !p.generator ? "generator off" : !p.active ? "off" : !p.emits ? "lamp off" : "";
}

// A figure of the plan that the setup checks contradict, said as planned.
const char* const kPlanned = " planned";

// The note below a row whose figures are marked, for `count` projectors listed in
// `labels`: where the marks come from and where the report says how the pictures land.
std::string PlannedNote(std::string const& labels, std::size_t count, bool realDistance) {
  // The count only chooses between singular and plural; the labels arrive already joined.
  const bool many = count > 1;
  return std::string("Figures marked \"planned\" are the plan's: the picture") + (many ? "s of " : " of ") + labels +
         (many ? " do" : " does") + " not land as planned" +
         (realDistance ? "; the distance is where it lands, along the lens's axis" : "") + " " + kEmDash + " see \"" +
         kRbChecksTitle + "\".";
}

RbTable PlacementTable(RbSceneData const& scene) {
  RbTable table;
  table.header = {"ID",       "Surface", "Position X/Y/Z (m)", "Aim H/P/B",
                  "Distance", "Shift H", "Shift V",            "Lux"};
  // One width per header entry, adding up to 100. A new column needs an entry in both lists and a
  // cell in both the projector and machine rows below.
  table.widths = {9.5, 9.5, 20, 20, 10, 10.5, 10.5, 10};
  table.emptyText = kNoProjector;
  for (RbProjectorInfo const& p : scene.projectors) {
    std::string lux = DarkState(p);
    bool planned = false;
    if (lux.empty()) {
      lux = "~" + RbNumber(p.lux, 0, kCell);
      // The comma joins both assignments under the one condition, so the mark on the figure and
      // the note that explains it come together. A dark projector never gets here, as its cell
      // holds a reason and no figure.
      if (p.luxContradicted) lux += kPlanned, planned = true;
    }
    // Off its throw, the distance where the picture lands; on nothing, the throw planned.
    const bool real = p.throwContradicted && p.landsFarCm > 0;
    std::string distance = p.throwCm > 0 ? RbMetres(p.throwCm, 1, kCell) : kEmDash;
    if (real) {
      // The landing distance replaces the planned throw and carries no mark, being no figure of
      // the plan. A contradicted throw of 500 cm with a far landing of 620 shows the landing
      // range; with a far landing of 0 it shows the throw marked as planned.
      distance = RbMetresRange(p.landsNearCm, p.landsFarCm, kCell, RbZeros::Trimmed);
    } else if (p.throwContradicted && p.throwCm > 0) {
      distance += kPlanned, planned = true;
    }
    table.Add({{p.label},
               {SurfaceOf(p)},
               {Position(p.position, 1)},
               {Hpb(p.hpb)},
               {distance},
               {Pct(p.rigShiftX)},
               {Pct(p.rigShiftY)},
               {lux}});
    // Added straight after the projector's row, before any machine rows, because a note belongs to
    // the row above it.
    if (planned || real) table.AddNote(PlannedNote(p.label, 1, real));
    if (!IsRig(p)) continue;
    table.AddNote(RigNote(p));
    for (RbStackUnit const& u : p.units) {
      std::string id = p.label + kNbsp + kMiddleDot + kNbsp + MachineLetter(u.index);
      // Empty cells hold the places of surface, distance and lux, which are given once on the
      // projector's row. Positions take two decimals here against one above, as machines of a rig
      // may stand only centimetres apart.
      table.rows.push_back(RbTableRow{RbRowKind::Machine,
                                      {{id},
                                       {},
                                       {Position(u.position, 2)},
                                       {Hpb(u.hpb)},
                                       {},
                                       {Pct(u.shiftX), u.shortX},
                                       {Pct(u.shiftY), u.shortY},
                                       {}}});
    }
  }
  return table;
}

std::string OffsetText(RbStackUnit const& u) {
  std::string text;
  // Offsets are in centimetres, so anything up to half a millimetre counts as none. With both axes
  // under that limit the dash is returned without a unit.
  if (std::fabs(u.offsetY) > 0.05) text = RbSigned(RbCmToMetres(u.offsetY), 2, kCell) + " up";
  if (!text.empty() && std::fabs(u.offsetX) > 0.05) text += ", ";
  if (std::fabs(u.offsetX) > 0.05) text += RbSigned(RbCmToMetres(u.offsetX), 2, kCell) + " across";
  return text.empty() ? std::string(kEmDash) : text + " m";
}

RbTable StacksTable(RbSceneData const& scene) {
  RbTable table;
  table.header = {"Rig", "Unit", "Slot", "Offset", "Shift H", "Shift V", "How it lands"};
  // Again one width per header entry, 100 in all, with the verdict text taking the largest share.
  table.widths = {8, 8, 16, 11, 11, 11, 35};
  table.emptyText = "No rig in the scene: every projector is a single machine.";
  for (RbProjectorInfo const& p : scene.projectors) {
    if (!IsRig(p)) continue;
    table.AddNote(p.label + " " + kMiddleDot + " " + ModelOf(p) + " " + kEmDash + " " +
                  RigNote(p));
    for (RbStackUnit const& u : p.units) {
      std::string slot;
      // Row and column are stored from 0 and shown from 1. An axis with a single position is left
      // out, so a 3 by 1 rig reads "row 2" and a 2 by 2 rig "row 2, col 1".
      if (p.rows >= 2) slot = "row " + std::to_string(std::int64_t(u.row) + 1);
      if (p.rows >= 2 && p.columns >= 2) slot += ", ";
      if (p.columns >= 2) slot += "col " + std::to_string(std::int64_t(u.column) + 1);
      if (slot.empty()) slot = kEmDash;
      RbCell verdict;
      // Tested first, because without an image circle there is no reach to judge the shift
      // against, and neither of the other verdicts could be given.
      if (!p.rigCircleValid) {
        verdict = {std::string("no image circle for this model ") + kEmDash +
                       " this is what the slot demands, not what the lens reaches",
                   true};
      } else if (u.fallsShort) {
        verdict = {std::string("shift runs out ") + kEmDash + " this one lands " +
                       RbNumber(u.shortfallCm, 1, kCell, RbZeros::Trimmed) + " cm off the shared image",
                   true};
      } else {
        verdict = {std::string("lens shift ") + kEmDash + " on the shared image", false};
      }
      table.rows.push_back(RbTableRow{RbRowKind::Machine,
                                      {{p.label},
                                       {MachineLetter(u.index)},
                                       {slot},
                                       {OffsetText(u)},
                                       {Pct(u.shiftX), u.shortX},
                                       {Pct(u.shiftY), u.shortY},
                                       verdict}});
    }
    // Concerns the rig as a whole, so it follows the last of its machine rows.
    if (!p.rigConverges) {
      table.AddNote("The lens cannot span this frame at " + RbMetres(p.widthCm, 2, kCell) +
                    " of image: no single shift puts every machine on the same rectangle, and "
                    "the machines stay parallel, so their pictures land apart. Tighten the "
                    "frame, or change the lens.");
    }
  }
  return table;
}

RbTable InventoryTable(RbSceneData const& scene) {
  RbTable table;
  table.header = {"ID", "Model", "Brightness", "Resolution", "Lens", "Power"};
  table.emptyText = kNoProjector;
  for (RbProjectorInfo const& p : scene.projectors) {
    std::int64_t n = Machines(p);
    std::string brightness = "unknown";
    if (p.lumens > 0) {
      brightness = RbNumber(p.lumens, 0, kCell) + " lm";
      if (n >= 2) brightness = std::to_string(n) + " " + kTimes + " " + brightness;
    }
    std::string resolution = p.resX > 0 && p.resY > 0
                                 ? std::to_string(p.resX) + kTimes + std::to_string(p.resY)
                                 : std::string(kEmDash);
    std::string lens = p.lens;
    if (p.throwMin > 0 && p.throwMax > 0) {
      // The lower end alone sets the decimals for both ends: a lens from 0.8 to 1.2 is written
      // with two, one from 1.2 to 1.8 with one.
      int d = p.throwMin < 1 ? 2 : 1;
      // Ends closer than 0.005 are taken as a fixed lens and written as a single ratio.
      std::string ratio = std::fabs(p.throwMax - p.throwMin) < 0.005
                              ? RbNumber(p.throwMin, d, kCell) + ":1"
                              : RbRange(RbNumber(p.throwMin, d, kCell), RbNumber(p.throwMax, d, kCell), kCell) + ":1";
      lens = lens.empty() ? ratio : lens + " " + kMiddleDot + " " + ratio;
    }
    if (lens.empty()) lens = kEmDash;
    // A negative power means no figure, while 0 is a figure and is printed. Custom projectors read
    // "unknown" whatever their power holds; the power budget applies the same rule, so change both
    // together.
    std::string power = !p.custom && p.powerW >= 0 ? RbNumber(p.powerW * double(n), 0, kCell) + " W"
                                                   : std::string("unknown");
    table.Add({{p.label}, {ModelOf(p)}, {brightness}, {resolution}, {lens}, {power}});
  }
  return table;
}

RbTable SurfacesTable(RbSceneData const& scene) {
  RbTable table;
  table.header = {"Surface", "Projectors", "Images", "Area", "Illuminance"};
  table.emptyText = kNoProjector;
  // The map sorts by name, so this list keeps the surfaces in the order the scene first names
  // them.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const RbProjectorInfo*>> groups;
  for (RbProjectorInfo const& p : scene.projectors) {
    // Where the picture lands when that is known, else the surface its group stands for.
    const std::string key = p.surveyed ? SurfaceOf(p) : p.group;
    // An ungrouped projector without a survey keeps the empty key here instead of the dash, which
    // is what the row's name later tests for. The stored pointers stay good because the scene is
    // const and outlives the call.
    auto [it, added] = groups.try_emplace(key);
    if (added) order.push_back(key);
    it->second.push_back(&p);
  }
  for (std::string const& name : order) {
    auto const& members = groups[name];
    std::string labels, marked;
    std::size_t markedCount = 0;
    double width = 0, height = 0, area = 0;
    double lo = 0, hi = 0;
    bool lit = false, pictureMarked = false, luxMarked = false;
    std::size_t images = 0;
    for (const RbProjectorInfo* p : members) {
      if (!labels.empty()) labels += ", ";
      labels += p->label;
      // A projector that gives no light throws no image, as the power budget leaves out
      // one switched off.
      if (const std::string dark = DarkState(*p); !dark.empty()) {
        // A dark projector is still listed with its reason, but the jump keeps it out of the image
        // count, the size, the area, the lux range and the marks.
        labels += " (" + dark + ")";
        continue;
      }
      ++images;
      // "Up to" bounds every image: the widest width and the tallest height, which may
      // belong to different images.
      if (p->widthCm > 0) {
        // Images of 4 by 2 m and 3 by 2.5 m give "up to" 4 by 2.5 m, a size neither of them has.
        width = std::max(width, p->widthCm);
        height = std::max(height, p->heightCm);
      }
      // A plain sum of the images, 8 + 7.5 = 15.5 m² for those two; where pictures overlap, the
      // shared part counts each time.
      area += RbCmToMetres(p->widthCm) * RbCmToMetres(p->heightCm);
      if (p->lux > 0) {
        // The first lux above 0 sets both ends. Starting from the initial 0 would hold the lower
        // end at 0 for good.
        lo = lit ? std::min(lo, p->lux) : p->lux;
        hi = lit ? std::max(hi, p->lux) : p->lux;
        lit = true;
      }
      pictureMarked = pictureMarked || p->pictureContradicted;
      luxMarked = luxMarked || (p->luxContradicted && p->lux > 0);
      if (p->pictureContradicted || p->luxContradicted) {
        marked += (marked.empty() ? "" : ", ") + p->label;
        ++markedCount;
      }
    }
    std::string imagesText = kEmDash;
    if (width > 0) {
      std::string size = RbNumber(RbCmToMetres(width), 2, kCell, RbZeros::Trimmed) + " " + kTimes + " " +
                         RbNumber(RbCmToMetres(height), 2, kCell, RbZeros::Trimmed) + " m";
      imagesText = images == 1 ? size : std::to_string(images) + " images, up to " + size;
      if (pictureMarked) imagesText += kPlanned;
    }
    std::string areaText = area > 0 ? RbNumber(area, 0, kCell) + " m\u00b2" : std::string(kEmDash);
    if (area > 0 && pictureMarked) areaText += kPlanned;
    std::string lux = "off";
    if (lit) {
      // Figures are printed as whole numbers, so a spread under half a lux is given as one value
      // instead of a range with two equal ends.
      lux = hi - lo < 0.5 ? "~" + RbNumber(lo, 0, kCell) + " lux"
                          : RbRange(RbNumber(lo, 0, kCell), RbNumber(hi, 0, kCell), kCell) + " lux";
      if (luxMarked) lux += kPlanned;
    }
    table.Add({{name.empty() ? "Ungrouped" : name}, {labels}, {imagesText}, {areaText}, {lux}});
    if (!marked.empty()) table.AddNote(PlannedNote(marked, markedCount, false));
  }
  // Objects before a surface that catch most of a picture get a row of their own: the
  // share they take, the picture's figures staying with its surface's row.
  for (RbProjectorInfo const& p : scene.projectors) {
    // Unlike the surfaces above, these are not grouped: two projectors caught by the same object
    // give two rows. The share is a fraction, so 0.6 prints as 60 %.
    if (p.caughtBy.empty() || !DarkState(p).empty()) continue;
    table.Add({{p.caughtBy},
               {p.label + " (" + RbNumber(100.0 * p.caughtShare, 0, kCell) + " % of its picture)"},
               {kEmDash},
               {kEmDash},
               {kEmDash}});
  }
  return table;
}

RbTable PowerTable(RbSceneData const& scene) {
  RbTable table;
  table.header = {"Item", "Value"};
  table.emptyText = kNoProjector;
  // Leaves the table without rows, so that the empty text applies instead of a budget full of
  // zeros.
  if (scene.projectors.empty()) return table;
  std::int64_t active = 0, units = 0, missing = 0;
  double total = 0;
  for (RbProjectorInfo const& p : scene.projectors) {
    // Only the projector's own switch is looked at: one whose lamp or generator is off still
    // counts towards the power.
    if (!p.active) continue;
    ++active;
    std::int64_t n = Machines(p);
    units += n;
    if (p.custom || p.powerW < 0) {
      // Counts projectors, not machines. They add nothing to the total, so the count is shown
      // beside it to tell the reader that the real power is higher.
      ++missing;
    } else {
      total += p.powerW * double(n);
    }
  }
  double current = total / 230.0;
  // Rounded up, as a part of a circuit still needs a whole one: 6000 W is 26.1 A, and 26.1 / 12.8
  // = 2.04 gives 3 circuits.
  double circuits = total > 0 ? std::ceil(current / 12.8) : 0.0;
  std::string projectors = std::to_string(active) + " active of " +
                           std::to_string(scene.projectors.size());
  // The machine count is added only when a rig makes it differ from the projector count.
  if (units > active) projectors += " (" + std::to_string(units) + " units)";
  std::string power = RbNumber(total, 0, kCell) + " W";
  if (missing > 0) power += " (" + std::to_string(missing) + " without a published figure)";
  table.Add({{"Projectors"}, {projectors}});
  table.Add({{"Total power"}, {power}});
  table.Add({{"Current at 230 V"}, {RbNumber(current, 1, kCell) + " A"}});
  table.Add({{"16 A circuits"}, {RbFixed(circuits, 0) + " dedicated"}});
  // One watt is about 3.412 BTU/h, all power being taken as heat: 6000 W gives 20472.
  table.Add({{"Heat output"}, {"~ " + RbNumber(total * 3.412, 0, kCell) + " BTU/h"}});
  table.Add({{"Per hour of operation"}, {"~ " + RbNumber(total / 1000.0, 2, kCell) + " kWh"}});
  return table;
}

}  // namespace

// The only way into the builders above. Each reads the scene, changes nothing in it and returns a
// table of its own, so the calls may come in any order. The inventory is also the answer for a
// source value with no case here, so a new source needs its own case or it silently shows the
// inventory.
RbTable RbBuildTable(RbTableSource source, RbSceneData const& scene) {
  switch (source) {
    case RbTableSource::Placement: return PlacementTable(scene);
    case RbTableSource::Surfaces: return SurfacesTable(scene);
    case RbTableSource::PowerBudget: return PowerTable(scene);
    case RbTableSource::Rigs: return StacksTable(scene);
    default: return InventoryTable(scene);
  }
}

}  // namespace cinema
