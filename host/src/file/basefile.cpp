/*
 * Holds a file's whole content in memory between opening and closing. Open loads the bytes, reads,
 * writes and seeks work on that buffer through one shared position, and Close stores it back
 * unless the mode is READ. Written data therefore reaches its target only at Close, whose result
 * tells whether it got there.
 */
#include <cinema/files.h>

#include "../system/vfs.h"

#include <algorithm>
#include <cstring>

namespace cinema {

BaseFile* BaseFile::Alloc() { return new (std::nothrow) BaseFile(); }

void BaseFile::Free(BaseFile*& file) {
  delete file;
  file = nullptr;
}

BaseFile::~BaseFile() {
  if (_open) Close();
}

Bool BaseFile::Open(const Filename& name, FILEOPEN mode, FILEDIALOG) {
  if (_open) Close();
  _name = name;
  _mode = mode;
  _pos = 0;
  _bytes.clear();
  _error = FILEERROR::NONE;
  // If the load fails, READ reports OPEN, while APPEND and READWRITE carry on with an empty
  // buffer.
  if (mode == FILEOPEN::READ || mode == FILEOPEN::APPEND || mode == FILEOPEN::READWRITE) {
    std::vector<char> data;
    if (hostfs::ReadAll(name, data)) {
      _bytes = std::move(data);
    } else if (mode == FILEOPEN::READ) {
      _error = FILEERROR::OPEN;
      return false;
    }
    if (mode == FILEOPEN::APPEND) _pos = static_cast<Int>(_bytes.size());
  } else if (name.IsEmpty()) {
    _error = FILEERROR::OPEN;
    return false;
  }
  _open = true;
  return true;
}

Bool BaseFile::Close() {
  if (!_open) return false;
  _open = false;
  if (_mode == FILEOPEN::READ) return true;
  if (!hostfs::WriteAll(_name, _bytes)) {
    _error = FILEERROR::CLOSE;
    return false;
  }
  // An error left by an earlier call makes this false even though the bytes were stored.
  return _error == FILEERROR::NONE;
}

Int BaseFile::ReadBytes(void* data, Int len, Bool justTry) {
  if (!_open || !data || len < 0 || _mode == FILEOPEN::WRITE) {
    _error = FILEERROR::READ;
    return 0;
  }
  // With 10 bytes, position 8 and len 4, n is 2: two bytes are copied and the short read sets READ
  // unless justTry.
  const Int n = std::min<Int>(len, static_cast<Int>(_bytes.size()) - _pos);
  if (n > 0) std::memcpy(data, _bytes.data() + _pos, static_cast<size_t>(n));
  _pos += std::max<Int>(n, 0);
  if (n < len && !justTry) _error = FILEERROR::READ;
  return std::max<Int>(n, 0);
}

Bool BaseFile::WriteBytes(const void* data, Int len) {
  if (!_open || _mode == FILEOPEN::READ || len < 0 || (!data && len > 0)) {
    _error = FILEERROR::WRITE;
    return false;
  }
  const size_t end = static_cast<size_t>(_pos + len);
  if (end > hostfs::kMaxFileBytes) {
    _error = FILEERROR::OUTOFMEMORY;
    return false;
  }
  // Writing 4 bytes at position 8 of 10 gives end 12: two bytes are replaced and two are added.
  if (_bytes.size() < end) _bytes.resize(end);
  if (len > 0) std::memcpy(_bytes.data() + _pos, data, static_cast<size_t>(len));
  _pos = static_cast<Int>(end);
  return true;
}

Int BaseFile::GetLength() const { return _open ? static_cast<Int>(_bytes.size()) : 0; }

Bool BaseFile::Seek(Int pos, FILESEEK mode) {
  const Int target = mode == FILESEEK::START ? pos : _pos + pos;
  if (!_open || target < 0 || target > static_cast<Int>(_bytes.size())) {
    _error = FILEERROR::SEEK;
    return false;
  }
  _pos = target;
  return true;
}

} // namespace cinema
