// The info sheet gadget: rebuilds its datasheet from the shared database when the host
// hands it new ids or the scene changes, and draws it read-only. Main thread only.
#include "gadgets/info_sheet_gadget.h"

#include "ground/plugin_ids.h"
#include "gadgets/am_gadget_area.h"
#include "optics/projector_optics.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "database/shared_projector_database.h"
#include "settings/projector_values.h"

#include "ProjectorDatabase.h"

#include <cinema/customgui.h>
#include <cinema/dialogs.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>

namespace cinema {
namespace infosheet {

namespace {

std::string Printf(const char* format, double a, double b, double c) { return FormatText(format, a, b, c); }

// An id stored as text: only digits count, and a number too long for an id is none.
int32_t TextId(const std::string& text) {
  // from_chars would take a leading minus or stop quietly at the first odd character, so the digit
  // test comes first: "-5" and "12a" both give 0.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A run of digits beyond the int32 range, such as "99999999999", makes from_chars report an
  // error and comes out as 0 too.
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

// Turns a failed lookup into an empty text, so callers can pass a lookup's result straight in;
// DrawSection shows an empty value as "N.C".
template <typename Record>
std::string LabelOf(const Record* r) {
  return r ? r->Label : std::string();
}

// Only a missing half is replaced: "4" and "" give "4 / N.C". Two empty halves would give "N.C /
// N.C", so callers that want a blank cell test for that case first.
std::string Join(const std::string& a, const std::string& b) {
  return (a.empty() ? "N.C" : a) + " / " + (b.empty() ? "N.C" : b);
}

// Cells are laid out two a row in push order, so the order here is the layout. An unknown figure
// is still pushed with an empty value; leaving it out would shift the cells after it to the other
// column.
void Imaging(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p, Sheet& sheet) {
  Section s{"IMAGING", {}};
  s.cells.push_back({"CHIP TECHNOLOGY", LabelOf(db.GetChipTechnologyById(TextId(p.IdChipTechnology)))});
  s.cells.push_back({"LAMP TYPE", LabelOf(db.GetLampTypeById(TextId(p.IdLampType)))});
  s.cells.push_back({"RESOLUTION", p.MatrixH > 0 && p.MatrixV > 0
                                       ? std::to_string(p.MatrixH) + " x " + std::to_string(p.MatrixV)
                                       : std::string()});
  s.cells.push_back({"IMAGE RATIO", ImageRatio(p.ImageRatioH, p.ImageRatioV, p.MatrixH, p.MatrixV)});
  s.cells.push_back({"CHIP SIZE", Num(p.ChipSizeD, "%.2f in")});
  s.cells.push_back({"REFRESH RATE", Num(p.RefreshRate, "%.0f Hz")});
  s.cells.push_back({"CONTRAST", IntNum(p.ContrastRatio, ":1")});
  s.cells.push_back({"QUAD PIXEL DRIVE", p.HasQuadPixelDrive ? "Yes" : "No"});
  sheet.sections.push_back(std::move(s));
}

void Physical(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
              const kestrune::AccessoryFrameRecord* frame, Sheet& sheet) {
  Section s{"PHYSICAL AND ELECTRICAL", {}};
  // One known measure is enough to print all three, so a width of 0.5 alone gives "0.500 x 0.000 x
  // 0.000 m".
  s.cells.push_back({"DIMENSIONS (W x H x D)", p.Width > 0.0 || p.Height > 0.0 || p.Depth > 0.0
                                                   ? Printf("%.3f x %.3f x %.3f m", p.Width, p.Height, p.Depth)
                                                   : std::string()});
  s.cells.push_back({"WEIGHT", Num(p.Weight, "%.1f kg")});
  s.cells.push_back({"CHASSIS COLOUR", LabelOf(db.GetChassisColorById(p.IdChassisColor))});
  s.cells.push_back({"LENS MOUNTING", LabelOf(db.GetLensMountingById(p.IdLensMounting))});
  s.cells.push_back({"POWER (STRIKE / NORMAL / ECO)", Power(p.PowerStrike220, p.PowerNormal220, p.PowerEco220)});
  s.cells.push_back({"MAX TILT (V / H)", Pair(p.VInclination, p.HInclination, "%.0f deg")});
  s.cells.push_back({"STACK MAX WITH NO FRAME", IntNum(p.StackMaxWNF, "")});
  // The frame cell is the eighth. Seven cells already take four rows, so the section keeps its
  // height with or without a frame.
  if (frame) {
    const std::string table = IntNum(frame->StackMaxTableMount, "");
    const std::string ceiling = IntNum(frame->StackMaxCeilingMount, "");
    s.cells.push_back(
        {"WITH FRAME (TABLE / CEILING)", table.empty() && ceiling.empty() ? std::string() : Join(table, ceiling)});
  }
  sheet.sections.push_back(std::move(s));
}

void Lens(const kestrune::ProjectorDatabase& db, const Inputs& in, Sheet& sheet) {
  Section s{"LENS", {}};
  const kestrune::LensRecord* lens = in.ids.lensId > 0 ? db.GetLensById(in.ids.lensId) : nullptr;
  // Without a lens the section keeps its two leading captions with empty values, rather than
  // vanishing from the sheet.
  if (!lens) {
    s.cells = {{"MODEL", {}}, {"REFERENCE", {}}};
    sheet.sections.push_back(std::move(s));
    return;
  }
  const kestrune::RelationRecord* relation = db.GetRelation(in.ids.projectorId, in.ids.lensId);
  s.cells.push_back({"MODEL", !lens->Label.empty() ? lens->Label : lens->Model3DName});
  s.cells.push_back({"REFERENCE", lens->Ref});
  s.cells.push_back({"TYPE", LabelOf(db.GetLensTypeById(lens->IdLensType))});
  s.cells.push_back({"F-VALUE", Pair(lens->MinFValue, lens->MaxFValue, "%.1f")});
  // The two ratios are sorted, so the rest can rely on lo <= hi whichever way round the record
  // holds them. Without a relation both are 0, and no range is printed.
  const double lo = relation ? std::min(relation->CommercialRatioMin, relation->CommercialRatioMax) : 0.0;
  const double hi = relation ? std::max(relation->CommercialRatioMin, relation->CommercialRatioMax) : 0.0;
  if (in.lightLoss) {
    // With no relation the losses become -1, which Num and Pair treat as unknown; 0 would read as
    // a real loss of nothing.
    const double w = relation ? relation->LuminosityLossW : -1.0;
    const double t = relation ? relation->LuminosityLossT : -1.0;
    // Equal losses at both ends collapse into one figure: 15 and 15 give "15.0 %", while 10 and 30
    // give "10.0 % / 30.0 %".
    s.cells.push_back({"LIGHT LOSS (WIDE / TELE)", w >= 0.0 && w == t ? Num(w, "%.1f %%") : Pair(w, t, "%.1f %%")});
    std::string atThrow;
    // Projectors at different throws have no single loss, so this test comes before any figure is
    // worked out. With no relation or no live ratio the text stays empty.
    if (in.liveRatioMixed) atThrow = "Multiple";
    else if (relation && in.liveRatio > 0.0) atThrow = LossAtThrow(w, t, lo, hi, in.liveRatio);
    s.cells.push_back({"AT CURRENT THROW", atThrow});
  }
  std::string ratio;
  if (relation && relation->CommercialRatioMax > 0.0) {
    // A range needs two different ends above zero: 1.2 and 1.8 give "1.20 - 1.80", while 0 and 1.8
    // give just "1.80".
    ratio = lo > 0.0 && lo != hi ? FormatText("%.2f - %.2f", lo, hi) : FormatText("%.2f", hi);
  }
  s.cells.push_back({"THROW RATIO", ratio});
  sheet.sections.push_back(std::move(s));
}

} // namespace

std::string Num(double v, const char* format) {
  // Written as a negated comparison so that NaN is rejected along with negative numbers. Zero
  // passes and is printed as a value, unlike in IntNum, where zero counts as unknown.
  if (!(v >= 0.0)) return {};
  return FormatText(format, v);
}

std::string IntNum(int v, const char* suffix) {
  if (v <= 0) return {};
  return std::to_string(v) + suffix;
}

// Empty when both numbers are unknown, so the cell shows one "N.C" instead of two. With the format
// "%.1f", 2 and -1 give "2.0 / N.C".
std::string Pair(double a, double b, const char* format) {
  const std::string x = Num(a, format), y = Num(b, format);
  if (x.empty() && y.empty()) return {};
  return Join(x, y);
}

// The stored ratio wins when both its parts round to at least 1; otherwise the ratio is reduced
// from the pixel matrix. 1920 x 1080 has a common divisor of 120 and gives "16/9".
std::string ImageRatio(double ratioH, double ratioV, int matrixH, int matrixV) {
  // The bounds keep NaN and huge values away from the integer conversion, which would be undefined
  // for them. Adding 0.5 rounds to nearest, so 0.3 becomes 0 and counts as missing.
  auto whole = [](double v) { return v > 0.0 && v < 2e9 ? int64_t(v + 0.5) : int64_t(0); };
  int64_t h = whole(ratioH), v = whole(ratioV);
  if ((h <= 0 || v <= 0) && matrixH >= 1 && matrixV >= 1) {
    const int g = std::gcd(matrixH, matrixV);
    h = matrixH / g;
    v = matrixV / g;
    // 1920 x 1200 reduces to 8/5 but is shown in its customary form, 16/10. Only a ratio derived
    // from the matrix is rewritten; a stored 8/5 is printed as it is.
    if (h == 8 && v == 5) h = 16, v = 10;
  }
  if (h <= 0 || v <= 0) return {};
  return std::to_string(h) + "/" + std::to_string(v);
}

// The unit is written once at the end, and a missing figure keeps its place: 400, -1 and 250 give
// "400 / N.C / 250 W".
std::string Power(double strike, double normal, double eco) {
  const std::string a = Num(strike, "%.0f"), b = Num(normal, "%.0f"), c = Num(eco, "%.0f");
  if (a.empty() && b.empty() && c.empty()) return {};
  auto nc = [](const std::string& s) { return s.empty() ? std::string("N.C") : s; };
  return nc(a) + " / " + nc(b) + " / " + nc(c) + " W";
}

// Takes w as the loss at lo and t as the loss at hi, and interpolates linearly between them. With
// w 10, t 30, lo 1.2, hi 2.0 and live 1.6, the result is 10 + 20 * 0.4 / 0.8, or "20.0 %".
std::string LossAtThrow(double w, double t, double lo, double hi, double live) {
  if (w >= 0.0 && t >= 0.0) {
    double loss = w;
    // The hi <= lo test must stay ahead of the interpolation, which would otherwise divide by zero
    // for a fixed ratio. Outside the range the loss is held at the nearer end.
    if (hi <= lo || live <= lo) loss = w;
    else if (live >= hi) loss = t;
    else loss = w + (t - w) * (live - lo) / (hi - lo);
    return Num(loss, "%.1f %%");
  }
  // With only one end known, its figure is used at every throw.
  if (w >= 0.0) return Num(w, "%.1f %%");
  if (t >= 0.0) return Num(t, "%.1f %%");
  return {};
}

// Each early return leaves the sections empty, which is how ContentHeight and DrawMsg recognise a
// sheet without data. The mixed case carries no message because DrawMsg has its own text for it.
Sheet Build(const kestrune::ProjectorDatabase* db, const Inputs& in) {
  Sheet sheet;
  if (in.mixed) return sheet;
  const InfoSheetData& ids = in.ids;
  // Tested before the database pointer: Rebuild passes null for a projector without a model, and
  // the other order would report a database that is not loaded.
  if (ids.projectorId <= 0) {
    sheet.message = "No model selected -- this projector is not from the database.";
    return sheet;
  }
  if (!db) {
    sheet.message = "The projector database is not loaded.";
    return sheet;
  }
  const kestrune::ProjectorRecord* p = db->GetProjectorById(ids.projectorId);
  if (!p) {
    sheet.message = "Model " + std::to_string(ids.projectorId) + " is not in this database.";
    return sheet;
  }

  sheet.title = !p->Label.empty() ? p->Label : p->Model3DName;
  if (sheet.title.empty()) sheet.title = "Reference " + std::to_string(ids.projectorId);
  sheet.subtitle = LabelOf(db->GetBrandById(p->IdBrand));
  if (const kestrune::SeriesRecord* series = db->GetSeriesById(p->IdSerie); series && !series->Label.empty())
    sheet.subtitle = sheet.subtitle.empty() ? series->Label : sheet.subtitle + " - " + series->Label;

  const kestrune::AccessoryFrameRecord* frame = nullptr;
  // A custom frame has no record to read, so it only fills the side heading; frame stays null and
  // Physical adds no frame cell.
  if (ids.frameId == -1) {
    sheet.sideTitle = "Frame";
    sheet.sideSubtitle = "Custom Frame";
  } else if (ids.frameId >= 1) {
    // The frame is sought among the accessories linked to this projector, so an id belonging to
    // another model shows nothing. The search ends at the first link with the id, even when it has
    // no frame data.
    for (const kestrune::ProjectorAccessoryRecord* link : db->GetAccessoriesForProjector(ids.projectorId)) {
      if (!link || link->IdAccessory != ids.frameId) continue;
      const kestrune::AccessoryRecord* accessory = db->GetAccessoryById(link->IdAccessory);
      const kestrune::AccessoryFrameRecord* data = accessory ? db->GetAccessoryFrame(link->IdAccessory) : nullptr;
      if (data) {
        sheet.sideTitle = "Frame";
        sheet.sideSubtitle = !accessory->Ref.empty() ? accessory->Ref : accessory->Label;
        frame = data;
      }
      break;
    }
  }

  Imaging(*db, *p, sheet);
  sheet.sections.push_back({"LUMINOSITY",
                            {{"CENTER LUMENS", {}},
                             {"NORMAL (ISO / ANSI)", Pair(p->LumensNormalISO, p->LumensNormalANSI, "%.0f")},
                             {"ECO (ISO / ANSI)", Pair(p->LumensEcoISO, p->LumensEcoANSI, "%.0f")}}});
  Physical(*db, *p, frame, sheet);
  Lens(*db, in, sheet);
  return sheet;
}

// Must agree with the drawing: 44 for the header and 6 spare below, then per section a band of 19
// and 38 for each row of two cells, rounded up. Sections of 8, 3, 7 and 2 cells give 50 + 171 + 95
// + 171 + 57 = 544.
int ContentHeight(const Sheet& sheet, bool mixed) {
  if (mixed || sheet.sections.empty()) return 90;
  int h = 50;
  for (const Section& s : sheet.sections) h += 19 + 38 * int((s.cells.size() + 1) / 2);
  return h;
}

} // namespace infosheet

namespace {

using namespace gadgets;

// Drawing reads only the finished sheet; the database and the scene are consulted in Rebuild.
// Whoever changes ids or mixed must therefore rebuild before redrawing, as SetRefs does.
class InfoSheetArea : public GadgetArea {
public:
  Bool GetMinSize(Int32& w, Int32& h) override {
    w = 320;
    h = Height();
    return true;
  }
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
  // The model (and frame) names over the sheet.
  void DrawHeader(const widgets::Palette& p);
  // A section's band and its cells from y; answers where the next section starts.
  Int32 DrawSection(const widgets::Palette& p, const infosheet::Section& s, Int32 y);

  int Height() const { return infosheet::ContentHeight(sheet, mixed); }

  // Takes the GUI's ids; answers whether the sheet's height changed (it then asks its
  // dialog to measure it again).
  bool SetRefs(const InfoSheetData& data, bool isMixed) {
    // Height depends on both the sheet and the mixed flag, so it is measured before either is
    // replaced.
    const int before = Height();
    ids = data;
    mixed = isMixed;
    Rebuild();
    const bool changed = Height() != before;
    if (changed) LayoutChanged();
    Redraw();
    return changed;
  }

  void Rebuild() {
    infosheet::Inputs in;
    in.ids = ids;
    in.mixed = mixed;
    // The preference and live ratio are kept as well as passed on, because Stale later compares
    // the scene with what this build used.
    lightLossShown = in.lightLoss = ProjectorLensLightLossPref();
    // The call also sets liveRatioMixed through its reference, so the flag can be copied into the
    // inputs only afterwards.
    liveRatio = in.liveRatio = LiveThrowRatio(liveRatioMixed);
    in.liveRatioMixed = liveRatioMixed;
    // Held only while the sheet reads it: a database loaded meanwhile frees the old one after.
    const std::shared_ptr<kestrune::ProjectorDatabase> db =
        mixed || ids.projectorId <= 0 ? nullptr : GetSharedProjectorDatabase();
    sheet = infosheet::Build(db.get(), in);
  }

  // The throw ratio of the selected projectors of this model and lens (the last one's);
  // isMixed when two of them differ.
  double LiveThrowRatio(bool& isMixed) const {
    isMixed = false;
    double ratio = 0.0;
    BaseDocument* doc = GetActiveDocument();
    if (!doc || mixed || ids.projectorId <= 0) return ratio;
    for (BaseObject* op : doc->GetActiveObjects()) {
      if (!op || op->GetType() != ID_PROJECTOR_GENERATOR) continue;
      const BaseContainer* bc = op->GetDataInstance();
      if (!bc || bc->GetInt32(PROJ_MODEL_ID) != ids.projectorId || LensOfFigures(bc) != ids.lensId) continue;
      const double t = ProjectorFloat(bc, PROJ_THROW_RATIO);
      // Compared with the throw before it, with a small tolerance so that rounding noise does not
      // count as a difference. Throws of 1.5 and 1.8 return 1.8 with isMixed set, and the lens
      // section then says "Multiple".
      if (ratio > 0.0 && std::abs(ratio - t) > 1e-6) isMixed = true;
      ratio = t;
    }
    return ratio;
  }

  // Whether a scene change alters what the sheet shows.
  bool Stale() const {
    bool liveMixed = false;
    const double ratio = LiveThrowRatio(liveMixed);
    // The ratios can be compared exactly: both come from the same function, so an unchanged
    // selection yields the same number.
    return ProjectorLensLightLossPref() != lightLossShown || ratio != liveRatio || liveMixed != liveRatioMixed;
  }

  infosheet::Sheet sheet;
  InfoSheetData ids;
  bool mixed = false;
  bool lightLossShown = false;
  double liveRatio = 0.0;
  bool liveRatioMixed = false;
};

void InfoSheetArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  const widgets::Palette& p = ReadPalette();
  const Vector& back = p.background;
  const Vector missing = p.Mix(0.38);
  const Int32 w = GetWidth(), h = GetHeight();
  if (w > 0 && h > 0) paint.Fill(0, 0, w - 1, h - 1, back);
  // Must come before the empty-sheet test, since a mixed selection also has no sections and would
  // otherwise draw a blank message.
  if (mixed) {
    DrawSetFont(FONT_LIST_BOLD);
    DrawSetTextCol(p.Mix(0.6), back);
    paint.Put(12, 20, "Multiple projectors selected");
    DrawSetFont(FONT_LIST);
    DrawSetTextCol(missing, back);
    paint.Put(12, 42, "They are different models, so there is no one datasheet to show.");
    return;
  }
  if (sheet.sections.empty()) {
    DrawSetFont(FONT_LIST);
    DrawSetTextCol(missing, back);
    paint.Put(12, 18, sheet.message);
    return;
  }

  DrawHeader(p);
  // The header fills rows 0 to 42 and its rule row 43, so the first section starts at 44.
  Int32 y = 44;
  for (const infosheet::Section& s : sheet.sections) y = DrawSection(p, s, y);
}

void InfoSheetArea::DrawHeader(const widgets::Palette& p) {
  const Int32 w = GetWidth(), half = w / 2;
  const Vector head = p.Mix(0.09);
  if (w > 0) {
    paint.Fill(0, 0, w - 1, 42, head);
    paint.Fill(0, 43, w - 1, 43, p.background * 0.45 + widgets::kIndigoLift * 0.55);
  }
  const bool side = !sheet.sideTitle.empty();
  // With a frame the title stops short of the middle. At a width of 380, half is 190: the left
  // text runs from 12 to 184 and the right one from 196 to 368.
  const Int32 leftW = side ? half - 18 : w - 24;
  const Int32 rightW = w - half - 18;
  DrawSetFont(FONT_LIST_BOLD);
  DrawSetTextCol(p.Mix(0.95), head);
  paint.Put(12, 6, paint.Fit(sheet.title, leftW, kFit));
  if (side) paint.Put(half + 6, 6, paint.Fit(sheet.sideTitle, rightW, kFit));
  DrawSetFont(FONT_UI);
  DrawSetTextCol(p.Mix(0.6), head);
  paint.Put(12, 23, paint.Fit(sheet.subtitle, leftW, kFit));
  if (side) paint.Put(half + 6, 23, paint.Fit(sheet.sideSubtitle, rightW, kFit));
}

Int32 InfoSheetArea::DrawSection(const widgets::Palette& p, const infosheet::Section& s, Int32 y) {
  const Vector& back = p.background;
  const Vector label = p.Mix(0.6), wash = p.Mix(0.15), band = p.Mix(0.05);
  const Int32 w = GetWidth(), half = w / 2;
  if (w > 0) paint.Fill(0, y, w - 1, y + 18, band);
  DrawSetFont(FONT_CAPTION);
  DrawSetTextCol(label, band);
  // Centred in the band of 19 by the height of the current font, so the caption font has to be set
  // before this line.
  paint.Put(12, y + (19 - DrawGetFontHeight()) / 2, s.title);
  y += 19;
  // Two cells a row, each its caption over its value (or "N.C").
  for (size_t k = 0; k < s.cells.size(); ++k) {
    const infosheet::Cell& c = s.cells[k];
    // Even cells go left and odd ones right: cell 5 lands in the right column of the third row, 76
    // below the first.
    const Int32 cy = y + 38 * Int32(k / 2);
    const Int32 cx = k % 2 == 0 ? 0 : half;
    if (w > 0) {
      paint.Fill(0, cy, w - 1, cy, wash);
      if (k % 2 == 1) paint.Fill(half, cy, half, cy + 37, wash);
    }
    DrawSetFont(FONT_CAPTION);
    DrawSetTextCol(label, back);
    paint.Put(cx + 6, cy + 4, paint.Fit(c.label, half - 12, kFit));
    if (!c.value.empty()) {
      DrawSetFont(FONT_LIST_BOLD);
      DrawSetTextCol(p.Mix(0.95), back);
      paint.Put(cx + 6, cy + 17, paint.Fit(c.value, half - 12, kFit));
    } else {
      DrawSetFont(FONT_LIST);
      DrawSetTextCol(p.Mix(0.38), back);
      paint.Put(cx + 6, cy + 17, "N.C");
    }
  }
  // An odd last cell still takes a full row, so 7 cells advance by 4 rows, or 152. ContentHeight
  // counts the same way; change both together.
  return y + 38 * Int32((s.cells.size() + 1) / 2);
}

// Keeps its own copy of the ids and the mixed flag, which GetData hands back, and passes them to
// the area for display.
class InfoSheetGui : public iCustomGui {
public:
  InfoSheetGui(const BaseContainer& settings, CustomGuiData* plugin) : iCustomGui(settings, plugin) {}
  Bool CreateLayout() override {
    GroupBorderSpace(0, 0, 0, 0);
    AddUserArea(1000, BFH_SCALEFIT | BFV_SCALEFIT);
    AttachUserArea(area, 1000, USERAREAFLAGS::COREMESSAGE);
    return true;
  }
  Bool InitValues() override {
    area.SetRefs(data, mixed);
    return true;
  }
  // The sheet follows the scene: the throw ratio of the selection and the light-loss
  // preference change what its lens section says.
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override {
    // Stale recomputes only the preference and the live throw, so scene changes that leave both
    // alone cost no database lookup or redraw.
    if (id == EVMSG_CHANGE && area.Stale()) {
      const int before = area.Height();
      area.Rebuild();
      // Switching the light-loss preference adds or removes two lens cells, taking the section
      // from 5 cells to 7 and the sheet up by one row of 38.
      if (area.Height() != before) area.LayoutChanged();
      area.Redraw();
      SendParentMessage(BaseContainer(BFM_LAYOUT_CHANGED));
    }
    return iCustomGui::CoreMessage(id, msg);
  }
  Int32 CustomGuiWidth() override { return 380; }
  Int32 CustomGuiHeight() override { return area.Height(); }
  Bool SetData(const TriState<GeData>& value) override {
    // A value without this data type leaves the previous ids in place; the mixed flag is taken
    // either way.
    if (const auto* d = static_cast<const InfoSheetData*>(value.GetValue().GetCustomDataType(ID_INFO_SHEET_DATA)))
      data = *d;
    mixed = value.GetTri();
    if (area.SetRefs(data, mixed)) SendParentMessage(BaseContainer(BFM_LAYOUT_CHANGED));
    return true;
  }
  TriState<GeData> GetData() override { return TriState<GeData>(GeData(ID_INFO_SHEET_DATA, data), mixed); }

  InfoSheetArea area;
  InfoSheetData data;
  bool mixed = false;
};

} // namespace

// Returns null when memory runs out instead of throwing.
iCustomGui* NewInfoSheetGui(const BaseContainer& settings, CustomGuiData* plugin) {
  return new (std::nothrow) InfoSheetGui(settings, plugin);
}

} // namespace cinema
