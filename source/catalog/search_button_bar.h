// A row of buttons aligned to the right, with an optional message at the left
// (the search row's "Fields" and "Reset", the footer's "Close" and "Add to
// Scene"). The button under the pointer is drawn highlighted.
#pragma once

#include <string>
#include <vector>

#include "catalog/search_area.h"

namespace cinema {

class ButtonBar : public SearchArea {
public:
  struct Btn {
    std::string label;
    SearchAction action = SearchAction::None;
    bool primary = false;
    bool enabled = true;
  };
  std::vector<Btn> buttons;
  std::vector<HitRect> buttonRects;
  std::string status;
  Int32 hover = -1;
  // Switches one action's button; true when that changed anything.
  bool SetEnabled(SearchAction action, bool enabled);
  Bool Init() override;
  void Timer(const BaseContainer& msg) override;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

}  // namespace cinema
