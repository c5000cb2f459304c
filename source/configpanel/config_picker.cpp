/*
 * Turns one brand's catalogue records into two drawn lists, series and models. Loading filters and
 * sorts the records into items, groups them, shortens the series names and selects the group of
 * the current model. Groups refer to items by position, so items must not be reordered once the
 * groups are built. Both lists draw from the shared data and leave a hit rectangle for each row in
 * view, carrying the row's action and value. Without data they draw no rows and refuse input.
 */
#include "configpanel/config_picker.h"

#include "database/shared_projector_database.h"
#include "widgets/painter.h"

#include <ProjectorDatabase.h>

#include <algorithm>

namespace cinema {

namespace {

std::string ModelLabel(const kestrune::ProjectorRecord& r) {
  if (!r.Label.empty()) return r.Label;
  if (!r.Ref.empty()) return r.Ref;
  return "Projector";
}

// A rating the catalogue lacks is held as -1.
double ModelLumens(const kestrune::ProjectorRecord& r) {
  // A rating of 0 counts as given. With neither rating present the model gets 0 and sorts behind
  // the brighter ones.
  if (r.LumensNormalISO >= 0.0) return r.LumensNormalISO;
  if (r.LumensNormalANSI >= 0.0) return r.LumensNormalANSI;
  return 0.0;
}

// UTF-8 continuation bytes have the top bits 10: in the pair C3 A9, only A9 matches.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool IsTrimmed(char c) { return c == ' ' || c == '-' || c == '_'; }

} // namespace

// ---------------------------------------------------------------- PickerData

void PickerData::Load(int brandId, int modelId) {
  // The shared pointer keeps the database alive while LoadFrom reads it; a brand below 1 does not
  // ask for it at all.
  const std::shared_ptr<kestrune::ProjectorDatabase> db =
      brandId >= 1 ? GetSharedProjectorDatabase() : std::shared_ptr<kestrune::ProjectorDatabase>();
  LoadFrom(db.get(), brandId, modelId);
}

void PickerData::LoadFrom(const kestrune::ProjectorDatabase* db, int brandId, int modelId) {
  // Everything is cleared before the early return, so no brand or no database leaves empty lists
  // instead of the previous brand's.
  items.clear();
  groups.clear();
  hasAllGroup = false;
  selectedGroup = 0;
  selectedModelId = modelId;
  if (!db || brandId < 1) return;

  for (const kestrune::ProjectorRecord& r : db->GetProjectors()) {
    if (r.IdBrand != brandId) continue;
    Item item;
    item.id = r.IdProjector;
    item.label = ModelLabel(r);
    // A series id without a record leaves the series empty, and BuildGroups then treats the model
    // as one without a series.
    if (r.IdSerie >= 1)
      if (const kestrune::SeriesRecord* s = db->GetSeriesById(r.IdSerie)) item.series = s->Label;
    item.lumens = ModelLumens(r);
    items.push_back(std::move(item));
  }
  // Brightest first, then by label. BuildGroups walks the items in this order, so the models
  // inside every group are sorted too.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.lumens != b.lumens) return a.lumens > b.lumens;
    return a.label < b.label;
  });
  BuildGroups();
  ShortenLabels();
  // A model that is in no group leaves the selection at 0, the "All" row when there are groups.
  if (selectedModelId != 0) {
    const Int32 g = GroupOfModel(selectedModelId);
    if (g >= 0) selectedGroup = g;
  }
}

void PickerData::BuildGroups() {
  groups.clear();
  hasAllGroup = false;
  for (Int32 i = 0; i < Int32(items.size()); ++i) {
    const Item& item = items[size_t(i)];
    Group* group = nullptr;
    if (!item.series.empty()) {
      for (Group& g : groups)
        if (g.isSeries && g.name == item.series) group = &g;
      if (!group) {
        // The pointer is taken after push_back, which may move the existing groups in memory.
        groups.push_back({item.series, item.series, true, 0.0, {}});
        group = &groups.back();
      }
    } else {
      // A model without a series gets a group to itself, even if another model has the same label.
      groups.push_back({item.label, item.label, false, 0.0, {}});
      group = &groups.back();
    }
    group->itemIndices.push_back(i);
    group->maxLumens = std::max(group->maxLumens, item.lumens);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    // Groups of a single model without a series come before the series; within each kind the
    // brightest leads.
    if (a.isSeries != b.isSeries) return !a.isSeries;
    if (a.maxLumens != b.maxLumens) return a.maxLumens > b.maxLumens;
    return a.name < b.name;
  });
  // One group holding everything says nothing: the brand shows no series rows.
  if (groups.size() == 1 && groups.front().itemIndices.size() == items.size()) groups.clear();
  if (groups.empty()) return;
  Group all{"All", "All", false, 0.0, {}};
  for (Int32 i = 0; i < Int32(items.size()); ++i) all.itemIndices.push_back(i);
  // Inserted after the sort so that it stays at index 0, where GroupOfModel expects it. Two models
  // of one series plus one without give All (3), the lone model (1) and the series (2).
  groups.insert(groups.begin(), std::move(all));
  hasAllGroup = true;
}

// Removes what all series names share at both ends: "Pro A Series" and "Pro B Series" share 4
// characters in front and 7 behind, leaving "A" and "B".
void PickerData::ShortenLabels() {
  for (Group& g : groups) g.shortName = g.name;
  std::vector<Group*> series;
  for (Group& g : groups)
    if (g.isSeries) series.push_back(&g);
  if (series.size() < 2) return;

  const std::string& first = series.front()->name;
  // Both lengths start at the whole first name and can only shrink as further names are compared.
  size_t prefix = first.size(), suffix = first.size();
  for (size_t k = 1; k < series.size(); ++k) {
    const std::string& name = series[k]->name;
    size_t p = 0;
    while (p < prefix && p < name.size() && name[p] == first[p]) ++p;
    prefix = p;
    size_t s = 0;
    while (s < suffix && s < name.size() && name[name.size() - 1 - s] == first[first.size() - 1 - s]) ++s;
    suffix = s;
  }
  // Cut only between whole characters, so a shortened name stays valid UTF-8.
  while (prefix > 0 && prefix < first.size() && IsContinuation(first[prefix])) --prefix;
  while (suffix > 0 && IsContinuation(first[first.size() - suffix])) --suffix;

  // If one name would have nothing left, all keep their full names: "EX" beside "EX-Pro" shares 2
  // characters, and "EX" is shorter than the 3 needed.
  for (const Group* g : series)
    if (g->name.size() < prefix + suffix + 1) return;
  if (prefix == 0 && suffix == 0) return;

  for (Group* g : series) {
    std::string cut = g->name.substr(prefix, g->name.size() - prefix - suffix);
    size_t a = 0, b = cut.size();
    while (a < b && IsTrimmed(cut[a])) ++a;
    while (b > a && IsTrimmed(cut[b - 1])) --b;
    cut = cut.substr(a, b - a);
    // A remainder made up only of separators is trimmed to nothing, and that series keeps its full
    // name.
    if (!cut.empty()) g->shortName = cut;
  }
}

// Without groups, or with a selection out of range, the answer is all items. The reference points
// into this object, so it should not be held across a new load.
std::vector<Int32>& PickerData::Visible() {
  if (!groups.empty() && selectedGroup >= 0 && selectedGroup < Int32(groups.size()))
    return groups[size_t(selectedGroup)].itemIndices;
  allIndices.clear();
  for (Int32 i = 0; i < Int32(items.size()); ++i) allIndices.push_back(i);
  return allIndices;
}

Int32 PickerData::GroupOfModel(Int32 modelId) const {
  // Starts past the "All" group, which holds every model and would otherwise always match first.
  for (size_t g = hasAllGroup ? 1 : 0; g < groups.size(); ++g)
    for (Int32 i : groups[g].itemIndices)
      if (items[size_t(i)].id == modelId) return Int32(g);
  return -1;
}

Int32 PickerData::SeriesCount() const {
  return Int32(std::count_if(groups.begin(), groups.end(), [](const Group& g) { return g.isSeries; }));
}

// ---------------------------------------------------------------- the lists

namespace {

// Width from the digit of the list font, height from the rows the list holds.
void ListMinSize(PickerListArea& area, int sevenths, int rows, Int32& w, Int32& h) {
  const widgets::Painter p(area);
  p.Font(FONT_LIST);
  const int d = std::max(1, int(p.TextWidth("0")));
  p.Font(area.font);
  // Rounds to the nearest pixel: a digit 8 wide at 150 sevenths gives 1203 / 7, so 171.
  w = (d * sevenths + 3) / 7;
  const int caption = area.CaptionH();
  const int row = area.RowH();
  rows = std::min(rows, area.RowsThatFitScreen());
  // The minimum of 3 is applied after the screen limit and wins over it; 2 groups still ask for 3
  // rows and 40 for at most 16.
  rows = std::min(std::max(rows, 3), 16);
  h = caption + rows * row;
}

// Rows, hit rectangles and the scrollbar thumb shared by both lists.
void DrawRows(PickerListArea& area, const std::vector<PickerRow>& rows, PickerAction action, bool reveal, int& rowWidth) {
  const widgets::Painter p(area);
  const int w = area.GetWidth(), h = area.GetHeight();
  area.SyncPalette();
  area.hits.Clear();
  if (w > 0 && h > 0) p.Fill(0, 0, w - 1, h - 1, area.palette.background);
  const int c = area.CaptionH();
  const int rh = area.RowH();
  area.contentH = c + int(rows.size()) * rh;
  area.contentW = w;
  area.barInsetTop = c;
  // Clamping needs the content height set above, and the reveal and row positions below need the
  // clamped scroll.
  area.ClampScroll();
  if (reveal) area.ApplyReveal(c, rh);
  // When the rows overflow the height, they give up the strip where the scrollbar is drawn.
  rowWidth = area.contentH > h ? w - widgets::ScrollArea::kBarStrip - area.barInsetRight : w;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int y = c + int(i) * rh - area.scrollY;
    if (y >= h || y + rh <= c) continue;
    area.DrawRow(y, rowWidth, rh, int(i), rows[i]);
    // The rectangle stops at the caption's lower edge, so a half-hidden row takes no presses
    // there. With a caption of 20, rows of 18 and a scroll of 10, row 0 spans 10 to 28 but is hit
    // from 20.
    area.hits.Add({0, std::max(c, y), rowWidth, y + rh, action, rows[i].value});
  }
  widgets::DrawScrollbar(p, area.Bar(true, area.palette.Percent(42)));
}

} // namespace

Bool SeriesListArea::GetMinSize(Int32& w, Int32& h) {
  ListMinSize(*this, 150, data ? Int32(data->groups.size()) : 0, w, h);
  return true;
}

void SeriesListArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  std::vector<PickerRow> rows;
  if (data) {
    for (size_t i = 0; i < data->groups.size(); ++i) {
      const PickerData::Group& g = data->groups[i];
      // The value is the group's index, whereas model rows carry the catalogue id.
      rows.push_back({g.shortName, std::to_string(g.itemIndices.size()), Int32(i) == data->selectedGroup, int(i)});
    }
  }
  int rowWidth = 0;
  DrawRows(*this, rows, PickerAction::Series, true, rowWidth);
  const int w = GetWidth(), h = GetHeight();
  if (w > 0 && h > 0) {
    DrawSetPen(palette.Percent(13));
    DrawLine(w - 1, 0, w - 1, h - 1);
  }
  // Counts series alone, so the figure can be lower than the number of rows, which include "All"
  // and the lone models.
  const std::string count = data && !data->groups.empty() ? std::to_string(data->SeriesCount()) : std::string();
  // Drawn after the rows, because a scrolled row can reach up into the caption and has to be
  // covered.
  DrawBand(w, CaptionH(), "SERIES", count);
}

Bool SeriesListArea::InputEvent(const BaseContainer& msg) {
  return data ? DrawnArea::InputEvent(msg) : false;
}

Bool ModelListArea::GetMinSize(Int32& w, Int32& h) {
  ListMinSize(*this, 170, data ? Int32(data->Visible().size()) : 0, w, h);
  return true;
}

void ModelListArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  std::vector<PickerRow> rows;
  if (data) {
    for (Int32 i : data->Visible()) {
      const PickerData::Item& item = data->items[size_t(i)];
      // A selected id of 0 means no model, so no row is highlighted.
      rows.push_back({item.label, {}, data->selectedModelId != 0 && data->selectedModelId == item.id, item.id});
    }
  }
  int rowWidth = 0;
  DrawRows(*this, rows, PickerAction::Model, false, rowWidth);
  const int c = CaptionH();
  if (rows.empty()) {
    const widgets::Painter p(*this);
    font = FONT_LIST;
    p.Font(font);
    const std::string note = data && !data->items.empty() ? "No model in this group." : "No model in this brand.";
    // Centres the note in the space below the caption, measured in the font chosen just above.
    const int x = (rowWidth - p.TextWidth(note)) / 2;
    const int y = c + (GetHeight() - c - p.FontHeight()) / 2;
    p.Text(x, y, note, palette.Percent(42), palette.background);
  }
  DrawBand(GetWidth(), c, "MODEL", std::to_string(rows.size()));
}

Bool ModelListArea::InputEvent(const BaseContainer& msg) {
  return data ? DrawnArea::InputEvent(msg) : false;
}

} // namespace cinema
