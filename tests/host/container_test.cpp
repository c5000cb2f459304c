// GeData, BaseContainer, DescID and custom data types.
#include <cinema/cinema.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using namespace cinema;

TEST(Container, TypedReadsAnswerTheDefaultForAbsentOrWronglyTypedValues) {
  BaseContainer bc(1648444244);
  bc.SetInt32(1, 7);
  bc.SetFloat(2, 2.5);
  bc.SetBool(3, true);
  bc.SetString(4, String("text"));
  bc.SetVector(5, Vector(1, 2, 3));
  bc.SetFilename(6, Filename("/a/b.png"));
  bc.SetInt64(7, 1LL << 40);
  EXPECT_EQ(bc.GetId(), 1648444244);
  // kind read -> value; numbers convert among themselves, nothing else does
  EXPECT_EQ(bc.GetInt32(1, -1), 7);
  EXPECT_DOUBLE_EQ(bc.GetFloat(1, -1), 7.0);      // an integer converts
  EXPECT_EQ(bc.GetInt32(2, -1), 2);                // a float truncates
  EXPECT_TRUE(bc.GetBool(1, false));
  EXPECT_TRUE(bc.GetBool(3, false));
  EXPECT_EQ(bc.GetInt32(3, -1), 1);
  EXPECT_EQ(bc.GetInt32(7, -1), 0);                // out of Int32 range reads as 0
  EXPECT_EQ(bc.GetInt64(7, -1), 1LL << 40);
  EXPECT_EQ(bc.GetString(4).GetUtf8(), "text");
  EXPECT_EQ(bc.GetVector(5), Vector(1, 2, 3));
  EXPECT_EQ(bc.GetFilename(6).GetString().GetUtf8(), "/a/b.png");
  // wrongly typed: the caller's default
  EXPECT_EQ(bc.GetInt32(4, -1), -1);
  EXPECT_DOUBLE_EQ(bc.GetFloat(5, -2.0), -2.0);
  EXPECT_EQ(bc.GetString(1, String("def")).GetUtf8(), "def");
  EXPECT_EQ(bc.GetVector(2, Vector(9)), Vector(9));
  EXPECT_TRUE(bc.GetBool(4, true));
  EXPECT_EQ(bc.GetContainerInstance(1), nullptr);
  // absent: the default, and absent is told apart from zero
  EXPECT_EQ(bc.GetInt32(99, 5), 5);
  EXPECT_EQ(bc.GetDataPointer(99), nullptr);
  bc.SetInt32(98, 0);
  EXPECT_NE(bc.GetDataPointer(98), nullptr);
  EXPECT_EQ(bc.GetType(98), DA_LONG);
  EXPECT_EQ(bc.GetType(99), DA_NIL);
}

TEST(Container, SubContainersIterationCopyAndCompare) {
  BaseContainer groups(-1);
  for (Int32 i = 0; i < 3; ++i) {
    BaseContainer g(-1);
    g.SetString(1, String("Group ") + String::IntToString(i));
    groups.SetContainer(i, g);
  }
  // SetContainer replaces; GetContainerInstance writes in place.
  BaseContainer replaced;
  replaced.SetString(1, String("Renamed"));
  groups.SetContainer(1, replaced);
  groups.GetContainerInstance(2)->SetBool(2, true);
  ASSERT_EQ(groups.GetCount(), 3);
  for (Int32 i = 0; i < groups.GetCount(); ++i) EXPECT_EQ(groups.GetIndexId(i), i);
  EXPECT_EQ(groups.GetIndexId(3), NOTOK);
  EXPECT_EQ(groups.GetIndexData(-1), nullptr);
  EXPECT_EQ(groups.GetContainer(1).GetString(1).GetUtf8(), "Renamed");
  EXPECT_TRUE(groups.GetContainer(2).GetBool(2));

  BaseContainer copy = groups;
  EXPECT_EQ(copy, groups);
  copy.GetContainerInstance(0)->SetString(1, String("changed"));
  EXPECT_NE(copy, groups);  // the copy is deep
  EXPECT_EQ(groups.GetContainer(0).GetString(1).GetUtf8(), "Group 0");

  // Order matters for equality; InsData keeps insertion order even for a repeated id (menus).
  BaseContainer a, b, menu;
  a.SetInt32(1, 1);
  a.SetInt32(2, 2);
  b.SetInt32(2, 2);
  b.SetInt32(1, 1);
  EXPECT_NE(a, b);
  menu.InsData(0, GeData(String()));
  menu.InsData(5, GeData(String("Rename")));
  menu.InsData(0, GeData(String()));
  EXPECT_EQ(menu.GetCount(), 3);
  EXPECT_TRUE(a.RemoveData(1));
  EXPECT_FALSE(a.RemoveData(1));
  EXPECT_EQ(a.GetCount(), 1);
}

// A move hands over the id and every entry without copying them; the source is left
// empty, keeps its id and takes new values like a fresh container.
TEST(Container, AMovedContainerTakesTheEntriesAndLeavesTheSourceEmptyAndUsable) {
  const auto filled = [] {
    BaseContainer bc(7);
    for (Int32 i = 0; i < 40; ++i) bc.SetInt32(100 + i, i * 3);
    BaseContainer sub(9);
    sub.SetString(1, String("inner"));
    bc.SetContainer(5, sub);
    return bc;
  };
  const BaseContainer expected = filled();
  for (const bool assign : {false, true}) {
    SCOPED_TRACE(assign ? "move assignment" : "move construction");
    BaseContainer source = filled();
    const GeData* firstValue = source.GetIndexData(0);
    BaseContainer assigned(3);
    assigned.SetInt32(1, 1);
    if (assign) assigned = std::move(source);
    const BaseContainer target = assign ? std::move(assigned) : BaseContainer(std::move(source));
    EXPECT_EQ(target, expected);
    EXPECT_EQ(target.GetIndexData(0), firstValue);  // the same storage, not a copy
    EXPECT_EQ(target.FindIndex(139), 39);
    EXPECT_EQ(target.GetInt32(139), 117);
    EXPECT_EQ(target.FindIndex(1), NOTOK);
    EXPECT_EQ(target.GetContainer(5).GetString(1).GetUtf8(), "inner");

    EXPECT_EQ(source.GetCount(), 0);  // NOLINT(bugprone-use-after-move): left empty on purpose
    EXPECT_EQ(source.GetId(), 7);
    EXPECT_EQ(source.FindIndex(100), NOTOK);
    EXPECT_EQ(source.GetInt32(100, -1), -1);
    source.SetInt32(100, 5);
    source.SetInt32(2, 6);
    EXPECT_EQ(source.GetCount(), 2);
    EXPECT_EQ(source.FindIndex(2), 1);
    EXPECT_EQ(source.GetInt32(100), 5);
  }
  // A container moved onto itself keeps its entries.
  BaseContainer self = filled();
  BaseContainer& alias = self;
  self = std::move(alias);
  EXPECT_EQ(self, expected);
}

// Lookups, order and repeated ids through a long mix of changes, against a plain list.
TEST(Container, LookupsFollowEveryChange) {
  std::vector<std::pair<Int32, Int32>> model;  // id, value
  BaseContainer bc;
  const auto check = [&](const BaseContainer& c) {
    ASSERT_EQ(c.GetCount(), Int32(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(c.GetIndexId(Int32(i)), model[i].first);
      EXPECT_EQ(c.GetIndexData(Int32(i))->GetInt32(), model[i].second);
    }
    for (Int32 id = 0; id < 40; ++id) {
      auto first = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == id; });
      EXPECT_EQ(c.FindIndex(id), first == model.end() ? NOTOK : Int32(first - model.begin())) << id;
      EXPECT_EQ(c.GetInt32(id, -1), first == model.end() ? -1 : first->second) << id;
    }
    // The walk sees the same entries in the same order, and stops when the visitor says so.
    size_t walked = 0;
    c.ForEachEntry([&](Int32 id, const GeData& d) {
      if (walked < model.size()) {
        EXPECT_EQ(id, model[walked].first);
        EXPECT_EQ(d.GetInt32(), model[walked].second);
      }
      ++walked;
      return true;
    });
    EXPECT_EQ(walked, model.size());
    size_t visited = 0;
    c.ForEachEntry([&](Int32, const GeData&) { return ++visited < 3; });
    EXPECT_EQ(visited, std::min<size_t>(model.size(), 3));
  };
  std::uint32_t seed = 12345;
  const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (Int32 step = 0; step < 2000; ++step) {
    const Int32 id = Int32(next() % 40), op = Int32(next() % 7);
    if (op < 3) {
      bc.SetInt32(id, step);
      auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == id; });
      if (it != model.end()) it->second = step;
      else model.emplace_back(id, step);
    } else if (op == 3) {
      bc.InsData(id, GeData(step));
      model.emplace_back(id, step);
    } else if (op < 6) {
      auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == id; });
      EXPECT_EQ(bc.RemoveData(id), it != model.end());
      if (it != model.end()) model.erase(it);
    } else if (step % 50 == 0) {
      bc.FlushAll();
      model.clear();
    }
    if (step % 97 == 0) {
      check(bc);
      const BaseContainer copy(bc);
      check(copy);
      BaseContainer assigned;
      assigned.SetInt32(99, 1);
      assigned = bc;
      check(assigned);
    }
  }
  check(bc);
}

// A lookup finds the first entry of its id wherever it lies in the list, before and after
// whole steps of ids and in every place within one.
TEST(Container, LookupsFindTheFirstEntryAtEveryPlace) {
  for (Int32 count = 0; count <= 20; ++count) {
    BaseContainer bc;
    for (Int32 i = 0; i < count; ++i) bc.SetInt32(100 + i, i);
    for (Int32 i = 0; i < count; ++i) bc.InsData(100 + i, GeData(Int32(-1)));  // later duplicates
    for (Int32 i = 0; i < count; ++i) {
      EXPECT_EQ(bc.FindIndex(100 + i), i) << count;
      EXPECT_EQ(bc.GetInt32(100 + i, -2), i) << count;
    }
    EXPECT_EQ(bc.FindIndex(99), NOTOK) << count;
    EXPECT_EQ(bc.FindIndex(100 + count), NOTOK) << count;
    EXPECT_EQ(bc.FindIndex(-100), NOTOK) << count;
  }
}

// A container shared between threads is walked under its lock; the visitor may read it.
TEST(Container, AThreadSafeContainerIsWalkedUnderItsLock) {
  BaseContainer bc;
  bc.MakeThreadSafe();
  for (Int32 id = 1; id <= 5; ++id) bc.SetInt32(id, id * 10);
  Int32 sum = 0;
  bc.ForEachEntry([&](Int32 id, const GeData& d) {
    sum += d.GetInt32() + bc.GetInt32(id);
    return true;
  });
  EXPECT_EQ(sum, 300);
}

TEST(DescIDs, LevelsAndTheEmptyId) {
  const DescID one(1070099);
  EXPECT_EQ(one.GetDepth(), 1);
  EXPECT_EQ(one[0].id, 1070099);
  const DescID two(DescLevel(11001, 1036765, 1036751), DescLevel(1000, 131, 1036765));
  EXPECT_EQ(two[1].dtype, 131);
  EXPECT_EQ(two[1].creator, 1036765);
  const DescID empty;
  EXPECT_EQ(empty[0].id, 0);  // reading past the depth is safe
  EXPECT_EQ(two[5].id, 0);
  EXPECT_NE(one, two);
  EXPECT_EQ(DescID(1070099), one);
}

struct Knots : CustomDataType {
  std::vector<Float> values;
};

class KnotsClass : public CustomDataTypeClass {
public:
  Int32 GetId() override { return 1990001; }
  CustomDataType* AllocData() override { return new Knots(); }
  void FreeData(CustomDataType* d) override { delete static_cast<Knots*>(d); }
  Bool CopyData(const CustomDataType* s, CustomDataType* d, AliasTrans*) override {
    static_cast<Knots*>(d)->values = static_cast<const Knots*>(s)->values;
    return true;
  }
  Int32 Compare(const CustomDataType* a, const CustomDataType* b) override {
    const auto& x = static_cast<const Knots*>(a)->values;
    const auto& y = static_cast<const Knots*>(b)->values;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  Bool WriteData(const CustomDataType* d, HyperFile* hf) override {
    const auto& v = static_cast<const Knots*>(d)->values;
    if (!hf->WriteInt32(Int32(v.size()))) return false;
    for (Float f : v)
      if (!hf->WriteFloat(f)) return false;
    return true;
  }
  Bool ReadData(CustomDataType* d, HyperFile* hf, Int32) override {
    Int32 n = 0;
    if (!hf->ReadInt32(&n) || n < 0 || n > 1000) return false;
    auto& v = static_cast<Knots*>(d)->values;
    v.resize(size_t(n));
    for (auto& f : v)
      if (!hf->ReadFloat(&f)) return false;
    return true;
  }
};

TEST(CustomData, RegisteredTypesCopyCompareAndStore) {
  hosttest::ResetRegistrations();
  Knots k;
  k.values = {0.27, 0.66};
  GeData unknown(1990001, k);
  EXPECT_TRUE(unknown.IsNil());  // no class registered yet: nothing stored
  ASSERT_TRUE(RegisterCustomDataTypePlugin(String("Knots"), 0, new KnotsClass(), 0));
  {
  BaseContainer bc;
  bc.SetData(1031, GeData(1990001, k));
  k.values.push_back(1.0);  // the container holds its own copy
  const auto* stored = static_cast<const Knots*>(bc.GetCustomDataType(1031, 1990001));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->values.size(), 2u);
  EXPECT_EQ(bc.GetCustomDataType(1031, 1000481), nullptr);  // another type answers null
  EXPECT_EQ(bc.GetType(1031), 1990001);

  BaseContainer copy = bc;
  EXPECT_EQ(copy, bc);
  static_cast<Knots*>(copy.GetDataPointer(1031)->GetCustomDataType(1990001))->values[0] = 0.5;
  EXPECT_NE(copy, bc);

  HyperFile hf;
  hf.OpenMemoryWrite();
  ASSERT_TRUE(hf.WriteContainer(bc));
  HyperFile in;
  in.OpenMemoryRead(hf.GetMemory());
  BaseContainer back;
  ASSERT_TRUE(in.ReadContainer(&back));
  EXPECT_EQ(back, bc);
  }
  // Values of the type are gone before the type is.
  hosttest::ResetRegistrations();
}

} // namespace
