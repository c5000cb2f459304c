// The figures column of the detail page: one card per figure of the selected
// projector. Its two edges are dragged to give it a width.
#pragma once

#include <vector>

#include "catalog/search_area.h"
#include "catalog/search_detail.h"

namespace cinema {

class SpecColumn : public SearchArea {
public:
  std::vector<SpecCell> cells;
  Int32 width = 0;
  Bool GetMinSize(Int32& w, Int32& h) override;
  Bool InputEvent(const BaseContainer& msg) override;
  Int32 Message(const BaseContainer& msg, BaseContainer& result) override;
  // The edge whose grip lies under the local x.
  PanelEdge EdgeAt(Int32 x);
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

}  // namespace cinema
