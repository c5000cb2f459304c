// The host's own access to a bitmap's storage: RGB rows (and the alpha channel's single
// component), for the drawing and rendering code that fills them whole.
#pragma once

#include <cinema/bitmap.h>

#include <vector>

namespace cinema {

struct BitmapAccess {
  static std::vector<UChar>& Pixels(BaseBitmap& bmp) { return bmp._px; }
  static const std::vector<UChar>& Pixels(const BaseBitmap& bmp) { return bmp._px; }
};

} // namespace cinema
