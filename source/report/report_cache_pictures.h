// The render cache's pictures as the layout and the PDF writer take them.
#pragma once

#include <string>

#include <cinema/bitmap.h>

#include "report/report_layout.h"
#include "report/report_pdf.h"
#include "report/report_render_cache.h"

namespace cinema {

// The picture as the PDF writer embeds it: 8-bit RGB encoded as a JPEG.
bool RbBitmapToJpeg(const BaseBitmap* bitmap, int quality, std::string& jpeg, int& width, int& height,
                    std::string* error = nullptr);

// The cache's pictures as JPEGs, and the frame state a layout of them takes: a picture or
// none, never queued. Both borrow the cache.
RbPictureFn RbCachedJpegs(RbRenderCache const& cache, int quality = 90);
RbFrameStateFn RbCachedStates(RbRenderCache const& cache);

}  // namespace cinema
