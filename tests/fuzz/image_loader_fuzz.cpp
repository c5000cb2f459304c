/*
 * Passes each input's bytes and length to LoadImageBytes, unchanged and unchecked.
 */
#include "../host/image_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LoadImageBytes(data, size);
  return 0;
}
