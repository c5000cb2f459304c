// The head of the detail panels beside the results table.
#pragma once

#include "catalog/search_area.h"

namespace cinema {

class DetailHead : public SearchArea {
public:
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

}  // namespace cinema
