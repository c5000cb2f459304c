/*
 * Lends the caller's save function a file name backed by memory, then copies what was written into
 * the string.
 */
#include "ground/memory_save.h"

#include "ground/host_ptr.h"

namespace cinema {

BwMemorySave BwSaveToMemory(const std::function<bool(Filename&)>& save, std::string& bytes) {
  bytes.clear();
  const HostPtr<MemoryFileStruct> memory(MemoryFileStruct::Alloc());
  if (!memory) return BwMemorySave::kNoMemory;
  Filename file;
  file.SetMemoryWriteMode(memory.get());
  if (!save(file)) return BwMemorySave::kFailed;
  void* data = nullptr;
  Int size = 0;
  memory->GetData(data, size, false);
  if (!data || size <= 0) return BwMemorySave::kFailed;
  // Copied, since the memory file that holds the data is freed on return.
  bytes.assign(static_cast<const char*>(data), size_t(size));
  return BwMemorySave::kSaved;
}

}  // namespace cinema
