// The two tabs of the Projector Search window, Results and Compare, each with
// its count.
#pragma once

#include "catalog/search_area.h"

namespace cinema {

class TabBar : public SearchArea {
public:
  Int32 current = 0;
  Int32 resultCount = 0;
  Int32 pinnedCount = 0;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

}  // namespace cinema
