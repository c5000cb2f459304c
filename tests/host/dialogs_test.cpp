// Message boxes: recorded in order with their text, and whether the main thread showed them.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_dialogs.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace cinema;

TEST(MessageDialogs, RecordsEachBoxInOrder) {
  hosttest::ClaimMainThread();
  hosttest::EchoConsole(false);
  hosttest::ClearMessageDialogs();
  MessageDialog(maxon::String("first"));
  MessageDialog(maxon::String("zweite Zeile\n\u00fcber \u00e9t\u00e9"));
  const auto shown = hosttest::MessageDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "first");
  EXPECT_EQ(shown[1].text, "zweite Zeile\n\u00fcber \u00e9t\u00e9");
  EXPECT_TRUE(shown[0].onMainThread);
  hosttest::ClearMessageDialogs();
  EXPECT_TRUE(hosttest::MessageDialogs().empty());
}

TEST(MessageDialogs, MarksABoxShownOffTheMainThread) {
  hosttest::ClaimMainThread();
  hosttest::EchoConsole(false);
  hosttest::ClearMessageDialogs();
  hosttest::ClearConsole();
  std::thread([] { MessageDialog(maxon::String("from a worker")); }).join();
  // Posted as a job, the same box reaches the main thread.
  std::thread([] { (void)maxon::ExecuteOnMainThread([] { MessageDialog(maxon::String("posted")); }); }).join();
  EXPECT_EQ(hosttest::PumpMainThread(), 1);
  const auto shown = hosttest::MessageDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FALSE(shown[0].onMainThread);
  EXPECT_EQ(shown[1].text, "posted");
  EXPECT_TRUE(shown[1].onMainThread);
  EXPECT_EQ(hosttest::ConsoleTexts(), std::vector<std::string>{"host: MessageDialog called off the main thread"});
}

} // namespace
