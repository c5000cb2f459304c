// Message boxes: recorded in order with their text, and whether the main thread showed them.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

using namespace cinema;

// Calls the services through which the host asks or tells the user something (message boxes, file
// choosers, the status bar, opening files, rename boxes) and compares what the host recorded with
// what was requested. File choosers and rename boxes take their answers from a queue filled
// beforehand, and count as cancelled when it is empty. Records and queues outlast a single call,
// so tests clear them before relying on their contents. Tests that look at the thread claim the
// main thread first, as a box is marked by the thread that showed it.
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
  // The queue has to be empty here for the later pump to count exactly one job.
  hosttest::PumpMainThread();  // jobs earlier tests left (change broadcasts)
  hosttest::EchoConsole(false);
  hosttest::ClearMessageDialogs();
  hosttest::ClearConsole();
  // Joining before the next thread starts fixes the order of the two records.
  std::thread([] { MessageDialog(maxon::String("from a worker")); }).join();
  // Posted as a job, the same box reaches the main thread.
  std::thread([] { (void)maxon::ExecuteOnMainThread([] { MessageDialog(maxon::String("posted")); }); }).join();
  // The join above waited only for the posting. The second box is shown here, as the pump runs the
  // job on the claimed main thread.
  EXPECT_EQ(hosttest::PumpMainThread(), 1);
  const auto shown = hosttest::MessageDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FALSE(shown[0].onMainThread);
  EXPECT_EQ(shown[1].text, "posted");
  EXPECT_TRUE(shown[1].onMainThread);
  // Exactly one line: the box shown by the worker is reported, the posted one is not.
  EXPECT_EQ(hosttest::ConsoleTexts(), std::vector<std::string>{"host: MessageDialog called off the main thread"});
}

TEST(FileSelect, AnswersFromTheScriptAndRecordsWhatWasAsked) {
  hosttest::ClaimMainThread();
  hosttest::ClearFileSelects();
  struct Case {
    const char* name;
    // Without a value, the queued answer stands for a cancelled chooser.
    std::optional<std::string> answer;
    FILESELECT mode;
    const char* forced;
    bool chosen;
    const char* path;  // what the file holds afterwards
  };
  // On saving, the forced suffix is added only if the path lacks it, compared without regard to
  // case: left becomes left.json, but left.JSON stays. The load rows force no suffix, so they say
  // nothing about one on loading.
  const Case cases[] = {
      {"save adds the forced suffix", "/tmp/stage/left", FILESELECT::SAVE, "json", true, "/tmp/stage/left.json"},
      {"save keeps a suffix in any case", "/tmp/stage/left.JSON", FILESELECT::SAVE, "json", true, "/tmp/stage/left.JSON"},
      {"load takes the path as it is", "/tmp/stage/left", FILESELECT::LOAD, "", true, "/tmp/stage/left"},
      {"cancel leaves the file alone", std::nullopt, FILESELECT::LOAD, "", false, "/proposed/name.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing in each turn also keeps the record count at one per case.
    hosttest::ClearFileSelects();
    hosttest::QueueFileSelectAnswer(c.answer);
    Filename f(String("/proposed/name.json"));
    EXPECT_EQ(f.FileSelect(FILESELECTTYPE::ANYTHING, c.mode, String("Pick"), String(c.forced)), c.chosen);
    EXPECT_EQ(f.GetString().GetUtf8(), c.path);
    const auto shown = hosttest::FileSelects();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Pick");
    EXPECT_EQ(shown[0].save, c.mode == FILESELECT::SAVE);
    EXPECT_EQ(shown[0].forcedSuffix, c.forced);
    // The record keeps the path the chooser opened with, even where the call has since replaced it
    // in f.
    EXPECT_EQ(shown[0].proposed, "/proposed/name.json");
  }
  // Without a scripted answer the user cancels.
  hosttest::ClearFileSelects();
  Filename f;
  EXPECT_FALSE(f.FileSelect(FILESELECTTYPE::ANYTHING, FILESELECT::LOAD, String("Again")));
  // A cancelled chooser is recorded like an answered one.
  EXPECT_EQ(hosttest::FileSelects().size(), 1u);
}

TEST(StatusBar, KeepsEveryTextShownAndTheCurrentOne) {
  hosttest::ClearStatusTexts();
  StatusSetText(maxon::String("Saved /tmp/a.json"));
  StatusSetText(maxon::String("Loaded /tmp/a.json"));
  EXPECT_EQ(hosttest::CurrentStatusText(), "Loaded /tmp/a.json");
  // Clearing the bar counts as showing an empty text, so the history gains a third entry, "".
  // ClearStatusTexts, by contrast, drops the history itself.
  StatusClear();
  EXPECT_EQ(hosttest::CurrentStatusText(), "");
  EXPECT_EQ(hosttest::StatusTexts(), (std::vector<std::string>{"Saved /tmp/a.json", "Loaded /tmp/a.json", ""}));
  hosttest::ClearStatusTexts();
  EXPECT_TRUE(hosttest::StatusTexts().empty());
}

TEST(StatusBar, TheSpinnerShowsUntilTheBarIsCleared) {
  hosttest::ClearStatusTexts();
  EXPECT_FALSE(hosttest::StatusSpinning());
  StatusSetSpin();
  StatusSetText(maxon::String("Rendering"));
  EXPECT_TRUE(hosttest::StatusSpinning());
  // A new text leaves the spinner running; StatusClear is what stops it here.
  StatusSetText(maxon::String("Still rendering"));
  EXPECT_TRUE(hosttest::StatusSpinning());
  StatusClear();
  EXPECT_FALSE(hosttest::StatusSpinning());
  EXPECT_EQ(hosttest::CurrentStatusText(), "");
  // Started again to show that ClearStatusTexts resets the spinner as well as the texts.
  StatusSetSpin();
  hosttest::ClearStatusTexts();
  EXPECT_FALSE(hosttest::StatusSpinning());
}

TEST(ExecuteFile, RecordsEachFileAndAnswersWhetherItExists) {
  hosttest::ClaimMainThread();
  hosttest::ClearExecutedFiles();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bw_execute_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string there = (dir / "report.pdf").string();
  // The stream closes with the statement, so the file exists before the first case asks for it.
  std::ofstream(there) << "%PDF-1.4\n";
  const struct {
    std::string path;
    bool answer;
  } cases[] = {
      {there, true},
      {(dir / "missing.pdf").string(), false},
      {dir.string(), false},  // a folder is no file to open
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(GeExecuteFile(Filename(String(c.path))), c.answer) << c.path;
  const std::vector<std::string> asked = hosttest::ExecutedFiles();
  // Refused requests are recorded too, the empty path included: four calls give four entries,
  // though only one was answered with true.
  ASSERT_EQ(asked.size(), 4u);
  for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], cases[i].path);
  hosttest::ClearExecutedFiles();
  EXPECT_TRUE(hosttest::ExecutedFiles().empty());
  std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// Each rename box answers the next scripted text; an unscripted box is cancelled and
// leaves the text alone.
TEST(RenameBox, AnswersFromTheScriptAndCancelsByDefault) {
  hosttest::ClaimMainThread();
  hosttest::ClearModalServices();
  // Answers are taken in the order queued: a new name, a cancel, then an empty string, which is an
  // accepted box with its field cleared. The fourth box finds the queue empty.
  hosttest::QueueRenameAnswer(std::string("Truss \u00fcber B\u00fchne"));
  hosttest::QueueRenameAnswer(std::nullopt);
  hosttest::QueueRenameAnswer(std::string());

  struct Case {
    const char* opened;
    bool accepted;
    std::string after;
  };
  const Case cases[] = {
      {"Group", true, "Truss \u00fcber B\u00fchne"},  // OK with a new name
      {"Group", false, "Group"},                    // Cancel pressed
      {"Stage left", true, ""},                     // field cleared, then OK
      {"Group", false, "Group"},                    // nothing queued: cancelled
  };
  for (const Case& c : cases) {
    maxon::String text(c.opened);
    // The text goes in as the field's content and comes back changed only if the box is accepted.
    EXPECT_EQ(bool(cinema::RenameDialog(&text)), c.accepted) << c.opened;
    EXPECT_EQ(text.GetUtf8(), c.after);
  }
  EXPECT_FALSE(cinema::RenameDialog(nullptr));

  const auto shown = hosttest::RenameBoxes();
  // Four cases and the call with a null pointer: that call returns false but still leaves a
  // record.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].opened, "Group");
  EXPECT_EQ(shown[0].answer, "Truss \u00fcber B\u00fchne");
  EXPECT_TRUE(shown[0].accepted);
  EXPECT_FALSE(shown[1].accepted);
  // Holds the text as it was before the answer emptied it.
  EXPECT_EQ(shown[2].opened, "Stage left");
  EXPECT_TRUE(shown[2].accepted);
  EXPECT_FALSE(shown[3].accepted);
  EXPECT_FALSE(shown[4].accepted);
  for (const auto& s : shown) EXPECT_TRUE(s.onMainThread);

  // Clearing forgets the boxes and drops answers not used.
  hosttest::QueueRenameAnswer(std::string("left over"));
  hosttest::ClearModalServices();
  EXPECT_TRUE(hosttest::RenameBoxes().empty());
  maxon::String text("Group");
  // Had the leftover answer survived, this box would be accepted and return "left over".
  EXPECT_FALSE(cinema::RenameDialog(&text));
  EXPECT_EQ(text.GetUtf8(), "Group");
  hosttest::ClearModalServices();
}

TEST(RenameBox, MarksABoxShownOffTheMainThread) {
  hosttest::ClaimMainThread();
  hosttest::EchoConsole(false);
  hosttest::ClearModalServices();
  // No answer is queued, so the box is cancelled. It is recorded all the same, with the thread it
  // came from.
  std::thread worker([] {
    maxon::String text("Group");
    cinema::RenameDialog(&text);
  });
  worker.join();
  const auto shown = hosttest::RenameBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].onMainThread);
  hosttest::ClearModalServices();
}

} // namespace
