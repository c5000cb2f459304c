// The in-window self-test: the demo report's frames rendered by the window's own timer,
// then the window painted, the report written as PDF and the outcome logged.
#include "report/report_builder_window.h"

#include "ground/host_extras.h"
#include "report/report_cache_pictures.h"
#include "report/report_selftest.h"

#include <cinema/general.h>

#include <fstream>
#include <iterator>

namespace cinema {

// Passes the start time along with the text, so testStartMs has to be set before the first call.
void ReportBuilderDialog::TestProgress(std::string const& text) {
  AppendProgressLine(testDirectory / "dialog_progress.txt", testStartMs, text);
}

// Replaces the window's report with the demo report and queues its frames. The outcome is not
// known on return: SelfTestTick watches the queue and ends the test.
void ReportBuilderDialog::StartSelfTest(std::filesystem::path const& directory) {
  testDirectory = directory;
  selfTest = true;
  testStartMs = testProgressMs = GeGetMilliSeconds();
  TestProgress("window open on " + scene.documentName + ", " + std::to_string(scene.projectors.size()) +
               " projector(s)");

  report = RbDemoReport(scene);
  if (!report.sections.empty()) {
    RbBlock all = RbMakeBlock(report, RbBlockType::AllVps, scene);
    report.sections.front().blocks.push_back(std::move(all));
  }
  // The editor is bound to the new report and the old pictures are dropped before anything is
  // queued, because the test later compares the pictures in the cache with the frames queued here.
  area.editor.Bind(&report, &scene, &cache, this);
  cache.Clear();
  area.canvas.ForgetImages();

  testFrameTotal = 0;
  for (RbSection& section : report.sections)
    for (RbBlock& block : section.blocks)
      if (RbIsFrameBlock(block)) {
        // The quality has to be set before the block is queued, as the block is handed over with
        // it.
        block.quality = RbQuality::Viewport;
        cache.Queue(block, scene);
        testFrameTotal += RbBlockFrameCount(block, scene);
      }
  // Starting from the total makes the first finished frame show up as a drop in SelfTestTick.
  testLastPending = testFrameTotal;
  TestProgress(std::to_string(testFrameTotal) + " frame(s) queued");
  Relayout();
  area.Redraw();
}

// Polls instead of waiting, so the window's main thread stays free for the renders. Each call
// counts what is pending, applies the deadline, reports progress and finishes once nothing is
// left.
void ReportBuilderDialog::SelfTestTick() {
  int pending = 0;
  for (RbSection const& section : report.sections)
    for (RbBlock const& block : section.blocks) pending += cache.PendingOf(block.id);

  const double now = GeGetMilliSeconds();
  // The deadline runs from the start of the test, not from the last finished frame.
  if (pending > 0 && now - testStartMs > TestDeadlineMs()) {
    // A render that never returns its frame must not keep the test open for ever.
    renderErrors.push_back(std::to_string(pending) + " frame(s) still queued after " +
                           RbFixed((now - testStartMs) / 1000.0, 0) + " s; the test stopped waiting");
    // Emptying the queue and the count lets this same tick go on to the finish, where a frame
    // without a picture shows in the totals.
    cache.queue.clear();
    pending = 0;
  }
  // Several frames may finish between two ticks and then share one line: with 12 in all and
  // pending going from 9 to 7, it reads "frame 5/12".
  if (pending < testLastPending) {
    std::string line = "frame " + std::to_string(testFrameTotal - pending) + "/" + std::to_string(testFrameTotal) +
                       " in " + RbFixed((now - testProgressMs) / 1000.0, 2) + " s";
    if (!renderErrors.empty()) line += " -- last error: " + renderErrors.back();
    TestProgress(line);
    testProgressMs = now;
    testLastPending = pending;
  }
  if (pending > 0) return;
  // A layout still due is waited for; a later tick finishes the test.
  if (relayoutPending) return;
  FinishSelfTest();
}

void ReportBuilderDialog::FinishSelfTest() {
  // Runs once: the timer stops calling the tick from here on.
  selfTest = false;
  TestLog log;

  // Counted from the cache block by block. This number, not the number queued, is what the pages
  // and the PDF are compared with below, so one missing render does not fail those checks too.
  int got = 0;
  for (RbSection const& section : report.sections)
    for (RbBlock const& block : section.blocks) {
      const int frames = RbBlockFrameCount(block, scene);
      for (int f = 0; f < frames; ++f) got += cache.Get(block.id, f) ? 1 : 0;
    }
  log.Check(testFrameTotal > 0, "window: frames were queued (" + std::to_string(testFrameTotal) + ")");
  log.Check(got == testFrameTotal, "window: every frame produced a picture (" + std::to_string(got) + "/" +
                                       std::to_string(testFrameTotal) + ")");
  for (std::string const& error : renderErrors) log.Note("render error: " + error);

  // Brings the window's layout up to date with the pictures that have arrived, before it is
  // painted.
  Relayout();
  RbCanvas& canvas = area.canvas;
  if (canvas.Begin(1332, 1212)) {
    area.editor.Paint(canvas, 1332, 1212, 1.0);
    canvas.End();
    const bool saved = canvas.Bitmap() && SavePng(canvas.Bitmap(), testDirectory / "dialog.png");
    log.Check(saved, "window: painted to dialog.png");
  }

  // Laid out separately from the window's painting; these same pages go into the PDF, so both
  // counts below concern one layout.
  const std::vector<RbPage> laidOut = RbLayoutReport(report, scene, RbCachedStates(cache));
  int placed = 0;
  for (RbPage const& page : laidOut)
    for (RbOp const& op : page.ops) placed += op.kind == ImageOp ? 1 : 0;
  log.Check(placed == got, "window: every picture is placed on a page (" + std::to_string(placed) + ")");

  std::string error;
  const bool written = RbWritePdf(testDirectory / "dialog.pdf", laidOut, report.meta.title, RbCachedJpegs(cache), error);
  // The file read back: one image object for every picture.
  int images = 0;
  if (written) {
    std::ifstream in(testDirectory / "dialog.pdf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::string kImage = "/Subtype /Image";
    // The search resumes one byte after each match, so no image object is counted twice.
    for (std::size_t at = bytes.find(kImage); at != std::string::npos; at = bytes.find(kImage, at + 1)) ++images;
  }
  log.Check(written && images == got, "window: dialog.pdf written with its pictures (" +
                                                     std::to_string(images) + "/" + std::to_string(got) + ")" +
                                                     (error.empty() ? "" : " " + error));
  log.Note("elapsed " + RbFixed((GeGetMilliSeconds() - testStartMs) / 1000.0, 1) + " s");

  TestProgress("done");
  const std::filesystem::path file = testDirectory / "dialog_test.txt";
  // Written after the last check, so that the file holds them all.
  const bool logged = log.WriteTo(file);
  // The run that opened the window has ended already: its status is the host's from here.
  const String failures(std::to_string(log.failures)), where(RbPrintable(file.string()));
  if (!logged)
    BwCriticalOutput("Report self-test: @ could not be written (@ failure(s))", where, failures);
  else if (log.failures > 0)
    BwCriticalOutput("Report self-test: @ check(s) of the window failed; see @", failures, where);
  // An unwritten log counts as a failure as well, since nobody could read the outcome from it. A
  // passing run leaves the exit code alone.
  if (!logged || log.failures > 0) BwSetExitCode(1);
  Close();
}

}  // namespace cinema
