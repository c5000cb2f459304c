// The global change event: counted per call, broadcast once per pump as 604.
#include <cinema/cinema.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace cinema;

TEST(Events, EventAddFromAnyThreadIsBroadcastOnceOnTheMainThread) {
  hosttest::ClaimMainThread();
  hosttest::PumpMainThread();
  std::vector<bool> heardOnMain;
  const int handle = hosttest::AddCoreMessageListener([&](Int32 id) {
    if (id == EVMSG_CHANGE) heardOnMain.push_back(GeIsMainThread());
  });
  const int calls = hosttest::EventAddCount();
  const int broadcasts = hosttest::CoreMessageCount(EVMSG_CHANGE);

  EventAdd();
  std::thread worker([] { EventAdd(); EventAdd(); });
  worker.join();
  EXPECT_EQ(hosttest::EventAddCount(), calls + 3);
  EXPECT_TRUE(heardOnMain.empty());  // nothing before the main thread pumps
  hosttest::PumpMainThread();
  EXPECT_EQ(heardOnMain, std::vector<bool>{true});
  EXPECT_EQ(hosttest::CoreMessageCount(EVMSG_CHANGE), broadcasts + 1);

  // A failed post leaves nothing pending: the next call is heard.
  hosttest::FailNextJobPosts(1);
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(heardOnMain.size(), 1u);
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(heardOnMain.size(), 2u);

  // Switching the active document is a change the windows hear of; staying is not.
  BaseDocument* doc = BaseDocument::Alloc();
  BaseDocument* before = GetActiveDocument();
  SetActiveDocument(doc);
  hosttest::PumpMainThread();
  EXPECT_EQ(heardOnMain.size(), 3u);
  SetActiveDocument(doc);
  hosttest::PumpMainThread();
  EXPECT_EQ(heardOnMain.size(), 3u);
  SetActiveDocument(before);
  hosttest::PumpMainThread();
  EXPECT_EQ(heardOnMain.size(), 4u);

  hosttest::RemoveCoreMessageListener(handle);
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(heardOnMain.size(), 4u);
  // The documents made active joined the host's list, as the host program's do: freed the
  // way it frees them at its end.
  hosttest::FreeAllDocuments();
}

TEST(Events, ViewsRedrawOnlyOnTheMainThread) {
  hosttest::ClaimMainThread();
  const int redraws = hosttest::DrawViewsCount();
  bool drawnElsewhere = true;
  std::thread worker([&] { drawnElsewhere = DrawViews(DRAWFLAGS::NONE); });
  worker.join();
  EXPECT_FALSE(drawnElsewhere);
  EXPECT_EQ(hosttest::DrawViewsCount(), redraws);
  EXPECT_TRUE(DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD));
  EXPECT_EQ(hosttest::DrawViewsCount(), redraws + 1);
  EXPECT_EQ(hosttest::LastDrawViewsFlags(), 0x402);
}

} // namespace
