// The entry point of a plug-in module: action codes and message answers.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cinema {
namespace {
// Every plug-in function appends here in call order, and the test compares the whole list at its
// end, so one extra, missing or reordered call fails it.
std::vector<std::string> g_calls;
bool g_startResult = true;
} // namespace

Bool PluginStart() {
  // The path is read during the call, so the entry also proves that init had stored it before
  // start ran.
  g_calls.push_back("start " + GeGetPluginPath().GetString().GetUtf8());
  return g_startResult;
}
void PluginEnd() { g_calls.push_back("end"); }
Bool PluginMessage(Int32 id, void* data) {
  g_calls.push_back("message " + std::to_string(id));
  if (id == PLUGINMSG_COMMAND_LINE && data) g_calls.push_back("argc " + std::to_string(static_cast<PluginCommandLine*>(data)->argc));
  // True for id 0 alone, so one handler yields both answers that the entry point has to map.
  return id == 0;
}
} // namespace cinema

namespace {
using namespace cinema;

Int32 Message(Int32 id, void* data = nullptr) {
  // The id travels by value inside the pointer argument; widening it to pointer size first keeps
  // the cast between equal sizes.
  return c4d_main(PLUGINACTION_MESSAGE, reinterpret_cast<void*>(static_cast<std::intptr_t>(id)), data, nullptr);
}

TEST(EntryPoint, RefusesOldHostsAndMissingPathThenCountsInits) {
  g_calls.clear();
  // The path here is a good one, so the version alone can cause the refusal.
  HostStartInfo old{2025999, "/plugins/test"};
  HostStartInfo noPath{HOST_API_VERSION, nullptr};
  HostStartInfo emptyPath{HOST_API_VERSION, ""};
  EXPECT_EQ(c4d_main(PLUGINACTION_INIT, &old, nullptr, nullptr), -3);
  EXPECT_EQ(c4d_main(PLUGINACTION_INIT, &noPath, nullptr, nullptr), -3);
  EXPECT_EQ(c4d_main(PLUGINACTION_INIT, &emptyPath, nullptr, nullptr), -3);
  EXPECT_EQ(c4d_main(PLUGINACTION_INIT, nullptr, nullptr, nullptr), -3);
  EXPECT_TRUE(GeGetPluginPath().IsEmpty());

  HostStartInfo good{HOST_API_VERSION, "/plugins/test"};
  HostStartInfo other{HOST_API_VERSION, "/plugins/other"};
  EXPECT_EQ(c4d_main(PLUGINACTION_INIT, &good, nullptr, nullptr), 1);
  // Only the first call acts.
  EXPECT_EQ(c4d_main(PLUGINACTION_INIT, &other, nullptr, nullptr), 1);
  EXPECT_EQ(GeGetPluginPath().GetString().GetUtf8(), "/plugins/test");

  EXPECT_EQ(c4d_main(PLUGINACTION_START, nullptr, nullptr, nullptr), 1);
  // A false from PluginStart becomes -1, yet the call still happened: hence two start entries in
  // the expected list.
  g_startResult = false;
  EXPECT_EQ(c4d_main(PLUGINACTION_START, nullptr, nullptr, nullptr), -1);
  g_startResult = true;
  EXPECT_EQ(c4d_main(PLUGINACTION_REVISION, nullptr, nullptr, nullptr), 5);
  EXPECT_EQ(c4d_main(5, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(c4d_main(99, nullptr, nullptr, nullptr), -1);

  // Messages map true to 1 and false to -1; the payload of 1002 reaches the plug-in.
  char arg0[] = "host";
  char* argv[] = {arg0};
  PluginCommandLine args{1, argv};
  EXPECT_EQ(Message(0), 1);
  EXPECT_EQ(Message(PLUGINMSG_COMMAND_LINE, &args), -1);
  EXPECT_EQ(Message(PLUGINMSG_HOST_STARTED), -1);

  // The second init is undone first; the end acts when the count is back to zero and
  // releases the string resources with the path.
  ASSERT_TRUE(g_resource.Init(Filename(String(BW_SOURCE_DIR))));
  // Two inits succeeded, so this end takes the count from 2 to 1 and must leave path and resources
  // alone.
  EXPECT_EQ(c4d_main(PLUGINACTION_END, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(GeGetPluginPath().GetString().GetUtf8(), "/plugins/test");
  EXPECT_TRUE(g_resource.IsLoaded());
  EXPECT_EQ(c4d_main(PLUGINACTION_END, nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(GeGetPluginPath().IsEmpty());
  EXPECT_FALSE(g_resource.IsLoaded());
  // An end with the count already at zero still answers 1 but does not reach PluginEnd, so "end"
  // is expected once.
  EXPECT_EQ(c4d_main(PLUGINACTION_END, nullptr, nullptr, nullptr), 1);

  const std::vector<std::string> expected = {
      "start /plugins/test", "start /plugins/test", "message 0", "message 1002", "argc 1", "message 450000215", "end"};
  EXPECT_EQ(g_calls, expected);
}

} // namespace
