// The report's text fields, painted on the editor's drawing context and edited in
// place: one field at a time, with a caret, a selection, the keys and the clipboard.
// Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/report_editor_ui.h"
#include "report/report_model.h"

namespace cinema {

class RbEditorHost;

// Key codes the editor handles.
enum : int {
  kKeyBackspace = 0xF108,
  kKeyTab = 0xF109,
  kKeyEnter = 0xF10D,
  kKeyEscape = 0xF11B,
  kKeyDelete = 0xF17F,
  kKeyUp = 0xF180,
  kKeyDown = 0xF181,
  kKeyLeft = 0xF182,
  kKeyRight = 0xF183,
  kKeyHome = 0xF186,
  kKeyEnd = 0xF187
};
enum : int { kQualShift = 1, kQualCtrl = 2 };

namespace report {

class TextFields {
public:
  explicit TextFields(EditorUi& ui) : ui_(ui) {}
  TextFields(TextFields const&) = delete;
  TextFields& operator=(TextFields const&) = delete;

  // The report whose strings are edited, and whom to tell of a change and of an edit
  // that wants the keyboard; an edit in progress ends without a word.
  void Bind(RbReport* report, RbEditorHost* host);
  std::string* Resolve(FieldRef const& ref) const;

  // ---- painting ----
  void Input(double x, double y, double w, FieldRef ref, const char* placeholder, bool bold);
  double LabeledInput(double x, double y, double w, const char* label, FieldRef ref);
  double Textarea(double x, double y, double w, FieldRef ref, const char* placeholder);

  // ---- editing ----
  bool Editing() const { return editing.field != 0; }
  void BeginEdit(Hit const& hit);
  void CommitEdit();
  void CancelEdit();
  // Ends the edit, keeping what was typed, without a word.
  void ClearEdit();
  bool Blink();
  void DeleteSelection();
  void Insert(std::string const& text);
  std::size_t CaretFromPoint(double x, double y) const;
  bool Key(int channel, int qualifiers, std::string const& text);
  // A click on the edited field: the caret under the pointer, a whole word on a double click.
  void Click(Hit const& hit, double x, double y, bool doubleClick);
  // A drag from a click in the field: true when the caret moved.
  bool Drag(double x, double y);

  // The edited field, its text when the edit began, the caret and the selection's other
  // end (byte offsets at character starts), and where its text was last painted.
  FieldRef editing;
  std::string editText;
  std::size_t caret = 0;
  std::size_t anchor = 0;
  bool editMultiline = false;
  double editTextX = 0.0, editTextY = 0.0;
  double editWidth = 0.0;
  double editScrollX = 0.0, editScrollY = 0.0;
  bool caretOn = true;

private:
  double CaretX(std::string const& text, std::vector<UiLine> const& lines, std::size_t caret, int& line) const;
  void MoveLine(int direction, bool shift);
  void Changed();

  EditorUi& ui_;
  RbReport* report_ = nullptr;
  RbEditorHost* host_ = nullptr;
  // The style of the edited field as last painted, so that caret placement measures
  // with the field's own metrics.
  RbFace editFace_ = RbFace::Ui;
  double editSize_ = 13.0;
  double editPitch_ = 18.85;
};

}  // namespace report
}  // namespace cinema
