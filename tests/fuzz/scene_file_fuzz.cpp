/*
 * Passes each input's bytes and length to LoadSceneBytes, unchanged and unchecked.
 */
#include "../host/scene_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LoadSceneBytes(data, size);
  return 0;
}
