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
}

} // namespace
