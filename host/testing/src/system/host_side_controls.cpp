// Test controls over what only the host does to threads, generator caches and bitmaps.
#include <cinema/bitmap.h>
#include <cinema/scene.h>
#include <cinema/shading.h>

#include "host_testing.h"
#include "image/bitmap_access.h"
#include "render/render_access.h"
#include "scene/node_access.h"

namespace hosttest {

using namespace cinema;

void RequestBreak(BaseThread& thread) { RenderAccess::RequestBreak(thread); }

void SetGeneratorCache(BaseObject& op, BaseObject* cache) { NodeAccess::SetCache(op, cache); }

std::vector<UChar> BitmapBytes(const BaseBitmap& bmp) { return BitmapAccess::Pixels(bmp); }

} // namespace hosttest
