// The band at the top of the Projector Search window: its mark, its title and
// the catalogue's facts.
#pragma once

#include <string>

#include "catalog/search_area.h"

namespace cinema {

class HeaderBand : public SearchArea {
public:
  Int32 modelCount = 0;
  std::string dbVersion;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

}  // namespace cinema
