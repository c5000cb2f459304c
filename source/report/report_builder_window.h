// The "Installation Report" window: shows the report stored in the active document in
// the editor, renders the report's frames one per timer tick, lays the report out again
// shortly after a change, saves it back into its document and exports it as PDF. It also
// runs the in-window self-test. Main thread only: the host's dialog messages and timer.
#pragma once

#include <cinema/gedialog.h>
#include <cinema/scene.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report/report_area.h"
#include "report/report_editor.h"
#include "report/report_layout.h"
#include "report/report_model.h"
#include "report/report_pdf.h"
#include "report/report_render_cache.h"

namespace cinema {

// The user area's gadget.
inline constexpr Int32 kRbAreaGadget = 2000;
// The window's timer period, and the delays after the last change.
inline constexpr Int32 kRbTimerMs = 40;
inline constexpr double kRbBlinkMs = 530.0;
inline constexpr double kRbRelayoutDelayMs = 80.0;
inline constexpr double kRbAutosaveDelayMs = 700.0;

// The proposed PDF name for a document name: its base (the text before its last dot,
// unless that dot comes first), "installation" when empty, then "_report.pdf". Path
// separators and control characters become "_", so the name stays one file.
std::string RbDefaultPdfName(std::string const& documentName);

class ReportBuilderDialog : public GeDialog, public RbEditorHost {
public:
  ReportBuilderDialog() = default;
  ~ReportBuilderDialog() override = default;

  // ---- host dialog ----
  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override;
  Bool AskClose() override;
  void Timer(const BaseContainer& msg) override;
  void DestroyWindow() override;

  // ---- editor host ----
  void EditorChanged(int block) override;
  void EditorCommand(RbCommand command, int block) override;
  void EditorFocus() override;
  int EditorPopup(BaseContainer const& menu) override;

  // ---- own operations ----
  void OpenDocument(BaseDocument* doc);
  void Relayout();
  void Export();
  // Whether the document shown is still one of the host's open documents: the same
  // document, not only one at the same address.
  bool DocumentOpen() const;

  // ---- in-window self-test ----
  void StartSelfTest(std::filesystem::path const& directory);
  void SelfTestTick();
  void TestProgress(std::string const& text);

  // The self-test's state.
  std::filesystem::path testDirectory;
  bool selfTest = false;
  double testStartMs = 0.0;
  double testProgressMs = 0.0;
  int testFrameTotal = 0;
  int testLastPending = 0;
  // Frames still queued this long after the start are given up (each Viewport frame
  // stops itself after 120 s, so only a render that never returns reaches it).
  double TestDeadlineMs() const { return 60000.0 + 150000.0 * testFrameTotal; }

  // The error text of every failed frame render, in order.
  std::vector<std::string> renderErrors;

  // The editor and everything it points to keep their addresses for the window's life.
  ReportArea area;
  BaseDocument* document = nullptr;
  BaseLink documentLink;  // follows the document itself, not its address
  RbReport report;
  RbSceneData scene;
  RbRenderCache cache;
  std::vector<RbPage> pages;
  RbSheet sheet;
  bool relayoutPending = false;
  bool dirty = false;
  double lastChangeMs = 0.0;
  double lastBlinkMs = 0.0;

private:
  // Writes the report into its document when it is still open, clears dirty either way,
  // and tells the user when edits were lost with a closed document.
  void SaveIfDirty();
  // Queues every frame block that `take` accepts, then lays out and redraws.
  template <class Take>
  void QueueBlocks(Take take) {
    for (RbSection const& section : report.sections)
      for (RbBlock const& block : section.blocks)
        if (take(block)) cache.Queue(block, scene);
    Relayout();
    area.Redraw();
  }
  void RenderStep();
  void FinishSelfTest();
};

}  // namespace cinema
