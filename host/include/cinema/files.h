// Files: raw byte files (BaseFile), typed node-data files (HyperFile), and file-system calls.
#pragma once

#include <cinema/basecontainer.h>
#include <cinema/filename.h>

#include <memory>
#include <vector>

namespace cinema {

enum class FILEOPEN : Int32 { READ = 0, WRITE = 1, APPEND = 2, READWRITE = 3 };
enum class FILEDIALOG : Int32 { NONE = 0, ANY = 1, IGNOREOPEN = 2 };
enum class FILESEEK : Int32 { START = 0, RELATIVE_ = 1 };
enum class FILEERROR : Int32 { NONE = 0, OPEN = 1, CLOSE = 2, READ = 3, WRITE = 4, SEEK = 5, INVALID = 6, OUTOFMEMORY = 7, WRONG_VALUE = 8 };

struct VirtualFile;

// Byte file on disk, on a RAM disk or in memory. A write-opened file replaces its
// target when it is closed.
class BWHOST_API BaseFile {
public:
  static BaseFile* Alloc();
  static void Free(BaseFile*& file);
  ~BaseFile();
  Bool Open(const Filename& name, FILEOPEN mode = FILEOPEN::READ, FILEDIALOG error = FILEDIALOG::IGNOREOPEN);
  // Writes what was written out to the target; false when that fails.
  Bool Close();
  // Bytes read; fewer than asked at the end of the file.
  Int ReadBytes(void* data, Int len, Bool justTry = false);
  Bool WriteBytes(const void* data, Int len);
  Int GetLength() const;
  Int GetPosition() const { return _pos; }
  Bool Seek(Int pos, FILESEEK mode = FILESEEK::START);
  FILEERROR GetError() const { return _error; }
private:
  BaseFile() = default;
  Filename _name;
  FILEOPEN _mode = FILEOPEN::READ;
  Bool _open = false;
  std::vector<char> _bytes;
  Int _pos = 0;
  FILEERROR _error = FILEERROR::NONE;
};

// A file of typed values: each value carries its kind, so reading a value of another
// kind fails instead of answering garbage. After the first failure every call fails.
class BWHOST_API HyperFile {
public:
  static HyperFile* Alloc();
  static void Free(HyperFile*& hf);
  HyperFile() = default;
  // ident guards against reading a file of another kind.
  Bool Open(Int32 ident, const Filename& name, FILEOPEN mode, FILEDIALOG error = FILEDIALOG::IGNOREOPEN);
  Bool Close();
  // A file in memory: reading starts at the beginning of bytes.
  void OpenMemoryRead(std::vector<char> bytes);
  void OpenMemoryWrite();
  const std::vector<char>& GetMemory() const { return _bytes; }
  // Level of the node data being read (the disk level given at registration).
  Int32 GetFileVersion() const { return _version; }
  void SetFileVersion(Int32 v) { _version = v; }

  Bool WriteInt32(Int32 v);
  Bool WriteInt64(Int64 v);
  Bool WriteFloat(Float v);
  Bool WriteBool(Bool v);
  Bool WriteVector(const Vector& v);
  Bool WriteMatrix(const Matrix& v);
  Bool WriteString(const String& v);
  Bool WriteFilename(const Filename& v);
  Bool WriteContainer(const BaseContainer& v);
  Bool WriteMemory(const void* data, Int count);
  Bool WriteData(const GeData& v);

  Bool ReadInt32(Int32* v);
  Bool ReadInt64(Int64* v);
  Bool ReadFloat(Float* v);
  Bool ReadBool(Bool* v);
  Bool ReadVector(Vector* v);
  Bool ReadMatrix(Matrix* v);
  Bool ReadString(String* v);
  Bool ReadFilename(Filename* v);
  Bool ReadContainer(BaseContainer* v);
  Bool ReadMemory(std::vector<char>* v);
  Bool ReadData(GeData* v);

  FILEERROR GetError() const { return _error; }
  void SetError(FILEERROR e) { if (_error == FILEERROR::NONE) _error = e; }

private:
  Bool Put(UChar tag, const void* data, Int len);
  Bool Take(UChar tag, void* data, Int len);
  Bool TakeTag(UChar tag);
  Bool TakeRaw(void* data, Int len);
  Bool PutRaw(const void* data, Int len);
  Bool PutSized(UChar tag, const void* data, Int count);
  Bool TakeSized(UChar tag, std::vector<char>& out);
  std::vector<char> _bytes;
  Int _pos = 0;
  Bool _writing = false;
  Bool _open = false;
  Filename _target;
  Int32 _version = 0;
  Int32 _ident = 0;
  Int _budget = -1;  // calls left before an injected failure; -1 = unlimited
  FILEERROR _error = FILEERROR::NONE;
  friend struct HyperFileAccess;
};

// The entries of a folder on disk, in name order, as they were when Init was called.
class BWHOST_API BrowseFiles {
public:
  static BrowseFiles* Alloc();
  static void Free(BrowseFiles*& bf);
  void Init(const Filename& directory, Int32 flags = 0);
  // Moves to the next entry; false past the last.
  Bool GetNext();
  Filename GetFilename() const;
  Bool IsDir() const;
private:
  BrowseFiles() = default;
  struct Entry {
    String name;
    Bool dir = false;
  };
  std::vector<Entry> _entries;
  Int _index = -1;
};

// File-system calls; each works on disk paths and RAM disk files.
BWHOST_API Bool GeFExist(const Filename& name, Bool isDir = false);
BWHOST_API Bool GeFKill(const Filename& name, Int32 flags = 0);
BWHOST_API Bool GeFCreateDir(const Filename& name);
// Last modification as local time (year, month 1..12, day, hour, minute, second); false when unknown.
BWHOST_API Bool GeGetFileTime(const Filename& name, Int32& year, Int32& month, Int32& day, Int32& hour, Int32& minute, Int32& second);
// The folder for temporary files (the host's own, below the system's).
BWHOST_API Filename GeGetTempPath();
// A folder the plug-ins may write to that survives a restart.
BWHOST_API Filename GeGetStartupWritePath();

} // namespace cinema

namespace maxon { class Url; }
namespace cinema {
BWHOST_API Filename MaxonConvert(const maxon::Url& url);
BWHOST_API maxon::Url MaxonConvert(const Filename& name);
} // namespace cinema
