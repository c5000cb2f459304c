/*
 * Turns cached renders into the two callbacks that layout and PDF writing take: one encodes a
 * picture as JPEG at each call, the other only checks that a picture exists.
 */
#include "report/report_cache_pictures.h"

#include <cstdint>
#include <vector>

namespace cinema {

bool RbBitmapToJpeg(const BaseBitmap* bitmap, int quality, std::string& jpeg, int& width, int& height,
                    std::string* error) {
  if (!bitmap || bitmap->GetBw() <= 0 || bitmap->GetBh() <= 0) {
    if (error) *error = "No picture to encode.";
    return false;
  }
  const int w = bitmap->GetBw(), h = bitmap->GetBh();
  // Rows are packed without padding, hence the stride of w * 3; size_t keeps the product from
  // overflowing int.
  std::vector<std::uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) bitmap->GetPixelCnt(0, y, w, rgb.data() + size_t(y) * size_t(w) * 3);
  if (!RbEncodeJpeg(rgb.data(), w, h, size_t(w) * 3, quality, jpeg, error)) return false;
  // Set only after encoding succeeded, so a failed call leaves the caller's size untouched.
  width = w;
  height = h;
  return true;
}

RbPictureFn RbCachedJpegs(RbRenderCache const& cache, int quality) {
  return [&cache, quality](int block, int frame) -> std::optional<RbJpegPicture> {
    RbJpegPicture picture;
    if (!RbBitmapToJpeg(cache.Get(block, frame), quality, picture.jpeg, picture.width, picture.height))
      return std::nullopt;
    return picture;
  };
}

RbFrameStateFn RbCachedStates(RbRenderCache const& cache) {
  return [&cache](int block, int frame) {
    return cache.Get(block, frame) ? RbFrameState::Ready : RbFrameState::NoPicture;
  };
}

}  // namespace cinema
