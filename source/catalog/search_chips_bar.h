// The chips of the current query under the search field, one per condition;
// a chip's cross takes its condition out of the query.
#pragma once

#include <vector>

#include "catalog/search_area.h"
#include "catalog/search_run.h"

namespace cinema {

class ChipsBar : public SearchArea {
public:
  std::vector<SearchChip> chips;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

}  // namespace cinema
