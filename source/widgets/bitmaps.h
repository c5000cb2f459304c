// Bitmaps and clip maps of the drawn windows, each owned by one HostPtr: whoever holds the
// pointer frees it, and nothing is freed by hand.
#pragma once

#include "ground/host_ptr.h"

#include <cinema/bitmap.h>
#include <cinema/clipmap.h>

namespace cinema::widgets {

using BitmapPtr = HostPtr<BaseBitmap>;
using ClipMapPtr = HostPtr<GeClipMap>;

// A w by h bitmap (32 bits with alpha when alpha), or null when the host refuses it.
inline BitmapPtr NewBitmap(Int32 w, Int32 h, bool alpha = false) {
  BitmapPtr bitmap(BaseBitmap::Alloc());
  if (!bitmap || bitmap->Init(w, h, alpha ? 32 : 24) != IMAGERESULT::OK) return nullptr;
  return bitmap;
}

// A w by h clip map to draw into, or null when the host refuses it.
inline ClipMapPtr NewClipMap(Int32 w, Int32 h) {
  ClipMapPtr map(GeClipMap::Alloc());
  if (!map || map->Init(w, h, 32) != IMAGERESULT::OK) return nullptr;
  return map;
}

} // namespace cinema::widgets
