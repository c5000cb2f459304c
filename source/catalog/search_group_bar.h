// The bar above the results table that shows the grouping levels, outermost
// first, each a chip whose cross removes it, and the chip that adds a level.
#pragma once

#include <string>
#include <vector>

#include "catalog/search_area.h"

namespace cinema {

class GroupBar : public SearchArea {
public:
  std::vector<std::string> levels;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

}  // namespace cinema
