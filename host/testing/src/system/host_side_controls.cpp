// Test controls over what only the host does to threads, generator caches and bitmaps.
#include <cinema/bitmap.h>
#include <cinema/scene.h>
#include <cinema/shading.h>

#include "host_testing.h"
#include "image/bitmap_access.h"
#include "render/render_access.h"
#include "scene/node_access.h"

#include "ReplaceFile.h"

#include <string_view>

namespace hosttest {

using namespace cinema;

void RequestBreak(BaseThread& thread) { RenderAccess::RequestBreak(thread); }

void SetGeneratorCache(BaseObject& op, BaseObject* cache) { NodeAccess::SetCache(op, cache); }

std::vector<UChar> BitmapBytes(const BaseBitmap& bmp) { return BitmapAccess::Pixels(bmp); }

// Encodes into memory first and touches path only once the whole PNG exists, so a failed encoding
// leaves a file already there as it was. The result is a reason set here, or else whatever Replace
// answers.
std::string SavePng(const BaseBitmap& bmp, const std::string& path) {
  MemoryFileStruct* memory = MemoryFileStruct::Alloc();
  if (!memory) return "no memory for the picture";
  Filename encoded;
  encoded.SetMemoryWriteMode(memory);
  std::string why = "the picture could not be encoded";
  if (bmp.Save(encoded, FILTER_PNG, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK) {
    const std::shared_ptr<std::vector<char>> bytes = memory->GetBuffer();
    // An empty buffer keeps the encoding message. The view does not copy, so bytes has to stay
    // alive through the call, and both end before memory is freed.
    if (bytes && !bytes->empty()) why = filereplace::Replace(path, std::string_view(bytes->data(), bytes->size()));
  }
  MemoryFileStruct::Free(memory);
  return why;
}

} // namespace hosttest
