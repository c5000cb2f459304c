// What the host records of its modal boxes, file and colour choosers and popup menus; the
// test controls hand the records out as they are.
#pragma once

#include <maxon/apibase.h>

#include <string>
#include <vector>

namespace hostdetail {

struct ShownDialog {
  std::string text;
  bool onMainThread;  // false marks a caller that broke the main-thread rule
};

struct ShownFileSelect {
  std::string title;
  bool save = false;
  std::string forcedSuffix;
  std::string proposed;  // the path the dialog opened on
  bool onMainThread = true;
};

struct ShownQuestion {
  std::string text;
  bool answeredYes = false;
  bool onMainThread = true;
};

struct ShownColorChooser {
  maxon::Vec3 opened;  // the colour it opened on
  bool chosen = false;
};

struct ShownRename {
  std::string opened;     // the text it opened on
  bool accepted = false;  // OK was pressed
  std::string answer;     // the text given back when accepted
  bool onMainThread = true;
};

struct PopupEntry {
  int depth = 0;           // 0 top level, 1 inside a sub-menu, ...
  int id = 0;              // the command id; the sub-menu's id for a sub-menu title
  std::string text;        // empty for a separator
  bool separator = false;
  bool submenu = false;    // a sub-menu's title; its entries follow one level deeper
};
struct ShownPopup {
  int x = 0, y = 0;        // as given (MOUSEPOS for the pointer)
  bool atMouse = false;
  int flags = 0;
  std::vector<PopupEntry> entries;
  int answer = 0;
  bool onMainThread = true;
};

} // namespace hostdetail
