// The report window: its layout, the document it follows, the timer that blinks, lays
// out, saves and renders, and the editor's requests.
#include "report/report_builder_window.h"

#include "report/report_scene.h"
#include "report/report_storage.h"

#include <cinema/dialogs.h>
#include <cinema/general.h>

namespace cinema {

Bool ReportBuilderDialog::CreateLayout() {
  SetTitle(String("Installation Report"));
  AddUserArea(kRbAreaGadget, BFH_SCALEFIT | BFV_SCALEFIT);
  AttachUserArea(area, kRbAreaGadget, USERAREAFLAGS::COREMESSAGE);
  return true;
}

Bool ReportBuilderDialog::InitValues() {
  // Every opening reads the report of the then active document again.
  OpenDocument(GetActiveDocument());
  SetTimer(kRbTimerMs);
  return true;
}

Bool ReportBuilderDialog::CoreMessage(Int32 id, const BaseContainer& msg) {
  // The self-test keeps its document whatever the user activates.
  if (id == EVMSG_CHANGE && !selfTest) {
    BaseDocument* active = GetActiveDocument();
    // Also a document freed since, whose address the active one now has.
    if (active != document || (document && !DocumentOpen())) {
      SaveIfDirty();
      OpenDocument(active);
    }
  }
  return GeDialog::CoreMessage(id, msg);
}

Bool ReportBuilderDialog::AskClose() {
  area.editor.CommitEdit();
  SaveIfDirty();
  return false;
}

void ReportBuilderDialog::DestroyWindow() { SaveIfDirty(); }

bool ReportBuilderDialog::DocumentOpen() const {
  // A document closed since keeps no link; a new one at its address is another document.
  if (!document || documentLink.ForceGetLink() != document) return false;
  for (BaseDocument* d = GetFirstDocument(); d; d = d->GetNext())
    if (d == document) return true;
  return false;
}

void ReportBuilderDialog::SaveIfDirty() {
  if (!dirty) return;
  dirty = false;
  if (DocumentOpen()) {
    RbSaveReport(document, report);
    return;
  }
  // The edits belong to no other document: they are dropped, but not silently.
  StatusSetText(String(document ? "Installation report: the report's document was closed, so its last edits were "
                                  "not saved."
                                : "Installation report: no document is open, so the last report edits were not "
                                  "saved."));
}

void ReportBuilderDialog::OpenDocument(BaseDocument* doc) {
  document = doc;
  documentLink.SetLink(doc);
  cache.Clear();
  area.canvas.ForgetImages();
  scene = RbGatherScene(doc);
  if (!RbLoadReport(doc, report)) report = RbDefaultReport(scene);
  area.editor.Bind(&report, &scene, &cache, this);
  dirty = false;
  area.editor.scroll[0] = area.editor.scroll[1] = 0.0;
  Relayout();
  area.Redraw();
}

void ReportBuilderDialog::Relayout() {
  const RbFrameStateFn state = [this](int block, int frame) { return cache.State(block, frame); };
  pages = RbLayoutReport(report, scene, state);
  sheet = RbLayoutSheet(report, scene, state);
  // The pages view draws its pictures again from the new pages.
  area.editor.SetLayout(&pages, &sheet);
  relayoutPending = false;
}

void ReportBuilderDialog::Timer(const BaseContainer&) {
  const double now = GeGetMilliSeconds();
  bool changed = area.PollHover();
  if (now - lastBlinkMs >= kRbBlinkMs) {
    lastBlinkMs = now;
    changed = area.editor.Blink() || changed;
  }
  // Typing pushes lastChangeMs on: layout and saving wait until the typing pauses.
  if (relayoutPending && now - lastChangeMs >= kRbRelayoutDelayMs) {
    Relayout();
    changed = true;
  }
  if (dirty && now - lastChangeMs >= kRbAutosaveDelayMs) SaveIfDirty();
  if (!cache.queue.empty())
    RenderStep();
  else if (changed)
    area.Redraw();
  if (selfTest) SelfTestTick();
}

void ReportBuilderDialog::RenderStep() {
  if (DocumentOpen()) {
    if (relayoutPending) Relayout();
    StatusSetSpin();
    StatusSetText(String("Installation report: rendering frames"));
    std::string error;
    cache.RenderNext(document, report, scene, error);
    area.canvas.ForgetImages();
    if (cache.queue.empty()) StatusClear();
    if (!error.empty()) {
      StatusSetText(String(("Installation report: " + error).c_str()));
      renderErrors.push_back(error);
    }
  } else {
    // Frames of a closed document are never rendered from another one.
    cache.Clear();
    area.canvas.ForgetImages();
  }
  Relayout();
  area.Redraw();
}

void ReportBuilderDialog::EditorChanged(int block) {
  if (block >= 0) {
    cache.Drop(block);
    area.canvas.ForgetImages();
  }
  relayoutPending = true;
  dirty = true;
  lastChangeMs = GeGetMilliSeconds();
  area.Redraw();
}

void ReportBuilderDialog::EditorCommand(RbCommand command, int block) {
  switch (command) {
    case RbCommand::Demo:
      if (!report.sections.empty() && !QuestionDialog(String("Replace the report with the demo content?"))) return;
      report = RbDemoReport(scene);
      area.editor.Bind(&report, &scene, &cache, this);
      cache.Clear();
      area.canvas.ForgetImages();
      EditorChanged(-1);
      return;
    case RbCommand::Reload:
      area.editor.CommitEdit();
      scene = RbGatherScene(DocumentOpen() ? document : nullptr);
      Relayout();
      area.Redraw();
      return;
    case RbCommand::RenderAll:
      QueueBlocks(RbIsFrameBlock);
      return;
    case RbCommand::ExportPdf:
      Export();
      return;
    case RbCommand::RenderBlock:
      QueueBlocks([block](RbBlock const& b) { return b.id == block; });
      return;
  }
}

void ReportBuilderDialog::EditorFocus() { Activate(kRbAreaGadget); }

int ReportBuilderDialog::EditorPopup(BaseContainer const& menu) {
  return ShowPopupMenu(nullptr, MOUSEPOS, MOUSEPOS, menu, POPUP_BELOW | POPUP_CENTERHORIZ | POPUP_ALLOW_FILTERING);
}

}  // namespace cinema
