/*
 * Drives the report editor, the page layout and the PDF export without a window and logs what
 * comes out as PASS and FAIL lines. Snapshot lays a report out, paints the editor and the pages
 * into PNG files, then writes the PDF and reads it back through the structural check. EditorChecks
 * scripts one editor: it finds a control by its action name, sends mouse or key input, lays out
 * and paints again, and compares the report with what the step should have done. The editor is
 * given its layout before each paint, and is painted before a control is looked up.
 */
#include "report/report_selftest.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include <cinema/filename.h>
#include <cinema/general.h>

#include "report/report_cache_pictures.h"
#include "report/report_pdf.h"

namespace cinema {

namespace {

// Snapshot and ScriptedEditor both paint at this size, so the saved pictures show the arrangement
// the script clicks in.
constexpr int kEditorWidth = 1332;
constexpr int kEditorHeight = 1212;

Filename FileOf(std::filesystem::path const& path) { return Filename(String(path.string())); }

// The decimal number at pos (leading white space skipped); nothing when no
// digit stands there.
constexpr std::size_t kNoNumber = std::size_t(-1);

std::size_t NumberAt(std::string const& t, std::size_t pos, std::size_t end) {
  // The caller may pass an end beyond the text, as the cross-reference check does with entry + 10;
  // clamping it here keeps both loops inside the string.
  end = std::min(end, t.size());
  while (pos < end && std::isspace(static_cast<unsigned char>(t[pos]))) ++pos;
  std::size_t value = 0;
  bool any = false;
  while (pos < end && std::isdigit(static_cast<unsigned char>(t[pos]))) {
    // Tested before the multiplication: a value of at most 2^48 times ten plus a digit still fits
    // 64 bits, so a long run of digits is refused instead of wrapping round to a small number.
    if (value > (std::size_t(1) << 48)) return kNoNumber;
    value = value * 10 + std::size_t(t[pos] - '0');
    any = true;
    ++pos;
  }
  // The flag tells a written 0 from no digits at all; both leave value at 0.
  return any ? value : kNoNumber;
}

}  // namespace

std::string RbPrintable(std::string const& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Single control bytes: a tab becomes \x09 and a line feed \x0a.
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      const auto d = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += kHex[d >> 4];
      out += kHex[d & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// A failure is counted and the run goes on, so one log shows every check that failed.
void TestLog::Check(bool ok, std::string const& message) {
  output += ok ? "PASS  " : "FAIL  ";
  output += RbPrintable(message);
  output += '\n';
  if (!ok) ++failures;
}

void TestLog::Note(std::string const& message) {
  // Six spaces, the width of the PASS and FAIL prefixes, so notes line up with the messages.
  output += "      ";
  output += RbPrintable(message);
  output += '\n';
}

// Builds a new string and leaves output alone, so it can be called more than once and further
// checks can still follow.
std::string TestLog::Finished() const {
  return output + "\n" + (failures == 0 ? std::string("ALL PASSED") : std::to_string(failures) + " FAILURE(S)") +
         "\n";
}

bool TestLog::WriteTo(std::filesystem::path const& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << Finished();
  // Closed before the stream is tested, because buffered text may reach the disk only here and a
  // full disk would show no earlier. A file that could not be opened has already failed the
  // stream.
  out.close();
  return bool(out);
}

void AppendProgressLine(std::filesystem::path const& file, double startMs, std::string const& text) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  // Milliseconds become seconds with one decimal: 12345 ms after the start prints as 12.3 s.
  if (out) out << RbFixed((GeGetMilliSeconds() - startMs) / 1000.0, 1) << " s  " << RbPrintable(text) << '\n';
}

bool SavePng(BaseBitmap* bitmap, std::filesystem::path const& path) {
  if (!bitmap) return false;
  return bitmap->Save(FileOf(path), FILTER_PNG, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK;
}

bool RbPdfWellFormed(std::filesystem::path const& file, std::string& reason) {
  std::string t;
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened leaves the text empty, and the check on the bytes then answers
  // "no header".
  if (in) t.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return RbPdfBytesWellFormed(t, reason);
}

// Follows the file the way a reader does: from the last startxref to the table, and from each
// table entry to its object. It expects one classic table that begins at object 0, with a single
// line feed after the xref keyword.
bool RbPdfBytesWellFormed(std::string const& t, std::string& reason) {
  reason.clear();
  if (t.compare(0, 8, "%PDF-1.4") != 0 || t.size() < 8) {
    reason = "no header";
    return false;
  }
  // Searched from the end, since the last startxref is the one that counts; the same word earlier
  // in the file does not mislead it.
  const std::size_t sx = t.rfind("startxref\n");
  if (sx == std::string::npos) {
    reason = "no startxref";
    return false;
  }
  const std::size_t X = NumberAt(t, sx + 10, t.size());
  // The order matters: the range test comes before the unsigned subtraction, which would wrap, and
  // before compare, which throws when its position lies past the end.
  if (X == kNoNumber || X > t.size() || t.size() - X < 5 || t.compare(X, 5, "xref\n") != 0) {
    reason = "startxref does not point at xref";
    return false;
  }
  const std::size_t L = t.find('\n', X + 5);
  // X + 5 is the start of the line after the keyword and X + 7 skips its leading "0 ", so "0 12"
  // gives N = 12. L is the line feed that ends this line, and the entries begin right behind it.
  const std::size_t N = L == std::string::npos ? kNoNumber : NumberAt(t, X + 7, L);
  if (N == kNoNumber) {
    reason = "xref entry 0 is off";
    return false;
  }
  // Entry 0 heads the list of free objects and points at none, so the walk starts at 1. A count
  // too large for the file ends at the first entry past its end, where the loop returns.
  for (std::size_t i = 1; i < N; ++i) {
    // Entries are 20 bytes long: with L = 1000, entry 3 starts at 1001 + 60 = 1061. Its first ten
    // characters hold the offset.
    const std::size_t entry = L + 1 + 20 * i;
    const std::size_t O = entry < t.size() ? NumberAt(t, entry, entry + 10) : kNoNumber;
    const std::string expect = std::to_string(i) + " 0 obj";
    if (O == kNoNumber || O > t.size() || t.compare(O, expect.size(), expect) != 0) {
      reason = "xref entry " + std::to_string(i) + " is off";
      return false;
    }
  }
  return t.find("%%EOF") != std::string::npos;
}

// The report is taken by value and the editor is bound to this copy, so nothing the editor does to
// it reaches the caller.
void Snapshot(std::filesystem::path const& outDir, std::string const& baseName, RbReport report,
              RbSceneData const& scene, RbRenderCache& cache, double sheetScroll, double pagesScroll,
              TestLog& log) {
  RbCanvas canvas;
  RbEditor editor;
  TestHost host;
  editor.Bind(&report, &scene, &cache, &host);
  const RbFrameStateFn state = [&cache](int block, int frame) { return cache.State(block, frame); };
  const std::vector<RbPage> pages = RbLayoutReport(report, scene, state);
  const RbSheet sheet = RbLayoutSheet(report, scene, state);
  editor.SetLayout(&pages, &sheet);

  if (!canvas.Begin(kEditorWidth, kEditorHeight)) {
    log.Check(false, baseName + ": canvas");
    return;
  }
  editor.Paint(canvas, kEditorWidth, kEditorHeight, 1.0);
  canvas.End();
  // The picture is saved after the second paint, so it shows these scroll positions and not the
  // ones of the first.
  editor.scroll[0] = sheetScroll;
  editor.scroll[1] = pagesScroll;
  if (!canvas.Begin(kEditorWidth, kEditorHeight)) {
    log.Check(false, baseName + ": canvas");
    return;
  }
  editor.Paint(canvas, kEditorWidth, kEditorHeight, 1.0);
  canvas.End();
  log.Check(SavePng(canvas.Bitmap(), outDir / (baseName + ".png")), baseName + ".png written");

  const RbPictureSource pictures = [&cache](int block, int frame) { return cache.Get(block, frame); };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (int w : {560, 1120}) {
      RbCanvas pageCanvas;
      // A page canvas that cannot be opened skips that one picture, and the other sizes and pages
      // go on. The scale is pixels over the page width in points: 560 / 595.276 is about 0.94, and
      // 1120 gives twice that.
      if (!pageCanvas.Begin(w, w == 560 ? 792 : 1584)) continue;
      pageCanvas.Page(pages[i], 0, 0, w / 595.276, pictures);
      pageCanvas.End();
      SavePng(pageCanvas.Bitmap(),
              outDir / (baseName + "_page" + std::to_string(i + 1) + (w == 560 ? "" : "@2x") + ".png"));
    }
  }

  std::string error;
  const std::filesystem::path pdf = outDir / (baseName + ".pdf");
  const bool written = RbWritePdf(pdf, pages, report.meta.title, RbCachedJpegs(cache), error);
  log.Check(written, baseName + ".pdf written " + error);
  std::string reason;
  // The file is read back only if this run wrote it, so a PDF left by an earlier run cannot pass
  // in its place.
  const bool sound = written && RbPdfWellFormed(pdf, reason);
  log.Check(sound, baseName + ".pdf well formed " + reason);
  log.Note(baseName + ": " + std::to_string(pages.size()) + " page(s)");
}

}  // namespace cinema

namespace cinema {

namespace {

// The editor driven as its window would drive it, on its own canvas.
struct ScriptedEditor {
  // Bind is given the addresses of members, so the struct must stay where it was built, and the
  // scene passed in must outlive it.
  ScriptedEditor(RbSceneData const& s) : scene(s), report(RbDemoReport(s)) {
    editor.Bind(&report, &scene, &cache, &host);
    Layout();
  }

  void Layout() {
    pages = RbLayoutReport(report, scene, {});
    sheet = RbLayoutSheet(report, scene, {});
    editor.SetLayout(&pages, &sheet);
  }

  void Refresh() {
    Layout();
    if (canvas.Begin(kEditorWidth, kEditorHeight)) {
      editor.Paint(canvas, kEditorWidth, kEditorHeight, 1.0);
      canvas.End();
    }
  }

  // Tries the current scroll first, then sweeps the sheet from 0 to 3600 in steps of 400. On
  // success the scroll stays where the control was found, so x and y fit the last paint; false
  // means it turned up at no position tried.
  bool Find(std::string const& action, int n, double& x, double& y) {
    Refresh();
    if (editor.ActionCenter(action, n, x, y)) return true;
    for (int i = 0; i < 10; ++i) {
      editor.scroll[0] = 400.0 * i;
      editor.scroll[1] = 0.0;
      Refresh();
      if (editor.ActionCenter(action, n, x, y)) return true;
    }
    return false;
  }

  bool Click(std::string const& action, int n) {
    double x = 0, y = 0;
    if (!Find(action, n, x, y)) return false;
    // Press and release form one step, so Step compares the report before and after the whole
    // click. A control that was not found sends no input.
    Step([&] {
      editor.MouseDown(x, y, false);
      editor.MouseUp();
    });
    Refresh();
    return true;
  }

  void Key(int channel, int qualifiers = 0, std::string const& text = {}) {
    Step([&] { editor.Key(channel, qualifiers, text); });
  }

  // Runs one input step; a step that changes the report and reports nothing to
  // the host is counted as unreported.
  template <typename Input>
  void Step(Input&& input) {
    const RbReport before = report;
    // The count is taken before the input, so a notice from an earlier step cannot cover for this
    // one.
    const int reported = host.changes;
    input();
    if (report == before) return;
    ++edits;
    if (host.changes == reported) ++unreported;
  }
  void Type(std::string const& text) {
    // One key press per byte, which suits plain ASCII text only; the cast keeps a char from
    // turning into a negative channel.
    for (char c : text) Key(static_cast<unsigned char>(c), 0, std::string(1, c));
  }

  bool Editing() const { return editor.Editing(); }
  // Needs at least one section, since front() of an empty vector is undefined; the callers test
  // for that first.
  RbSection& First() { return report.sections.front(); }
  // Looked up anew on each call, because adding or moving sections and blocks can leave an older
  // pointer dangling. Null when the first section has fewer than two blocks.
  RbBlock* TheBlock() {
    if (report.sections.empty() || report.sections.front().blocks.size() < 2) return nullptr;
    return &report.sections.front().blocks[1];
  }

  RbSceneData const& scene;
  RbReport report;
  RbRenderCache cache;
  RbCanvas canvas;
  RbEditor editor;
  std::vector<RbPage> pages;
  RbSheet sheet;
  CountingHost host;
  int edits = 0;
  int unreported = 0;
};

}  // namespace

// The steps share one editor and run in order; many start from the state the step before left, so
// moving or dropping one can fail those after it.
void EditorChecks(TestLog& log, RbSceneData const& scene) {
  ScriptedEditor e(scene);
  RbReport& r = e.report;
  CountingHost& host = e.host;
  double x = 0, y = 0;

  bool found = e.Click("demo", 0);
  log.Check(found && host.lastCommand == 0, "editor: Demo content reaches the dialog");
  found = e.Click("export", 0);
  log.Check(found && host.lastCommand == 3, "editor: Export PDF reaches the dialog");

  const std::string title = r.meta.title;
  found = e.Click("field_title", 0);
  e.Key(kKeyEnd);
  e.Type("!?");
  e.Refresh();
  log.Check(found && e.Editing() && r.meta.title == title + "!?", "editor: typing appends at the end of the title");
  e.Key(kKeyBackspace);
  log.Check(r.meta.title == title + "!", "editor: Backspace deletes one character");
  // Typing has already written into the report's title, so Escape has to put back the text from
  // before the click.
  e.Key(kKeyEscape);
  log.Check(!e.Editing() && r.meta.title == title, "editor: Escape restores the field");

  found = e.Click("field_summary", 0);
  e.Key(kKeyEnd);
  e.Key(kKeyEnter);
  e.Type("x");
  e.Refresh();
  log.Check(found && r.meta.summary.find('\n') != std::string::npos, "editor: Enter breaks a line in a textarea");
  e.Key('A', kQualCtrl);
  e.Type("New summary");
  e.Refresh();
  log.Check(r.meta.summary == "New summary", "editor: Ctrl+A then typing replaces the text");
  // This host only records the command, so the click ends the edit without loading other content
  // over the summary.
  e.Click("demo", 0);
  log.Check(!e.Editing() && r.meta.summary == "New summary", "editor: a click elsewhere commits the edit");

  const std::size_t n = r.sections.size();
  found = e.Click("add_section_end", 0);
  log.Check(found && r.sections.size() == n + 1 && r.sections.back().title == "New section",
            "editor: + Section adds one at the end");
  found = e.Click("add_page_top", 0);
  log.Check(found && r.sections.size() == n + 2 && r.sections.front().newPage,
            "editor: + Page break puts a section that opens a page at the top");
  e.Click("sec_remove", 0);
  // Two sections were added, one at each end. With n = 3 there are 5; removing index 0 leaves 4,
  // and the size read here then gives index 3, the last.
  e.Click("sec_remove", static_cast<int>(r.sections.size()) - 1);
  log.Check(r.sections.size() == n, "editor: a section's x removes it");

  // Empty titles stand in when there are fewer than two sections; the checks below test the size
  // before they index.
  const std::string a = r.sections.size() > 0 ? r.sections[0].title : std::string();
  const std::string b = r.sections.size() > 1 ? r.sections[1].title : std::string();
  found = e.Click("sec_down", 0);
  log.Check(found && r.sections.size() > 1 && r.sections[0].title == b && r.sections[1].title == a,
            "editor: moving a section down swaps it with the next");
  found = e.Click("sec_up", 1);
  log.Check(found && !r.sections.empty() && r.sections[0].title == a, "editor: and up puts it back");
  found = e.Click("sec_break", 0);
  log.Check(found && !r.sections.empty() && r.sections[0].newPage,
            "editor: a section can be made to start on a new page");
  e.Click("sec_break", 0);
  found = e.Click("header_remove", 0);
  log.Check(found && !r.showHeader, "editor: the header's x removes the cover");
  found = e.Click("header_add", 0);
  log.Check(found && r.showHeader, "editor: and the bar left in its place brings it back");

  const int blockId = e.TheBlock() ? e.TheBlock()->id : 0;
  // Find sweeps every scroll position it knows before it gives up, so this also rules out a
  // control that is merely scrolled out of view.
  log.Check(!e.Find("layout", 0, x, y), "editor: a block shows no options until it is picked");
  const bool picked = e.Click("blk_select", 1);
  log.Check(picked, "editor: a block can be picked in the document");
  log.Check(picked && e.TheBlock() && e.TheBlock()->type == RbBlockType::RenderFrames,
            "editor: the block picked is the render block");
  log.Check(picked && e.Find("layout", 0, x, y), "editor: clicking a block opens its inspector beside it");

  // Reset first, so a match with blockId can only come from this click. The same is done before
  // the solo check.
  host.lastChangedBlock = -1;
  found = e.Click("layout", 0);
  log.Check(found && e.TheBlock() && e.TheBlock()->layout == RbLayout::Single && host.lastChangedBlock == blockId,
            "editor: a layout button sets the layout and drops the block's pictures");
  e.Click("layout", 2);
  // The state is read before the click and only compared for a difference, so the check holds
  // whichever way the frame starts out.
  const bool p = e.TheBlock() && RbFramePattern(*e.TheBlock(), scene, 1);
  found = e.Click("pattern", 0);
  log.Check(found && e.TheBlock() && RbFramePattern(*e.TheBlock(), scene, 1) != p,
            "editor: the test pattern checkbox toggles its frame");
  host.lastChangedBlock = -1;
  const bool s = e.TheBlock() && RbFrameSolo(*e.TheBlock(), scene, 1);
  found = e.Click("solo", 0);
  log.Check(found && e.TheBlock() && RbFrameSolo(*e.TheBlock(), scene, 1) != s && host.lastChangedBlock == blockId,
            "editor: 'Only this projector' toggles its frame and drops its picture");

  // The answer must be set before the click, because the host returns it while the click is being
  // handled.
  host.popupAnswer = kRbPopupFirstItem + 1;
  found = e.Click("ratio", 0);
  log.Check(found && e.TheBlock() && e.TheBlock()->ratio == RbRatio::Ratio16x9,
            "editor: picking 16:9 in the ratio menu sets it");
  host.popupAnswer = kRbPopupFirstItem + 1;
  found = e.Click("quality", 0);
  log.Check(found && e.TheBlock() && e.TheBlock()->quality == RbQuality::Realistic,
            "editor: picking Realistic sets the preset");
  host.popupAnswer = 0;
  found = e.Click("ratio", 0);
  log.Check(found && e.TheBlock() && e.TheBlock()->ratio == RbRatio::Ratio16x9,
            "editor: a menu closed without a pick changes nothing");
  host.lastCommand = 1;
  found = e.Click("render_block", 0);
  log.Check(found && host.lastCommand == 4, "editor: Create render reaches the dialog");

  const std::size_t m = r.sections.empty() ? 0 : e.First().blocks.size();
  found = e.Click("add_allvps", 0);
  log.Check(found && !r.sections.empty() && e.First().blocks.size() == m + 1 &&
                e.First().blocks[0].type == RbBlockType::AllVps,
            "editor: + All VPs view inserts the block where its bar sits");
  found = e.Click("blk_remove", 0);
  log.Check(found && !r.sections.empty() && e.First().blocks.size() == m && !e.First().blocks.empty() &&
                e.First().blocks[0].type == RbBlockType::Text,
            "editor: a block's x removes it");
  // The block is followed by its id, which moves with it, where two blocks may share a type.
  const int first = !r.sections.empty() && !e.First().blocks.empty() ? e.First().blocks[0].id : 0;
  found = e.Click("blk_down", 0);
  log.Check(found && !r.sections.empty() && e.First().blocks.size() > 1 && e.First().blocks[1].id == first,
            "editor: a block moves down past the next one");
  found = e.Click("blk_up", 1);
  log.Check(found && !r.sections.empty() && !e.First().blocks.empty() && e.First().blocks[0].id == first,
            "editor: and back up again");
  // The lower bound on edits keeps this from passing emptily: if no control had been found,
  // nothing would have gone unreported either.
  log.Check(e.edits > 20 && e.unreported == 0,
            "editor: every change was reported to the dialog" +
                (e.unreported == 0 ? std::string()
                                   : " (" + std::to_string(e.unreported) + " of " + std::to_string(e.edits) +
                                         " unreported)"));
}

}  // namespace cinema
