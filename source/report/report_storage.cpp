#include "report/report_storage.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <cinema/basecontainer.h>
#include <cinema/gedata.h>
#include <cinema/scene.h>

namespace cinema {
namespace {

// Ids of the stored containers: they are the file format, never renumber them.
// kLast is the highest id this version writes at that level.
namespace top {
constexpr Int32 kVersion = 1, kTitle = 2, kPlace = 3, kClient = 4, kDates = 5, kVersionText = 6,
                kSummary = 7, kNextId = 8, kSections = 9, kShowHeader = 10, kLast = 10;
}
namespace section {
constexpr Int32 kId = 1, kTitle = 2, kBlocks = 3, kReserved = 4, kNewPage = 5, kLast = 5;
}
namespace block {
constexpr Int32 kId = 1, kType = 2, kText = 3, kCaption = 4, kRatio = 5, kLayout = 6,
                kCameras = 7, kSource = 8, kQuality = 9, kPattern = 10, kVpColumns = 11,
                kAllPattern = 12, kSolo = 13, kAllSolo = 14, kExpandStacks = 15, kFlagRange = 16,
                kLast = 16;
}
// A list container holds its length under 0 and element i under i + 1.
constexpr Int32 kListCount = 0;

// How far a key or flag list is padded beyond the elements actually stored: far
// more frames than any layout has, yet a forged count cannot make a document
// allocate without bound.
constexpr Int32 kMaxPadding = 64;

Int32 ListCount(std::size_t size) {
  return static_cast<Int32>(std::min<std::size_t>(size, std::size_t(INT32_MAX)));
}

// A fresh empty container appended under id. The pointer is good until the next
// entry is added to parent, so each child is filled before its next sibling.
BaseContainer* AppendContainer(BaseContainer& parent, Int32 id) {
  return parent.InsData(id, GeData(BaseContainer()))->GetContainer();
}

template <class Item, class Write>
void WriteList(BaseContainer& list, std::vector<Item> const& items, Write write) {
  const Int32 count = ListCount(items.size());
  list.SetInt32(kListCount, count);
  for (Int32 i = 0; i < count; ++i) write(list, i + 1, items[std::size_t(i)]);
}

// What a later format version stored beside the fields this one writes, found again by
// section and block id, so that a save by this version loses none of it.
struct LaterFields {
  Int32 version = 0;
  const BaseContainer* top = nullptr;
  std::map<Int32, const BaseContainer*> sections, blocks;  // by id; the first of an id wins

  const BaseContainer* Section(Int32 id) const { return Find(sections, id); }
  const BaseContainer* Block(Int32 id) const { return Find(blocks, id); }
  static const BaseContainer* Find(std::map<Int32, const BaseContainer*> const& in, Int32 id) {
    const auto it = in.find(id);
    return it == in.end() ? nullptr : it->second;
  }
};

// Entries of `from` under ids this version does not write, copied into `to`.
void KeepLaterFields(BaseContainer& to, const BaseContainer* from, Int32 lastKnown) {
  if (from == nullptr) return;
  for (Int32 index = 0; index < from->GetCount(); ++index) {
    const Int32 id = from->GetIndexId(index);
    if ((id < 1 || id > lastKnown) && to.GetDataPointer(id) == nullptr) to.SetData(id, *from->GetIndexData(index));
  }
}

void WriteBlock(BaseContainer& bc, RbBlock const& b, LaterFields const& later) {
  using namespace block;
  bc.SetInt32(kId, b.id);
  bc.SetInt32(kType, static_cast<Int32>(b.type));
  bc.SetString(kText, String(b.text));
  bc.SetString(kCaption, String(b.caption));
  bc.SetInt32(kQuality, static_cast<Int32>(b.quality));
  bc.SetInt32(kRatio, static_cast<Int32>(b.ratio));
  bc.SetInt32(kLayout, static_cast<Int32>(b.layout));
  bc.SetInt32(kSource, static_cast<Int32>(b.source));
  bc.SetInt32(kVpColumns, b.vpColumns);
  bc.SetBool(kAllPattern, b.allPattern);
  WriteList(*AppendContainer(bc, kCameras), b.cameras,
            [](BaseContainer& l, Int32 id, std::string const& key) { l.InsData(id, GeData(String(key))); });
  auto flag = [](BaseContainer& l, Int32 id, bool on) { l.InsData(id, GeData(Bool(on))); };
  WriteList(*AppendContainer(bc, kPattern), b.pattern, flag);
  WriteList(*AppendContainer(bc, kSolo), b.solo, flag);
  bc.SetBool(kAllSolo, b.allSolo);
  bc.SetBool(kExpandStacks, b.expandStacks);
  bc.SetBool(kFlagRange, b.flagRange);
  KeepLaterFields(bc, later.Block(b.id), kLast);
}

void WriteSection(BaseContainer& sc, RbSection const& s, LaterFields const& later) {
  using namespace section;
  sc.SetInt32(kId, s.id);
  sc.SetString(kTitle, String(s.title));
  sc.SetBool(kReserved, s.reserved);
  sc.SetBool(kNewPage, s.newPage);
  WriteList(*AppendContainer(sc, kBlocks), s.blocks,
            [&](BaseContainer& l, Int32 id, RbBlock const& b) { WriteBlock(*AppendContainer(l, id), b, later); });
  KeepLaterFields(sc, later.Section(s.id), kLast);
}

// The elements of a stored list with ids 1..limit, in id order, each id once
// (the first entry of an id is the one a lookup by id finds). Walking the entries
// that exist keeps a forged count from costing anything.
std::vector<std::pair<Int32, const GeData*>> ListEntries(BaseContainer const& list, Int32 limit) {
  std::vector<std::pair<Int32, const GeData*>> entries;
  for (Int32 index = 0;; ++index) {
    const Int32 id = list.GetIndexId(index);
    if (id == NOTOK) break;
    if (id >= 1 && id <= limit) entries.emplace_back(id, list.GetIndexData(index));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](auto const& a, auto const& b) { return a.first < b.first; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](auto const& a, auto const& b) { return a.first == b.first; }),
                entries.end());
  return entries;
}

Int32 StoredCount(const BaseContainer* list) {
  return list ? list->GetInt32(kListCount, 0) : 0;
}

// Sections and blocks: an element that is not a container is skipped.
template <class Read>
void ReadContainerList(const BaseContainer* list, Read read) {
  const Int32 count = StoredCount(list);
  if (count <= 0) return;
  for (auto const& [id, data] : ListEntries(*list, count)) {
    if (const BaseContainer* element = data->GetContainer()) read(*element);
  }
}

// Camera keys and flags: a missing element (or one of another kind) takes the
// default, so the list keeps its stored length, padded by at most kMaxPadding.
template <class T, class Convert>
std::vector<T> ReadValueList(const BaseContainer* list, T missing, Convert convert) {
  const Int32 count = StoredCount(list);
  if (count <= 0) return {};
  const auto entries = ListEntries(*list, count);
  const Int32 stored = static_cast<Int32>(entries.size());
  const Int32 length = std::min(count, std::max(stored, kMaxPadding));
  std::vector<T> values(std::size_t(length), missing);
  for (auto const& [id, data] : entries) {
    if (id <= length) values[std::size_t(id - 1)] = convert(*data);
  }
  return values;
}

Int32 Clamped(BaseContainer const& bc, Int32 id, Int32 absent, Int32 low, Int32 high) {
  return std::clamp(bc.GetInt32(id, absent), low, high);
}

RbBlock ReadBlock(BaseContainer const& bc) {
  using namespace block;
  RbBlock b;
  b.id = bc.GetInt32(kId, 0);
  b.type = static_cast<RbBlockType>(Clamped(bc, kType, 0, 0, 3));
  b.text = bc.GetString(kText).GetUtf8();
  b.caption = bc.GetString(kCaption).GetUtf8();
  b.ratio = static_cast<RbRatio>(Clamped(bc, kRatio, 0, 0, 3));
  b.layout = static_cast<RbLayout>(Clamped(bc, kLayout, 0, 0, 3));
  b.cameras = ReadValueList<std::string>(bc.GetContainerInstance(kCameras), std::string(),
                                         [](GeData const& d) { return d.GetString().GetUtf8(); });
  b.source = static_cast<RbTableSource>(Clamped(bc, kSource, 0, 0, 4));
  b.quality = bc.GetInt32(kQuality, 0) > 0 ? RbQuality::Realistic : RbQuality::Viewport;
  // GeData answers false for a value that is not a number.
  auto flag = [](GeData const& d) { return bool(d.GetBool()); };
  b.pattern = ReadValueList<bool>(bc.GetContainerInstance(kPattern), false, flag);
  b.vpColumns = Clamped(bc, kVpColumns, 2, 1, 3);
  b.allPattern = bc.GetBool(kAllPattern, true);
  b.solo = ReadValueList<bool>(bc.GetContainerInstance(kSolo), false, flag);
  b.allSolo = bc.GetBool(kAllSolo, false);
  b.expandStacks = bc.GetBool(kExpandStacks, true);
  b.flagRange = bc.GetBool(kFlagRange, true);
  return b;
}

RbSection ReadSection(BaseContainer const& sc) {
  using namespace section;
  RbSection s;
  s.id = sc.GetInt32(kId, 0);
  s.title = sc.GetString(kTitle).GetUtf8();
  s.reserved = sc.GetBool(kReserved, false);
  s.newPage = sc.GetBool(kNewPage, false);
  ReadContainerList(sc.GetContainerInstance(kBlocks),
                    [&](BaseContainer const& bc) { s.blocks.push_back(ReadBlock(bc)); });
  return s;
}

// Empty unless `stored` was written by a later format version.
LaterFields FindLaterFields(const BaseContainer* stored) {
  LaterFields later;
  if (stored == nullptr) return later;
  later.version = stored->GetInt32(top::kVersion, 0);
  if (later.version <= kRbStorageVersion) return later;
  later.top = stored;
  ReadContainerList(stored->GetContainerInstance(top::kSections), [&](BaseContainer const& sc) {
    later.sections.emplace(sc.GetInt32(section::kId, 0), &sc);
    ReadContainerList(sc.GetContainerInstance(section::kBlocks),
                      [&](BaseContainer const& bc) { later.blocks.emplace(bc.GetInt32(block::kId, 0), &bc); });
  });
  return later;
}

}  // namespace

void RbSaveReport(BaseDocument* doc, RbReport const& report) {
  if (doc == nullptr) return;
  BaseContainer* data = doc->GetDataInstance();
  if (data == nullptr) return;

  // A report of a later version keeps its version and everything this one does not write.
  const LaterFields later = FindLaterFields(data->GetContainerInstance(kRbStorageId));
  BaseContainer stored;
  stored.SetInt32(top::kVersion, std::max(kRbStorageVersion, later.version));
  stored.SetString(top::kTitle, String(report.meta.title));
  stored.SetString(top::kPlace, String(report.meta.place));
  stored.SetString(top::kClient, String(report.meta.client));
  stored.SetString(top::kDates, String(report.meta.dates));
  stored.SetString(top::kVersionText, String(report.meta.version));
  stored.SetString(top::kSummary, String(report.meta.summary));
  stored.SetInt32(top::kNextId, report.nextId);
  WriteList(*AppendContainer(stored, top::kSections), report.sections,
            [&](BaseContainer& l, Int32 id, RbSection const& s) { WriteSection(*AppendContainer(l, id), s, later); });
  stored.SetBool(top::kShowHeader, report.showHeader);
  KeepLaterFields(stored, later.top, top::kLast);

  data->SetContainer(kRbStorageId, stored);
  doc->SetChanged();
}

bool RbLoadReport(BaseDocument* doc, RbReport& report) {
  if (doc == nullptr) return false;
  const BaseContainer* data = doc->GetDataInstance();
  if (data == nullptr) return false;
  const BaseContainer* stored = data->GetContainerInstance(kRbStorageId);
  if (stored == nullptr) return false;
  // A later version is read as this one: what it adds is left aside.
  if (stored->GetInt32(top::kVersion, 0) <= 0) return false;

  RbReport loaded;
  loaded.meta.title = stored->GetString(top::kTitle).GetUtf8();
  loaded.meta.place = stored->GetString(top::kPlace).GetUtf8();
  loaded.meta.client = stored->GetString(top::kClient).GetUtf8();
  loaded.meta.dates = stored->GetString(top::kDates).GetUtf8();
  loaded.meta.version = stored->GetString(top::kVersionText).GetUtf8();
  loaded.meta.summary = stored->GetString(top::kSummary).GetUtf8();
  loaded.nextId = std::max(stored->GetInt32(top::kNextId, 1), Int32(1));
  loaded.showHeader = stored->GetBool(top::kShowHeader, true);
  ReadContainerList(stored->GetContainerInstance(top::kSections),
                    [&](BaseContainer const& sc) { loaded.sections.push_back(ReadSection(sc)); });
  // A damaged document may repeat ids; the editor and the render cache key on them.
  RbRepairIds(loaded);

  report = std::move(loaded);
  return true;
}

}  // namespace cinema
