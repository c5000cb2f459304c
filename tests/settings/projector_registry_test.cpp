// The per-document projector registry: marker keys, registration, and readers' snapshots
// while evaluation threads register.
#include "plugin_fixture.h"

#include <atomic>
#include <thread>

namespace {

using namespace cinema;
using bwtest::DocPtr;

// Runs every test on a freshly allocated document with the plugins registered. A failed assertion
// in SetUp keeps the test body from running, so the bodies use doc without checking it.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    bwtest::RegisterDocumentPlugins();
    doc.reset(BaseDocument::Alloc());
    ASSERT_TRUE(doc);
  }
  DocPtr doc;
};

TEST_F(RegistryTest, MarkerKeyIsFnv1aOfTheMarkerBytes) {
  EXPECT_EQ(ProjectorMarkerKey(nullptr), 0u);
  BaseObject* op = bwtest::AddProjector(doc.get());
  ASSERT_TRUE(op);
  GeMarker marker;
  std::array<UChar, GeMarker::SIZE> bytes{};
  // Counting bytes all differ, so a hash that took them in another order would miss the expected
  // key.
  for (int i = 0; i < GeMarker::SIZE; ++i) bytes[size_t(i)] = UChar(i);
  marker.SetBytes(bytes);
  op->SetMarker(marker);
  EXPECT_EQ(ProjectorMarkerKey(op), 0x7c84dc9477851775ull);
  marker.SetBytes({});
  op->SetMarker(marker);
  EXPECT_EQ(ProjectorMarkerKey(op), 0x88201fb960ff6465ull);
}

TEST_F(RegistryTest, EntriesAreAddedOrRepointedAndOutliveTheirProjector) {
  BaseObject* a = bwtest::AddProjector(doc.get(), nullptr, "A");
  BaseObject* b = bwtest::AddProjector(doc.get(), nullptr, "B");
  ProjectorRegistryRegister(a);
  ProjectorRegistryRegister(a);
  ProjectorRegistryRegister(b);
  ProjectorRegistryRegister(nullptr);
  auto map = ProjectorRegistryGetMap(doc.get());
  ASSERT_TRUE(map);
  // Four calls leave two entries: repeating a adds nothing, and null is ignored.
  ASSERT_EQ(map->size(), 2u);

  // A copy carrying a's marker takes over a's entry.
  BaseObject* copy = bwtest::AddProjector(doc.get(), nullptr, "A copy");
  // The key comes from the marker alone, so sharing a's marker is enough to share its key; the
  // last one registered wins.
  copy->SetMarker(a->GetMarker());
  ProjectorRegistryRegister(copy);
  map = ProjectorRegistryGetMap(doc.get());
  ASSERT_EQ(map->size(), 2u);
  for (const auto& e : *map) {
    if (e.key == ProjectorMarkerKey(a)) {
      EXPECT_EQ(e.object, copy);
    }
  }

  // Deleted projectors stay counted; their entries resolve to nothing.
  b->Remove();
  // Remove unlinks b from the document first, so the document no longer holds it when it is freed.
  BaseObject::Free(b);
  int resolved = 0;
  map = ProjectorRegistryGetMap(doc.get());
  EXPECT_EQ(map->size(), 2u);
  for (const auto& e : *map) resolved += e.object ? 1 : 0;
  // Only the entry now pointing at copy resolves; b's reads as null, and a has no entry of its
  // own.
  EXPECT_EQ(resolved, 1);
}

TEST_F(RegistryTest, WithoutTheSceneHookNothingIsRecorded) {
  // Drops what SetUp registered; only the generator comes back before bare is allocated.
  hosttest::ResetRegistrations();
  ASSERT_TRUE(RegisterProjectorGenerator());
  DocPtr bare(BaseDocument::Alloc());
  BaseObject* op = bwtest::AddProjector(bare.get());
  ProjectorRegistryRegister(op);
  EXPECT_FALSE(ProjectorRegistryGetMap(bare.get()));
  EXPECT_FALSE(ProjectorRegistryGetMap(nullptr));
  // Not in a document: nothing to record into.
  BaseObject* loose = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
  ProjectorRegistryRegister(loose);
  // No document owns loose, so the test frees it.
  BaseObject::Free(loose);
}

TEST_F(RegistryTest, ReadersTakeSnapshotsWhileEvaluationThreadsRegister) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<BaseObject*> projectors;
  // All 800 projectors exist before a thread starts, so the vector stays unchanged while the
  // writers index it.
  for (int i = 0; i < kThreads * kEach; ++i) projectors.push_back(bwtest::AddProjector(doc.get()));
  std::atomic<bool> done{false};
  std::atomic<size_t> largest{0};
  std::thread reader([&] {
    while (!done) {
      auto map = ProjectorRegistryGetMap(doc.get());
      // Checking and then storing is enough here, as only the reader writes largest.
      if (map && map->size() > largest) largest = map->size();
    }
  });
  std::vector<std::thread> writers;
  // t is captured by value because the loop changes it. Each writer has its own slice, t = 2
  // taking 400 to 599, and its second pass registers known projectors again.
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kEach; ++i) ProjectorRegistryRegister(projectors[size_t(t * kEach + i)]);
    });
  for (auto& w : writers) w.join();
  // Set after the writers are joined, so the reader keeps polling throughout their work.
  done = true;
  reader.join();
  // An upper bound only: the reader may never have seen a filled map.
  EXPECT_LE(largest.load(), size_t(kThreads * kEach));
  const auto map = ProjectorRegistryGetMap(doc.get());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), size_t(kThreads * kEach));
  for (const auto& e : *map) EXPECT_EQ(e.key, ProjectorMarkerKey(static_cast<BaseObject*>(e.object)));
}

} // namespace
