// The bar above the compare table, with the "Differences only" switch.
#pragma once

#include "catalog/search_area.h"

namespace cinema {

class CompareBar : public SearchArea {
public:
  bool diffOnly = false;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

}  // namespace cinema
