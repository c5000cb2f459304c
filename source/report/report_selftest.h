// The report self-test's building blocks: its PASS/FAIL log, an editor host
// that ignores every call, PNG snapshots of the editor and the pages with the
// PDF read back and checked, and the scripted editor checks.
#pragma once

#include <filesystem>
#include <string>

#include <cinema/bitmap.h>

#include "report/report_editor.h"

namespace cinema {

// text with every control character (C0, DEL, and C1 as UTF-8) written as "\xNN" or
// "\u00NN": a path from the command line can neither split a line of the logs nor send
// the terminal an escape sequence.
std::string RbPrintable(std::string const& text);

class TestLog {
public:
  void Check(bool ok, std::string const& message);
  void Note(std::string const& message);
  // The log with its closing summary line, as the report file holds it.
  std::string Finished() const;
  // Writes Finished() to file, replacing it; false when it could not be written.
  bool WriteTo(std::filesystem::path const& file) const;
  // 0 when every check passed, else 1: the exit status of a test run.
  int ExitCode() const { return failures == 0 ? 0 : 1; }

  std::string output;
  int failures = 0;
};

// Appends one progress line to file: the seconds since startMs on the host's clock, then
// the text. Opened and closed per line, so each line is on disk before the test goes on;
// a file that cannot be opened loses the line.
void AppendProgressLine(std::filesystem::path const& file, double startMs, std::string const& text);

// An editor host that ignores every call; menus close without a pick.
class TestHost : public RbEditorHost {
public:
  void EditorChanged(int) override {}
  void EditorCommand(RbCommand, int) override {}
  void EditorFocus() override {}
  int EditorPopup(BaseContainer const&) override { return 0; }
};

// An editor host that records what the editor reports; its menus answer what
// the script sets.
class CountingHost : public RbEditorHost {
public:
  void EditorChanged(int what) override {
    ++changes;
    if (what >= 0) lastChangedBlock = what;
  }
  void EditorCommand(RbCommand command, int) override { lastCommand = static_cast<int>(command); }
  void EditorFocus() override {}
  int EditorPopup(BaseContainer const&) override { return popupAnswer; }

  int changes = 0;
  int lastChangedBlock = -1;
  int lastCommand = 1;
  int popupAnswer = 0;
};

bool SavePng(BaseBitmap* bitmap, std::filesystem::path const& path);

// Checks that a PDF file is structurally sound: its header, its startxref, its
// cross-reference entries and its end marker. Never reads outside the file.
bool RbPdfWellFormed(std::filesystem::path const& file, std::string& reason);
// The same check on the file's bytes.
bool RbPdfBytesWellFormed(std::string const& bytes, std::string& reason);

// The editor painted at 1332 x 1212 (then again with the given scrolls), each
// laid-out page at 560 x 792 and 1120 x 1584, and the PDF export, read back.
void Snapshot(std::filesystem::path const& outDir, std::string const& baseName, RbReport report,
              RbSceneData const& scene, RbRenderCache& cache, double sheetScroll, double pagesScroll,
              TestLog& log);

// The scripted editor checks on the demo report of the scene.
void EditorChecks(TestLog& log, RbSceneData const& scene);

}  // namespace cinema
