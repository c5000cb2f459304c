// The report window's PDF export: a file chosen by the user, the report laid out afresh
// with the pictures the cache holds, and the offer to open the written file.
#include "report/report_builder_window.h"

#include "report/report_cache_pictures.h"

#include <cinema/dialogs.h>
#include <cinema/general.h>

namespace cinema {

std::string RbDefaultPdfName(std::string const& documentName) {
  const std::size_t dot = documentName.rfind('.');
  std::string base = dot != std::string::npos && dot > 0 ? documentName.substr(0, dot) : documentName;
  if (base.empty()) base = "installation";
  // The name must stay one file in the folder the dialog opens on.
  for (char& c : base) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
  }
  return base + "_report.pdf";
}

void ReportBuilderDialog::Export() {
  area.editor.CommitEdit();
  Filename file;
  if (DocumentOpen()) {
    const Filename folder = document->GetDocumentPath();
    if (folder.IsPopulated()) file.SetDirectory(folder);
  }
  file.SetFile(Filename(String(RbDefaultPdfName(scene.documentName).c_str())));
  if (!file.FileSelect(FILESELECTTYPE::ANYTHING, FILESELECT::SAVE, String("Export PDF"), String("pdf"))) return;

  // Frames still queued are laid out as placeholders: the export renders nothing.
  const std::vector<RbPage> exported = RbLayoutReport(report, scene, RbCachedStates(cache));
  std::string error;
  const std::filesystem::path path(file.GetString().GetUtf8());
  if (!RbWritePdf(path, exported, report.meta.title, RbCachedJpegs(cache), error)) {
    MessageDialog(String(("The PDF could not be exported.\n" + error).c_str()));
    return;
  }
  const std::string question =
      "PDF exported (" + std::to_string(exported.size()) + " pages).\n\nOpen it now?";
  if (QuestionDialog(String(question.c_str()))) GeExecuteFile(file);
}

}  // namespace cinema
