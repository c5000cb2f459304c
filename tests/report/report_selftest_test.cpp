// The self-test's log, its PDF read-back check, its snapshots, the scripted
// editor checks, and a scripted edit carried through to the exported PDF.
#include "report/report_host_text.h"
#include "report/report_selftest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "report/report_pdf.h"
#include "report_editor_fixture.h"

namespace cinema {
namespace {

namespace fs = std::filesystem;
using testing::EditorFixture;

// Makes the shared folder but never empties it, so files from earlier runs are still there. A test
// must overwrite or remove what it looks at. An empty name gives the folder itself.
fs::path Out(std::string const& name) {
  fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "report_selftest_unit";
  fs::create_directories(dir);
  return dir / name;
}

// Binary mode matters here, since the damage done to the PDF below relies on byte offsets. A
// missing file reads as an empty string.
std::string ReadAll(fs::path const& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates what an earlier run left, so no old tail can supply a trailer. The stream closes on
// return, before the caller reads the file back.
void WriteAll(fs::path const& p, std::string const& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Returns what the command prints and drops its exit status; error output is included only if the
// command redirects it. An empty result covers a pipe that failed to open as well as silence,
// which lets the tests ask whether a tool is installed. The unique_ptr calls pclose on the way
// out.
std::string Shell(std::string const& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  return out;
}

TEST(TestLog, LinesAndSummary) {
  TestLog log;
  log.Check(true, "one");
  log.Note("note");
  EXPECT_EQ(log.output, "PASS  one\n      note\n");
  // Finished returns the log with its summary and leaves output as it was, so the checks added
  // afterwards do not land behind a closing line.
  EXPECT_EQ(log.Finished(), "PASS  one\n      note\n\nALL PASSED\n");
  EXPECT_EQ(log.ExitCode(), 0);
  // A check without a text still counts as a failure and still writes its line.
  log.Check(false, "");
  log.Check(false, "two");
  log.Check(false, "three");
  EXPECT_EQ(log.failures, 3);
  EXPECT_NE(log.output.find("FAIL  \n"), std::string::npos);
  const std::string done = log.Finished();
  // The expected ending has 15 characters: two newlines, the twelve of 3 FAILURE(S) and the last
  // newline. The exit code stays 1 however many checks failed.
  EXPECT_EQ(done.substr(done.size() - 15), "\n\n3 FAILURE(S)\n");
  EXPECT_EQ(log.ExitCode(), 1);
}

TEST(TestHost, MenusCloseWithoutAPick) {
  TestHost host;
  BaseContainer menu;
  menu.SetString(900000, String("a"));
  // The answer is 0 and not the id of the one entry on offer, so a caller sees a menu closed
  // without a choice.
  EXPECT_EQ(host.EditorPopup(menu), 0);
}

TEST(PdfReadBack, FindsEachKindOfDamage) {
  const RbSceneData scene = testing::RichScene();
  const RbReport report = RbDemoReport(scene, testing::FixedDay());
  const fs::path good = Out("readback.pdf");
  std::string error;
  ASSERT_TRUE(RbWritePdf(good, RbLayoutReport(report, scene, {}), report.meta.title, {}, error)) << error;
  const std::string pdf = ReadAll(good);
  std::string reason;
  ASSERT_TRUE(RbPdfWellFormed(good, reason)) << reason;

  const std::size_t sx = pdf.rfind("startxref\n");
  // The search goes back from just before startxref, because that word itself ends in xref and a
  // plain rfind would stop inside it.
  const std::size_t xref = pdf.rfind("xref\n", sx - 1);
  // Steps over xref and its newline, five characters, then over the line with the object range, so
  // that table is the first byte of entry 0.
  const std::size_t table = pdf.find('\n', xref + 5) + 1;
  // A cross-reference entry takes 20 bytes and begins with a ten-digit offset, so entry 3 starts
  // at table + 60. The replacement must be ten characters long as well, or all entries after it
  // would shift.
  auto entry = [&](std::string& t, int i, std::string const& offset) { t.replace(table + 20 * i, 10, offset); };
  std::string badEntries = pdf;
  entry(badEntries, 3, "0000000001");
  // With entries 3 and 5 both wrong, the reason has to name the first one.
  entry(badEntries, 5, "0000000002");
  std::string shifted = pdf;
  const std::string number = std::to_string(xref);
  // startxref and its newline are ten characters, so the number begins at sx + 10.
  shifted.replace(sx + 10, number.size(), std::to_string(xref + 1));
  std::string noEof = pdf;
  noEof.erase(noEof.rfind("%%EOF"), 5);
  std::string farEntry = pdf;
  // An offset far beyond the end of the file, and too large for 32 bits, must be refused like any
  // other wrong entry.
  entry(farEntry, 1, "9999999999");
  std::string noDigits = pdf;
  noDigits.replace(sx + 10, number.size(), std::string(number.size(), 'x'));

  struct Case {
    std::string name;
    std::string bytes;
    bool ok;
    std::string reason;
  } cases[] = {
      {"header", "%PDF-1.5" + pdf.substr(8), false, "no header"},
      {"cut", pdf.substr(0, sx), false, "no startxref"},
      {"empty", "", false, "no header"},
      {"shifted", shifted, false, "startxref does not point at xref"},
      {"entries", badEntries, false, "xref entry 3 is off"},
      {"eof", noEof, false, ""},
      {"far", farEntry, false, "xref entry 1 is off"},
      {"digits", noDigits, false, "startxref does not point at xref"},
  };
  // The same reason string goes through every case. The eof case expects it empty straight after
  // one that filled it, so the check must reset it on each call.
  for (auto const& k : cases) {
    const fs::path p = Out("readback_" + k.name + ".pdf");
    WriteAll(p, k.bytes);
    EXPECT_EQ(RbPdfWellFormed(p, reason), k.ok) << k.name;
    EXPECT_EQ(reason, k.reason) << k.name;
  }
  EXPECT_FALSE(RbPdfWellFormed(Out("no_such_file.pdf"), reason));
  EXPECT_EQ(reason, "no header");
}

TEST(Snapshot, WritesTheEditorPagesAndPdf) {
  const RbSceneData scene = testing::RichScene();
  RbRenderCache cache;
  TestLog log;
  const fs::path dir = Out("");
  const RbReport report = RbDemoReport(scene, testing::FixedDay());
  const std::size_t pageCount = RbLayoutReport(report, scene, {}).size();
  // The folder keeps files from earlier runs, so old pages are removed first, including the one
  // past the end; the later check that this page does not exist would otherwise find a stale file.
  for (std::size_t n = 1; n <= pageCount + 1; ++n) {
    fs::remove(dir / ("snap_page" + std::to_string(n) + ".png"));
    fs::remove(dir / ("snap_page" + std::to_string(n) + "@2x.png"));
  }
  RbReport copy = report;
  Snapshot(dir, "snap", copy, scene, cache, -50, 0, log);
  EXPECT_EQ(copy, report);  // the caller's report is untouched
  EXPECT_EQ(log.output, "PASS  snap.png written\nPASS  snap.pdf written \nPASS  snap.pdf well formed \n      snap: " +
                            std::to_string(pageCount) + " page(s)\n");
  // A picture that does not load is reported as 0 x 0, which fails the comparison of sizes without
  // ending the test.
  auto size = [](fs::path const& p) {
    BaseBitmap* b = BaseBitmap::Alloc();
    std::pair<int, int> wh{0, 0};
    if (b->Init(Filename(String(p.string()))) == IMAGERESULT::OK) wh = {b->GetBw(), b->GetBh()};
    BaseBitmap::Free(b);
    return wh;
  };
  EXPECT_EQ(size(dir / "snap.png"), (std::pair{1332, 1212}));
  for (std::size_t n = 1; n <= pageCount; ++n) {
    EXPECT_EQ(size(dir / ("snap_page" + std::to_string(n) + ".png")), (std::pair{560, 792}));
    EXPECT_EQ(size(dir / ("snap_page" + std::to_string(n) + "@2x.png")), (std::pair{1120, 1584}));
  }
  EXPECT_FALSE(fs::exists(dir / ("snap_page" + std::to_string(pageCount + 1) + ".png")));
  // qpdf is optional: the shell prints a path only if it finds the tool, and otherwise this part
  // is passed over. The redirection below lets the message be found on either output stream.
  if (!Shell("command -v qpdf").empty()) {
    EXPECT_NE(Shell("qpdf --check '" + (dir / "snap.pdf").string() + "' 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
  }
}

TEST(EditorChecks, AllPassOnTheRichScene) {
  TestLog log;
  EditorChecks(log, testing::RichScene());
  int lines = 0;
  for (char c : log.output) lines += c == '\n';
  // The number of lines is fixed as well as the failures, since a check that was dropped would not
  // fail.
  EXPECT_EQ(lines, 32);
  EXPECT_EQ(log.failures, 0) << log.output;
}

TEST(EditorChecks, FailWithoutTheDemoContentTheyNeed) {
  // A scene without projectors: the hero block's frame 1 looks through no
  // projector, so the pattern and solo checks must fail rather than pass.
  RbSceneData scene;
  scene.cameras = {{"top", "Camera: top view", "Top view", 0, 0}};
  TestLog log;
  EditorChecks(log, scene);
  EXPECT_GT(log.failures, 0);
  EXPECT_NE(log.output.find("FAIL  editor: the test pattern checkbox toggles its frame"), std::string::npos);
  EXPECT_EQ(log.ExitCode(), 1);
}

class ScriptedEdit : public EditorFixture {};

TEST_F(ScriptedEdit, ChangesReachTheExportedPdfInOrder) {
  if (Shell("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
  // Retitle the report.
  ASSERT_TRUE(Click("field_title"));
  editor.Key('a', kQualCtrl, "");
  // Each character is sent both as key code and as one-byte text, so this way of typing suits
  // ASCII only.
  for (char c : std::string("Harbour Lights")) editor.Key(c, 0, std::string(1, c));
  // Tab leaves the field and keeps the text, whereas Escape further down throws it away.
  editor.Key(kKeyTab, 0, "");
  // Type a paragraph into the first text block.
  const int textId = report.sections[0].blocks[0].id;
  ASSERT_TRUE(Click("field_block_text"));
  // Makes sure that the click opened this block's field before anything is typed, or the text
  // could end up elsewhere.
  ASSERT_EQ(editor.Fields().editing.block, textId);
  editor.Key('a', kQualCtrl, "");
  for (char c : std::string("Quayside paragraph typed here.")) editor.Key(c, 0, std::string(1, c));
  editor.Key(kKeyTab, 0, "");
  // Move that block below the frames block.
  ASSERT_TRUE(Click("blk_down", 0));
  EXPECT_EQ(report.sections[0].blocks[1].id, textId);
  // Add a frames block at the end of the first section and caption it.
  const int bars = static_cast<int>(report.sections[0].blocks.size());
  ASSERT_TRUE(Click("add_render", bars));  // the first section's end bar
  ASSERT_EQ(report.sections[0].blocks.back().type, RbBlockType::RenderFrames);
  const int added = report.sections[0].blocks.back().id;
  // Set in the report directly and not through the editor, so it reaches the pages only with the
  // Layout call below.
  report.sections[0].blocks.back().caption = "Crane camera frame";
  // A field edit cancelled with Escape leaves the summary as it was.
  const std::string summary = report.meta.summary;
  ASSERT_TRUE(Click("field_summary"));
  editor.Key('a', kQualCtrl, "");
  for (char c : std::string("Thrown away")) editor.Key(c, 0, std::string(1, c));
  editor.Key(kKeyEscape, 0, "");
  EXPECT_EQ(report.meta.summary, summary);
  // Cancelling the field must not move the selection away from the block just added.
  EXPECT_EQ(editor.selectedBlock, added);

  Layout();
  const fs::path pdf = Out("scripted_edit.pdf");
  std::string error;
  ASSERT_TRUE(RbWritePdf(pdf, pages, report.meta.title, {}, error)) << error;
  const std::string text = Shell("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
  const std::size_t title = text.find("Harbour Lights");
  const std::size_t cones = text.find("Projector positions and projection cones");
  const std::size_t paragraph = text.find("Quayside paragraph typed here.");
  const std::size_t crane = text.find("Crane camera frame");
  // Found before compared: npos is the largest value, so a missing later text would pass the
  // less-than checks below.
  ASSERT_NE(title, std::string::npos) << text;
  ASSERT_NE(cones, std::string::npos);
  ASSERT_NE(paragraph, std::string::npos);
  ASSERT_NE(crane, std::string::npos);
  EXPECT_LT(title, cones);
  EXPECT_LT(cones, paragraph);
  EXPECT_LT(paragraph, crane);
  EXPECT_EQ(text.find("Thrown away"), std::string::npos);
  // Only the first 30 characters are looked for, as the layout may break a longer text over
  // several lines.
  EXPECT_NE(text.find(summary.substr(0, 30)), std::string::npos);
}

}  // namespace
}  // namespace cinema

// The two bytes of the accented letter must come back as the same two bytes, and a default string
// as an empty one.
TEST(Utf8, TheHostsCopyOfAString) {
  EXPECT_EQ(cinema::Utf8(maxon::String("\xC3\xA9")), "\xC3\xA9");
  EXPECT_EQ(cinema::Utf8(maxon::String("Sonde Front Blend")), "Sonde Front Blend");
  EXPECT_EQ(cinema::Utf8(maxon::String()), "");
}
