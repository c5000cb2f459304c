/*
 * A separator: painting its ground in the line colour is all it draws.
 */
#include "catalog/search_hair_line.h"

namespace cinema {

Bool HairLine::GetMinSize(Int32& w, Int32& h) {
  w = 10;
  h = 1;
  return true;
}

void HairLine::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) { BeginPaint(pal.line); }

}  // namespace cinema
