/*
 * Saves reports into a scene document's data container under kRbStorageId and loads them back,
 * checking the stored numbers, the defaults, the limits and the ids on the way. RichReport
 * supplies the values for the round trips, and ExpectSameReport compares the two ends field by
 * field. For damaged or foreign input the stored containers are built by hand instead: SectionWith
 * and Stored nest lists made by List, and LoadStored or LoadOneBlock puts the result into a fresh
 * document and loads it. Saving depends on what the document already holds, so the cases that save
 * twice do it on one document and in a set order.
 */
#include "report/report_storage.h"

#include "ground/host_ptr.h"

#include <gtest/gtest.h>

#include <cinema/basecontainer.h>
#include <cinema/gedata.h>
#include <cinema/scene.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace cinema {
namespace {

using DocPtr = HostPtr<BaseDocument>;

// The returned pointer owns the document, and each test allocates its own, so nothing stored by
// one case reaches the next.
DocPtr NewDocument() { return DocPtr(BaseDocument::Alloc()); }
// The reference points into the document and is good only while the DocPtr lives. Writing through
// it goes round RbSaveReport, which is how the tests plant damaged data.
BaseContainer& Data(DocPtr const& doc) { return *doc->GetDataInstance(); }

// Sets the id and the kind and leaves the other fields at their defaults, so a test names just the
// fields it cares about.
RbBlock Block(std::int32_t id, RbBlockType type) {
  RbBlock b;
  b.id = id;
  b.type = type;
  return b;
}

// Every block kind, every field away from its default where the kind allows it,
// and text that is not ASCII.
RbReport RichReport() {
  // Ids run from 1 to 7 across sections and blocks alike, since both draw on one series. A field
  // added to the report should get a value away from its default here, or a save that forgets it
  // would still pass the round trip.
  RbReport r;
  r.meta = {"Façade — show", "Hall, Lyon", "City ✓", "12 – 21 December", "v1.2", "Line one\nline two"};
  r.showHeader = false;

  RbSection scene;
  scene.id = 1;
  scene.title = "The scene";
  scene.newPage = true;
  RbBlock text = Block(2, RbBlockType::Text);
  text.text = "A paragraph\nwith a break and ünïcode.";
  RbBlock frames = Block(3, RbBlockType::RenderFrames);
  frames.caption = "Positions";
  frames.layout = RbLayout::LargeTwoSmall;
  frames.quality = RbQuality::Realistic;
  frames.ratio = RbRatio::Panoramic;
  // The empty key stands in the middle on purpose: a writer that skipped it would move the fourth
  // camera into the third place.
  frames.cameras = {"top", "proj:00000000000000a1", "", "cam:0123456789abcdef"};
  // Shorter than the four cameras, as is solo with its single entry: the three lists keep their
  // own lengths and are not padded to match each other.
  frames.pattern = {false, true, true};
  frames.solo = {true};
  scene.blocks = {text, frames};

  RbSection tables;
  tables.id = 4;
  tables.title = "";
  tables.reserved = true;
  RbBlock table = Block(5, RbBlockType::Table);
  table.source = RbTableSource::Rigs;
  table.expandStacks = false;
  table.flagRange = false;
  // Text on a table and a camera list on a block without cameras are stored too;
  // StoredLayoutUsesTheFixedIds looks for both on this block.
  table.text = "kept though a table ignores it";
  RbBlock vps = Block(6, RbBlockType::AllVps);
  vps.caption = "View from each projector";
  vps.vpColumns = 3;
  vps.allPattern = false;
  vps.allSolo = true;
  vps.ratio = RbRatio::Ratio4x3;
  tables.blocks = {table, vps};

  // A section without blocks has to survive as a section, not vanish because its list is empty.
  RbSection empty;
  empty.id = 7;
  empty.title = "Empty section";

  r.sections = {scene, tables, empty};
  r.nextId = 20;  // above every id, as removals leave it
  return r;
}

// Compares every field whatever the block's kind, and uses EXPECT so that one run shows all the
// differences. A field left out here is not covered by any round trip.
void ExpectSameBlock(RbBlock const& a, RbBlock const& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.caption, b.caption);
  EXPECT_EQ(a.quality, b.quality);
  EXPECT_EQ(a.ratio, b.ratio);
  EXPECT_EQ(a.layout, b.layout);
  EXPECT_EQ(a.cameras, b.cameras);
  EXPECT_EQ(a.pattern, b.pattern);
  EXPECT_EQ(a.solo, b.solo);
  EXPECT_EQ(a.vpColumns, b.vpColumns);
  EXPECT_EQ(a.allPattern, b.allPattern);
  EXPECT_EQ(a.allSolo, b.allSolo);
  EXPECT_EQ(a.source, b.source);
  EXPECT_EQ(a.expandStacks, b.expandStacks);
  EXPECT_EQ(a.flagRange, b.flagRange);
}

// Order counts: sections and blocks are compared by position. The size checks are ASSERTs because
// the loops index both sides by the length of the first; a failed one leaves this function, not
// the calling test.
void ExpectSameReport(RbReport const& a, RbReport const& b) {
  EXPECT_EQ(a.meta.title, b.meta.title);
  EXPECT_EQ(a.meta.place, b.meta.place);
  EXPECT_EQ(a.meta.client, b.meta.client);
  EXPECT_EQ(a.meta.dates, b.meta.dates);
  EXPECT_EQ(a.meta.version, b.meta.version);
  EXPECT_EQ(a.meta.summary, b.meta.summary);
  EXPECT_EQ(a.nextId, b.nextId);
  EXPECT_EQ(a.showHeader, b.showHeader);
  ASSERT_EQ(a.sections.size(), b.sections.size());
  for (std::size_t i = 0; i < a.sections.size(); ++i) {
    SCOPED_TRACE("section " + std::to_string(i));
    RbSection const& sa = a.sections[i];
    RbSection const& sb = b.sections[i];
    EXPECT_EQ(sa.id, sb.id);
    EXPECT_EQ(sa.title, sb.title);
    EXPECT_EQ(sa.reserved, sb.reserved);
    EXPECT_EQ(sa.newPage, sb.newPage);
    ASSERT_EQ(sa.blocks.size(), sb.blocks.size());
    for (std::size_t j = 0; j < sa.blocks.size(); ++j) {
      SCOPED_TRACE("block " + std::to_string(j));
      ExpectSameBlock(sa.blocks[j], sb.blocks[j]);
    }
  }
}

// ---- stored containers written by hand, as a damaged or foreign document holds them ----

BaseContainer List(std::vector<GeData> const& elements) {
  // The stored list format: the count under id 0 and the elements under ids 1 to n. A nil element
  // is counted but not written, so three elements with a nil in the middle give count 3 with ids 1
  // and 3 present, which is how a gap is made.
  BaseContainer list;
  list.SetInt32(0, static_cast<Int32>(elements.size()));
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (!elements[i].IsNil()) list.SetData(static_cast<Int32>(i + 1), elements[i]);
  return list;
}

// The smallest container that loads: version 1 under id 1 and the section list under id 9. Title,
// next id and header flag stay absent, so the loader's defaults apply unless a test sets them.
BaseContainer Stored(std::vector<BaseContainer> const& sections = {}) {
  BaseContainer top;
  top.SetInt32(1, 1);
  std::vector<GeData> elements(sections.begin(), sections.end());
  top.SetContainer(9, List(elements));
  return top;
}

// Puts the block list under id 3 and nothing else. With no id of its own the section reads as id 0
// and is renumbered on loading.
BaseContainer SectionWith(std::vector<BaseContainer> const& blocks) {
  BaseContainer section;
  std::vector<GeData> elements(blocks.begin(), blocks.end());
  section.SetContainer(3, List(elements));
  return section;
}

// Loads a document holding `stored`; fails the test when the load fails.
RbReport LoadStored(BaseContainer const& stored) {
  DocPtr doc = NewDocument();
  Data(doc).SetContainer(kRbStorageId, stored);
  RbReport report;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // After a failure the default report is returned and the caller goes on.
  EXPECT_TRUE(RbLoadReport(doc.get(), report));
  return report;
}

RbBlock LoadOneBlock(BaseContainer const& block) {
  RbReport report = LoadStored(Stored({SectionWith({block})}));
  // Checked before indexing, so a block that was dropped gives a named failure and a default block
  // instead of an access outside the vector.
  if (report.sections.size() != 1 || report.sections[0].blocks.size() != 1) {
    ADD_FAILURE() << "the block did not load";
    return {};
  }
  return report.sections[0].blocks[0];
}

// The second half saves a report without sections over the rich one in the same document and loads
// it into the variable still holding the rich report, so leftovers in either place would show.
TEST(RbReportStorage, SaveThenLoadGivesTheSameReport) {
  DocPtr doc = NewDocument();
  const RbReport saved = RichReport();
  RbSaveReport(doc.get(), saved);
  RbReport loaded;
  ASSERT_TRUE(RbLoadReport(doc.get(), loaded));
  ExpectSameReport(loaded, saved);

  // The default report has no sections: an empty list, and back again.
  RbReport plain = RbDefaultReport(RbSceneData{});
  RbSaveReport(doc.get(), plain);
  const BaseContainer* stored = Data(doc).GetContainerInstance(kRbStorageId);
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(stored->GetContainerInstance(9), nullptr);
  // The fallback of -1 tells a stored count of 0 from a count that was never written.
  EXPECT_EQ(stored->GetContainerInstance(9)->GetInt32(0, -1), 0);
  ASSERT_TRUE(RbLoadReport(doc.get(), loaded));
  ExpectSameReport(loaded, plain);
}

// Reads the container by bare numbers rather than through the loader. A round trip would still
// pass if saving and loading changed an id together, yet documents already stored would no longer
// be understood; this test catches that.
TEST(RbReportStorage, StoredLayoutUsesTheFixedIds) {
  DocPtr doc = NewDocument();
  RbSaveReport(doc.get(), RichReport());
  const BaseContainer* top = Data(doc).GetContainerInstance(kRbStorageId);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetInt32(1), 1);
  EXPECT_EQ(top->GetString(2).GetUtf8(), "Façade — show");
  EXPECT_EQ(top->GetString(3).GetUtf8(), "Hall, Lyon");
  EXPECT_EQ(top->GetString(4).GetUtf8(), "City ✓");
  EXPECT_EQ(top->GetString(5).GetUtf8(), "12 – 21 December");
  EXPECT_EQ(top->GetString(6).GetUtf8(), "v1.2");
  EXPECT_EQ(top->GetString(7).GetUtf8(), "Line one\nline two");
  EXPECT_EQ(top->GetInt32(8), 20);
  // The fallback is the opposite of the expected value, so an absent entry fails instead of
  // passing by accident. The same holds for the other fallbacks in this test.
  EXPECT_EQ(top->GetBool(10, true), false);

  const BaseContainer* sections = top->GetContainerInstance(9);
  ASSERT_NE(sections, nullptr);
  EXPECT_EQ(sections->GetInt32(0), 3);
  const BaseContainer* second = sections->GetContainerInstance(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetInt32(1), 4);
  // An empty title is written as an empty string, not left out.
  EXPECT_EQ(second->GetString(2, String("absent")).GetUtf8(), "");
  EXPECT_EQ(second->GetBool(4), true);
  EXPECT_EQ(second->GetBool(5, true), false);

  const BaseContainer* blocks = sections->GetContainerInstance(1)->GetContainerInstance(3);
  ASSERT_NE(blocks, nullptr);
  EXPECT_EQ(blocks->GetInt32(0), 2);
  const BaseContainer* frames = blocks->GetContainerInstance(2);
  ASSERT_NE(frames, nullptr);
  struct Int {
    Int32 id;
    Int32 expected;
  } ints[] = {{1, 3}, {2, 1}, {5, 3}, {6, 2}, {8, 0}, {9, 1}, {11, 2}};
  // For the frames block these are id 3, type 1, ratio 3, layout 2 and quality 1. Ids 8 and 11
  // hold the defaults 0 and 2 of the table source and the column count, which this kind does not
  // use. No field is expected to be -99, so an absent one shows.
  for (Int const& c : ints) EXPECT_EQ(frames->GetInt32(c.id, -99), c.expected) << "id " << c.id;
  EXPECT_EQ(frames->GetString(4).GetUtf8(), "Positions");
  EXPECT_EQ(frames->GetString(3, String("absent")).GetUtf8(), "");
  struct Flag {
    Int32 id;
    bool expected;
  } flags[] = {{12, true}, {14, false}, {15, true}, {16, true}};
  // Ids 12, 14, 15 and 16 are allPattern, allSolo, expandStacks and flagRange, all at their
  // defaults in this block: a default is written out too.
  for (Flag const& c : flags) {
    EXPECT_EQ(frames->GetBool(c.id, !c.expected), c.expected) << "id " << c.id;
  }

  const BaseContainer* cameras = frames->GetContainerInstance(7);
  ASSERT_NE(cameras, nullptr);
  // Four keys, the empty one included; the elements start at id 1, so the second key is read from
  // id 2.
  EXPECT_EQ(cameras->GetInt32(0), 4);
  EXPECT_EQ(cameras->GetString(2).GetUtf8(), "proj:00000000000000a1");
  EXPECT_EQ(cameras->GetType(3), DA_STRING);  // an empty key is still written
  const BaseContainer* pattern = frames->GetContainerInstance(10);
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->GetInt32(0), 3);
  EXPECT_EQ(pattern->GetBool(1, true), false);
  EXPECT_EQ(pattern->GetBool(3), true);
  const BaseContainer* solo = frames->GetContainerInstance(13);
  ASSERT_NE(solo, nullptr);
  EXPECT_EQ(solo->GetInt32(0), 1);
  EXPECT_EQ(solo->GetBool(1), true);

  // Fields a kind does not use are stored all the same.
  const BaseContainer* table = sections->GetContainerInstance(2)->GetContainerInstance(3)->GetContainerInstance(1);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetString(3).GetUtf8(), "kept though a table ignores it");
  EXPECT_EQ(table->GetInt32(8), 4);
  ASSERT_NE(table->GetContainerInstance(7), nullptr);
  // A list with no entries is still a container with count 0, not an absent value.
  EXPECT_EQ(table->GetContainerInstance(7)->GetInt32(0, -1), 0);
}

// Three effects of a save on a document in use: the old report's container is replaced, other
// values in the document's data are left alone, and the document is flagged as changed.
TEST(RbReportStorage, SaveReplacesTheStoredReportAndMarksTheDocumentChanged) {
  DocPtr doc = NewDocument();
  Data(doc).SetInt32(42, 7);  // another plug-in's value stays
  BaseContainer stale;
  stale.SetInt32(1, 1);
  stale.SetString(99, String("left over"));
  Data(doc).SetContainer(kRbStorageId, stale);
  // Writing to the container directly does not set the flag. Without this check the later
  // EXPECT_TRUE could be met by the preparation rather than by the save.
  ASSERT_FALSE(doc->GetChanged());

  RbSaveReport(doc.get(), RichReport());
  EXPECT_TRUE(doc->GetChanged());
  const BaseContainer* stored = Data(doc).GetContainerInstance(kRbStorageId);
  ASSERT_NE(stored, nullptr);
  // The stored version here is 1, and its unknown id 99 goes with the save. With a stored version
  // of 3, SavingOverALaterVersionKeepsWhatItDoesNotUnderstand expects unknown ids to stay.
  EXPECT_EQ(stored->GetType(99), DA_NIL);
  EXPECT_EQ(Data(doc).GetInt32(42), 7);

  RbSaveReport(nullptr, RichReport());  // nothing to do, nothing to report
}

// A load is all or nothing at this level: when the container or its version cannot be accepted, it
// returns false and the caller's report keeps every field.
TEST(RbReportStorage, LoadRefusesAndLeavesTheReportAsItWas) {
  // Holds a title beside the version, so a loader that read the header before checking the version
  // would change the report's title and be noticed. Each case below copies it and spoils just the
  // version.
  BaseContainer withVersion = [] {
    BaseContainer c = Stored();
    c.SetString(2, String("stored title"));
    return c;
  }();
  struct Case {
    const char* name;
    std::function<void(BaseContainer& data)> store;
  } cases[] = {
      {"nothing stored", [](BaseContainer&) {}},
      {"not a container", [](BaseContainer& d) { d.SetInt32(kRbStorageId, 1); }},
      {"version absent",
       [&](BaseContainer& d) {
         BaseContainer c = withVersion;
         c.RemoveData(1);
         d.SetContainer(kRbStorageId, c);
       }},
      {"version 0",
       [&](BaseContainer& d) {
         BaseContainer c = withVersion;
         c.SetInt32(1, 0);
         d.SetContainer(kRbStorageId, c);
       }},
      {"version negative",
       [&](BaseContainer& d) {
         BaseContainer c = withVersion;
         c.SetInt32(1, -3);
         d.SetContainer(kRbStorageId, c);
       }},
      {"version as text",
       [&](BaseContainer& d) {
         BaseContainer c = withVersion;
         c.SetString(1, String("1"));
         d.SetContainer(kRbStorageId, c);
       }},
      {"version beyond 32 bits",
       [&](BaseContainer& d) {
         BaseContainer c = withVersion;
         // The value lies outside 32 bits, and its low 32 bits are all 0. It must be refused, not
         // cut down to a number that happens to fit.
         c.SetInt64(1, Int64(1) << 40);
         d.SetContainer(kRbStorageId, c);
       }},
  };
  const RbReport before = RichReport();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    DocPtr doc = NewDocument();
    c.store(Data(doc));
    // A fresh copy for each case, with most fields away from their defaults, so resetting the
    // report before refusing would also be seen.
    RbReport report = before;
    EXPECT_FALSE(RbLoadReport(doc.get(), report));
    ExpectSameReport(report, before);
  }
  RbReport report = before;
  EXPECT_FALSE(RbLoadReport(nullptr, report));
  ExpectSameReport(report, before);
}

// A higher version number is no reason to refuse: known ids are read as usual and the unknown id
// 11 is passed over.
TEST(RbReportStorage, LaterVersionIsReadLikeTheFirst) {
  BaseContainer stored = Stored();
  stored.SetInt32(1, 2);
  stored.SetString(2, String("from a later version"));
  stored.SetInt32(11, 5);  // something this version does not know
  EXPECT_EQ(LoadStored(stored).meta.title, "from a later version");
}

// Covers a document that moves from a later version through an edit here and back. The unknown
// values have to follow the section or block they belong to by id, because positions change
// between the load and the save.
TEST(RbReportStorage, SavingOverALaterVersionKeepsWhatItDoesNotUnderstand) {
  DocPtr doc = NewDocument();
  RbSaveReport(doc.get(), RichReport());
  // What a later version could have added: values at every level, and a block it moved.
  BaseContainer later = *Data(doc).GetContainerInstance(kRbStorageId);
  later.SetInt32(1, 3);
  later.SetString(11, String("later top"));
  BaseContainer* sections = later.GetContainerInstance(9);
  BaseContainer* tables = sections->GetContainerInstance(2);  // section id 4
  tables->SetInt32(6, 66);
  BaseContainer* vps = tables->GetContainerInstance(3)->GetContainerInstance(2);  // block id 6
  vps->SetString(17, String("later block"));
  // A negative id is as foreign as id 17 and has to be kept in the same way.
  vps->SetInt32(-5, 5);
  Data(doc).SetContainer(kRbStorageId, later);

  RbReport report;
  ASSERT_TRUE(RbLoadReport(doc.get(), report));
  // The user edits: a block moves to the first section, a field changes, a section goes.
  RbBlock moved = report.sections[1].blocks[1];
  moved.caption = "edited";
  // The block leaves its section here and is appended to the first one below, so at the save it is
  // the third block of section 1 instead of the second of section 4.
  report.sections[1].blocks.pop_back();
  report.sections[0].blocks.push_back(moved);
  report.sections.pop_back();
  // Saves over the container with the planted values. The report in memory has no place for them,
  // so the save has to take them from what the document still holds.
  RbSaveReport(doc.get(), report);

  const BaseContainer* saved = Data(doc).GetContainerInstance(kRbStorageId);
  ASSERT_NE(saved, nullptr);
  // The version stays at 3 and is not lowered to 1, since the kept values belong to that later
  // layout.
  EXPECT_EQ(saved->GetInt32(1), 3);
  EXPECT_EQ(saved->GetString(11).GetUtf8(), "later top");
  const BaseContainer* savedSections = saved->GetContainerInstance(9);
  EXPECT_EQ(savedSections->GetInt32(0), 2);
  EXPECT_EQ(savedSections->GetContainerInstance(2)->GetInt32(6), 66);
  // The value planted in the section with id 4 stays there and does not spread to the section that
  // received the block.
  EXPECT_EQ(savedSections->GetContainerInstance(1)->GetType(6), DA_NIL);
  // Section 1 had two blocks, so the moved one is now the third element of its list.
  const BaseContainer* savedVps = savedSections->GetContainerInstance(1)->GetContainerInstance(3)->GetContainerInstance(3);
  ASSERT_NE(savedVps, nullptr);
  EXPECT_EQ(savedVps->GetInt32(1), 6);
  EXPECT_EQ(savedVps->GetString(4).GetUtf8(), "edited");  // the edit wins over nothing stored
  EXPECT_EQ(savedVps->GetString(17).GetUtf8(), "later block");
  EXPECT_EQ(savedVps->GetInt32(-5), 5);
  // A block that had no unknown value gets none, though it now shares a list with one that has.
  EXPECT_EQ(savedSections->GetContainerInstance(1)->GetContainerInstance(3)->GetContainerInstance(1)->GetType(17), DA_NIL);

  RbReport again;
  ASSERT_TRUE(RbLoadReport(doc.get(), again));
  ExpectSameReport(again, report);
}

// Absent values must be reset, not skipped. The report passed in already has a title, a next id, a
// hidden header and two sections, and a loader that left absent fields untouched would let them
// through.
TEST(RbReportStorage, AbsentHeaderValuesTakeTheirDefaults) {
  BaseContainer bare;
  bare.SetInt32(1, 1);
  RbReport report;
  report.meta.title = "previous";
  report.nextId = 40;
  report.showHeader = false;
  report.sections.resize(2);
  DocPtr doc = NewDocument();
  Data(doc).SetContainer(kRbStorageId, bare);
  ASSERT_TRUE(RbLoadReport(doc.get(), report));
  EXPECT_EQ(report.meta.title, "");
  EXPECT_EQ(report.meta.summary, "");
  // With no ids in use the next id starts at 1, the lowest positive id.
  EXPECT_EQ(report.nextId, 1);
  EXPECT_TRUE(report.showHeader);
  EXPECT_TRUE(report.sections.empty());

  struct Case {
    GeData stored;
    std::int32_t expected;
  } nextIds[] = {{GeData(), 1}, {GeData(Int32(0)), 1}, {GeData(Int32(-7)), 1}, {GeData(Int32(9)), 9},
                 {GeData(String("9")), 1}};
  // No section exists in these cases, so the stored number alone decides: 9 is kept, while 0, -7,
  // text and an absent value all give 1.
  for (Case const& c : nextIds) {
    BaseContainer stored = Stored();
    if (!c.stored.IsNil()) stored.SetData(8, c.stored);
    EXPECT_EQ(LoadStored(stored).nextId, c.expected);
  }

  BaseContainer section;  // nothing but an empty container
  // The section holds neither a title nor a block list, and still loads as a section of its own.
  RbReport loaded = LoadStored(Stored({section}));
  ASSERT_EQ(loaded.sections.size(), 1u);
  EXPECT_EQ(loaded.sections[0].title, "");
  EXPECT_FALSE(loaded.sections[0].reserved);
  EXPECT_FALSE(loaded.sections[0].newPage);
  EXPECT_TRUE(loaded.sections[0].blocks.empty());
  EXPECT_GT(loaded.sections[0].id, 0);  // an absent id is 0, which is renumbered
}

// Two rules are checked field by field. A number outside the range goes to the nearer end, and a
// value that is absent or not a number gives the field's default.
TEST(RbReportStorage, BlockValuesTakeDefaultsAndClamps) {
  struct Case {
    const char* name;
    Int32 id;
    GeData stored;  // nil: absent
    // Reads the one field under test as an int, so enums, flags, counts and list lengths fit one
    // table.
    std::function<int(RbBlock const&)> field;
    int expected;
  };
  auto type = [](RbBlock const& b) { return int(b.type); };
  auto ratio = [](RbBlock const& b) { return int(b.ratio); };
  auto layout = [](RbBlock const& b) { return int(b.layout); };
  auto source = [](RbBlock const& b) { return int(b.source); };
  auto quality = [](RbBlock const& b) { return int(b.quality); };
  auto columns = [](RbBlock const& b) { return int(b.vpColumns); };
  auto allPattern = [](RbBlock const& b) { return int(b.allPattern); };
  auto allSolo = [](RbBlock const& b) { return int(b.allSolo); };
  auto expand = [](RbBlock const& b) { return int(b.expandStacks); };
  auto flag = [](RbBlock const& b) { return int(b.flagRange); };
  auto cameras = [](RbBlock const& b) { return int(b.cameras.size()); };
  auto pattern = [](RbBlock const& b) { return int(b.pattern.size()); };
  auto solo = [](RbBlock const& b) { return int(b.solo.size()); };
  // The column count shows both rules apart, with a range of 1 to 3 and a default of 2: a stored 0
  // becomes 1, a stored 9 becomes 3, and the text "3" is not parsed but gives 2. A float does
  // count as a number, so a type stored as 2.0 reads as 2.
  const Case cases[] = {
      {"type absent", 2, GeData(), type, 0},
      {"type 2", 2, GeData(Int32(2)), type, 2},
      {"type 9", 2, GeData(Int32(9)), type, 3},
      {"type -1", 2, GeData(Int32(-1)), type, 0},
      {"type as text", 2, GeData(String("2")), type, 0},
      {"type as float", 2, GeData(Float(2.0)), type, 2},
      {"ratio absent", 5, GeData(), ratio, 0},
      {"ratio -2", 5, GeData(Int32(-2)), ratio, 0},
      {"ratio 7", 5, GeData(Int32(7)), ratio, 3},
      {"layout absent", 6, GeData(), layout, 0},
      {"layout 7", 6, GeData(Int32(7)), layout, 3},
      {"layout 1", 6, GeData(Int32(1)), layout, 1},
      {"source absent", 8, GeData(), source, 0},
      {"source 12", 8, GeData(Int32(12)), source, 4},
      {"source -5", 8, GeData(Int32(-5)), source, 0},
      {"quality absent", 9, GeData(), quality, 0},
      {"quality 5", 9, GeData(Int32(5)), quality, 1},
      {"quality -1", 9, GeData(Int32(-1)), quality, 0},
      {"vpColumns absent", 11, GeData(), columns, 2},
      {"vpColumns 0", 11, GeData(Int32(0)), columns, 1},
      {"vpColumns 9", 11, GeData(Int32(9)), columns, 3},
      {"vpColumns as text", 11, GeData(String("3")), columns, 2},
      {"allPattern absent", 12, GeData(), allPattern, 1},
      {"allPattern off", 12, GeData(false), allPattern, 0},
      {"allPattern as text", 12, GeData(String("0")), allPattern, 1},
      {"allSolo absent", 14, GeData(), allSolo, 0},
      {"allSolo on", 14, GeData(true), allSolo, 1},
      {"expandStacks absent", 15, GeData(), expand, 1},
      {"expandStacks off", 15, GeData(false), expand, 0},
      {"flagRange absent", 16, GeData(), flag, 1},
      {"flagRange off", 16, GeData(false), flag, 0},
      {"cameras absent", 7, GeData(), cameras, 0},
      {"cameras not a list", 7, GeData(String("top")), cameras, 0},
      {"pattern absent", 10, GeData(), pattern, 0},
      {"solo absent", 13, GeData(), solo, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    BaseContainer block;
    // A nil value is not written at all, so the case tests an absent id and not an id holding nil.
    if (!c.stored.IsNil()) block.SetData(c.id, c.stored);
    EXPECT_EQ(c.field(LoadOneBlock(block)), c.expected);
  }

  // The block of the worked example, all at once.
  BaseContainer odd;
  // Type 9 goes to 3, ratio -2 to 0, layout 7 to 3, source 12 to 4, quality 5 to 1 and columns 0
  // to 1. Together they show that correcting one field does not disturb another.
  odd.SetInt32(2, 9);
  odd.SetInt32(5, -2);
  odd.SetInt32(6, 7);
  odd.SetInt32(8, 12);
  odd.SetInt32(9, 5);
  odd.SetInt32(11, 0);
  RbBlock b = LoadOneBlock(odd);
  EXPECT_EQ(b.type, RbBlockType::AllVps);
  EXPECT_EQ(b.ratio, RbRatio::FromProjector);
  EXPECT_EQ(b.layout, RbLayout::TwoSmallLarge);
  EXPECT_EQ(b.source, RbTableSource::Rigs);
  EXPECT_EQ(b.quality, RbQuality::Realistic);
  EXPECT_EQ(b.vpColumns, 1);
  EXPECT_EQ(b.text, "");
  EXPECT_EQ(b.caption, "");
}

// Lists of values and lists of containers treat a bad element differently. A key or flag keeps its
// place with an empty or false value, because its position has a meaning; a section or block that
// cannot be read is left out and the rest close up.
TEST(RbReportStorage, ListElementsMissingOrOfAnotherKind) {
  BaseContainer block;
  block.SetContainer(7, List({GeData(String("top")), GeData(), GeData(String("cam:0000000000000001"))}));
  // A gap gives false, text gives false whatever it says, and the number 4 gives true because it
  // is not 0.
  block.SetContainer(10, List({GeData(), GeData(true), GeData(String("yes")), GeData(Int32(4))}));
  block.SetContainer(13, List({GeData(false), GeData(Float(1.0))}));
  RbBlock b = LoadOneBlock(block);
  EXPECT_EQ(b.cameras, (std::vector<std::string>{"top", "", "cam:0000000000000001"}));
  EXPECT_EQ(b.pattern, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(b.solo, (std::vector<bool>{false, true}));

  // A key of another kind is an empty key; elements past the count are not read;
  // elements stored out of order still land in their places.
  BaseContainer keys;
  // The count is 3, so ids 1 to 3 are read and id 4 is not. Id 2 holds a number, which leaves an
  // empty key between "a" and "c".
  keys.SetInt32(0, 3);
  keys.SetString(3, String("c"));
  keys.SetInt32(2, 5);
  keys.SetString(1, String("a"));
  keys.SetString(4, String("beyond the count"));
  BaseContainer shuffled;
  shuffled.SetContainer(7, keys);
  EXPECT_EQ(LoadOneBlock(shuffled).cameras, (std::vector<std::string>{"a", "", "c"}));

  // Sections and blocks that are not containers are skipped, order is by id.
  BaseContainer first = SectionWith({});
  first.SetString(2, String("first"));
  BaseContainer second = SectionWith({BaseContainer(), BaseContainer()});
  second.SetString(2, String("second"));
  // Replaces the first of the two blocks with text while the count stays at 2, so one block
  // remains to be loaded.
  second.GetContainerInstance(3)->SetString(1, String("not a block"));
  BaseContainer sections;
  // The count claims four elements: id 1 is a number, ids 2 and 3 are containers, and id 4 is
  // missing. Id 3 is written before id 2, yet "first" has to come out ahead of "second".
  sections.SetInt32(0, 4);
  sections.SetContainer(3, second);
  sections.SetInt32(1, 8);
  sections.SetContainer(2, first);
  BaseContainer stored = Stored();
  stored.SetContainer(9, sections);
  RbReport report = LoadStored(stored);
  ASSERT_EQ(report.sections.size(), 2u);
  EXPECT_EQ(report.sections[0].title, "first");
  EXPECT_EQ(report.sections[1].title, "second");
  EXPECT_EQ(report.sections[1].blocks.size(), 1u);
}

// The count comes from the document and may be any number, so it must not set the size of an
// allocation by itself. A list claiming INT32_MAX entries with one stored has to load with 64 at
// most.
TEST(RbReportStorage, ForgedCountsAreBounded) {
  struct Case {
    const char* name;
    GeData count;
    std::vector<std::pair<Int32, GeData>> elements;
    std::size_t minLength;  // stored elements are never dropped
    std::size_t maxLength;
  } cases[] = {
      {"huge count, one element", GeData(Int32(INT32_MAX)), {{1, GeData(String("top"))}}, 1, 64},
      {"huge count, element at the far end",
       GeData(Int32(INT32_MAX)),
       {{INT32_MAX, GeData(String("far"))}},
       0,
       64},
      {"negative count", GeData(Int32(-5)), {{1, GeData(String("top"))}}, 0, 0},
      {"count beyond 32 bits", GeData(Int64(1) << 40), {{1, GeData(String("top"))}}, 0, 0},
      {"count as text", GeData(String("3")), {{1, GeData(String("top"))}}, 0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    BaseContainer keys;
    keys.SetData(0, c.count);
    for (auto const& [id, value] : c.elements) keys.SetData(id, value);
    // The same elements serve as camera keys and as flags, so the limit is checked in the string
    // list and in both flag lists.
    BaseContainer flags = keys;
    BaseContainer block;
    block.SetContainer(7, keys);
    block.SetContainer(10, flags);
    block.SetContainer(13, flags);
    RbBlock b = LoadOneBlock(block);
    EXPECT_GE(b.cameras.size(), c.minLength);
    EXPECT_LE(b.cameras.size(), c.maxLength);
    EXPECT_LE(b.pattern.size(), c.maxLength);
    EXPECT_LE(b.solo.size(), c.maxLength);
    // The first key is looked at just where a case promises one; in the other cases the list may
    // be empty and must not be indexed.
    if (c.minLength > 0) {
      EXPECT_EQ(b.cameras[0], "top");
    }
  }

  // A long list that is all there loads whole.
  BaseContainer block;
  // 500 entries is well above the 64 allowed for forged counts, which shows that the limit depends
  // on what is stored and is not a fixed maximum length.
  std::vector<GeData> many(500, GeData(true));
  block.SetContainer(10, List(many));
  EXPECT_EQ(LoadOneBlock(block).pattern.size(), 500u);

  // Section and block lists claiming billions of elements hold what is stored.
  BaseContainer section = SectionWith({BaseContainer()});
  // Overwrites the true count of 1 after the list was built; the section list gets the same
  // treatment below. Both levels must come back with their real sizes, two sections and one block
  // each.
  section.GetContainerInstance(3)->SetInt32(0, INT32_MAX);
  BaseContainer stored = Stored({section, section});
  stored.GetContainerInstance(9)->SetInt32(0, INT32_MAX);
  RbReport report = LoadStored(stored);
  ASSERT_EQ(report.sections.size(), 2u);
  EXPECT_EQ(report.sections[1].blocks.size(), 1u);
}

// Sections and blocks share one series of ids, and nextId must lie above all of them, or the next
// element added could take an id already in use.
TEST(RbReportStorage, IdsAreMadeDistinctWithNextIdAboveThem) {
  // Works on a copy and serves for sections and blocks alike, as both keep their id under 1.
  auto withId = [](BaseContainer c, Int32 id) {
    c.SetInt32(1, id);
    return c;
  };
  // Stored nextId 3 under ids up to 14: the next id is 15.
  BaseContainer low = Stored({withId(SectionWith({withId(BaseContainer(), 14)}), 2)});
  // The stored next id is too low for block 14 and has to be raised; the ids themselves are valid
  // and distinct, so they are kept.
  low.SetInt32(8, 3);
  RbReport report = LoadStored(low);
  EXPECT_EQ(report.nextId, 15);
  EXPECT_EQ(report.sections[0].id, 2);
  EXPECT_EQ(report.sections[0].blocks[0].id, 14);

  // Repeated, absent, negative and topmost ids all become distinct and positive.
  BaseContainer damaged = Stored({withId(SectionWith({withId(BaseContainer(), 5), withId(BaseContainer(), 5), BaseContainer()}), 5),
                                  withId(SectionWith({withId(BaseContainer(), -4), withId(BaseContainer(), INT32_MAX)}), 9)});
  // As stored, the ids in order are 5, 5, 5, absent, 9, -4 and INT32_MAX. The last cannot stay
  // although it is positive and unique, because no 32-bit nextId could lie above it.
  report = LoadStored(damaged);
  std::vector<std::int32_t> ids;
  // Collects each section's id before those of its blocks, so ids[0] is the first section, the
  // holder that keeps 5 while the two blocks in it are renumbered.
  for (RbSection const& s : report.sections) {
    ids.push_back(s.id);
    for (RbBlock const& b : s.blocks) ids.push_back(b.id);
  }
  // Two sections, three blocks in the first and two in the second: nothing is dropped for having a
  // bad id.
  ASSERT_EQ(ids.size(), 7u);
  EXPECT_EQ(ids[0], 5);  // the first holder keeps its id
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_GT(ids[i], 0);
    EXPECT_LT(ids[i], report.nextId);
    // Compares every pair across both levels, since a section and a block with the same id would
    // clash as much as two blocks.
    for (std::size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]);
  }
}

}  // namespace
}  // namespace cinema
