// Filename: a path on disk or on a RAM disk, or a memory file.
#pragma once

#include <cinema/types.h>

#include <memory>
#include <string>
#include <vector>

namespace hostfs {
struct NativePath;
} // namespace hostfs

namespace cinema {

// The in-memory target of a save (Filename::SetMemoryWriteMode). Freed by its allocator.
class BWHOST_API MemoryFileStruct {
public:
  static MemoryFileStruct* Alloc();
  static void Free(MemoryFileStruct*& mfs);
  // The bytes written so far, borrowed until the struct is freed or written again.
  void GetData(void*& data, Int& size, Bool release = false);
  std::shared_ptr<std::vector<char>> GetBuffer() const { return _buffer; }
private:
  MemoryFileStruct() : _buffer(std::make_shared<std::vector<char>>()) {}
  std::shared_ptr<std::vector<char>> _buffer;
};

// What the file dialog lists, and what it is for.
enum class FILESELECTTYPE : Int32 { ANYTHING = 0, IMAGES = 1, SCENES = 2 };
enum class FILESELECT : Int32 { LOAD = 0, SAVE = 1, DIRECTORY = 2 };

class BWHOST_API Filename {
public:
  enum class Mode { PATH, MEMORY_READ, MEMORY_WRITE };

  Filename() = default;
  Filename(const String& path);
  Filename(const char* path) : Filename(String(path)) {}

  Bool IsPopulated() const { return _mode != Mode::PATH || !_path.empty(); }
  Bool IsEmpty() const { return !IsPopulated(); }
  Mode GetMode() const { return _mode; }
  // The full path text ("ramdisk://..." for RAM disk files). A path is bytes: one that is
  // not UTF-8 shows each byte that is not as U+FFFD here, and is still used as it is.
  String GetString() const { return String(_path); }
  Filename GetFile() const;
  Filename GetDirectory() const;
  String GetFileString() const { return GetFile().GetString(); }
  void SetFile(const Filename& file);
  void SetDirectory(const Filename& dir);
  String GetSuffix() const;
  Bool CheckSuffix(const String& suffix) const;
  void SetSuffix(const String& suffix);
  void ClearSuffix();
  Filename operator+(const Filename& tail) const;
  // The host's file dialog, opened on the path held (its file part is the proposed name).
  // True with the chosen path held; false, unchanged, when the user cancelled. A forced
  // suffix is appended to a saved name that lacks it. Main thread only.
  Bool FileSelect(FILESELECTTYPE type, FILESELECT flags, const maxon::String& title,
                  const maxon::String& forceSuffix = maxon::String());
  Filename& operator+=(const Filename& tail) { return *this = *this + tail; }
  Bool operator==(const Filename& other) const;
  Bool operator!=(const Filename& other) const { return !(*this == other); }

  // Reads come from these bytes (copied; with transferOwnership the host frees data with DeleteMem).
  void SetMemoryReadMode(void* data, Int size, Bool transferOwnership = false);
  // Writes go into the struct's buffer.
  void SetMemoryWriteMode(MemoryFileStruct* mfs);
  std::shared_ptr<std::vector<char>> GetMemoryBuffer() const { return _memory; }

private:
  friend struct ::hostfs::NativePath;
  std::string _path;  // bytes, exactly as given
  Mode _mode = Mode::PATH;
  std::shared_ptr<std::vector<char>> _memory;
};

} // namespace cinema
