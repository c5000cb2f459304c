/*
 * Splits, joins and edits path names as plain text cut at '/' and '.', and answers file system
 * questions about them. A name can also stand for a memory buffer, in which case its path is empty
 * and the buffer pointer carries the identity. The editing methods build on GetFile, GetDirectory
 * and operator+, so the slash rules sit in those three. The free functions and BrowseFiles turn
 * the text into std::filesystem paths and report failure by their results, using error codes for
 * the directory and time calls.
 */
#include <cinema/files.h>
#include <cinema/filename.h>

#include "../system/vfs.h"
#include "native_path.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace cinema {

MemoryFileStruct* MemoryFileStruct::Alloc() { return new (std::nothrow) MemoryFileStruct(); }
void MemoryFileStruct::Free(MemoryFileStruct*& mfs) { delete mfs; mfs = nullptr; }

void MemoryFileStruct::GetData(void*& data, Int& size, Bool release) {
  // An empty buffer yields a null pointer with size 0. The pointer goes into the struct's own
  // storage, so it must not be used after the buffer grows or is freed.
  data = _buffer->empty() ? nullptr : _buffer->data();
  size = static_cast<Int>(_buffer->size());
  (void)release;  // the bytes stay with the struct either way
}

Filename::Filename(const String& path) : _path(path.GetUtf8()) {}

namespace {
const std::string& Text(const Filename& f) { return hostfs::NativePath::Of(f); }
Filename OfBytes(std::string bytes) { return hostfs::NativePath::Make(std::move(bytes)); }
} // namespace

Filename Filename::GetFile() const {
  const std::string& p = Text(*this);
  const auto slash = p.rfind('/');
  return OfBytes(slash == std::string::npos ? p : p.substr(slash + 1));
}

Filename Filename::GetDirectory() const {
  const std::string& p = Text(*this);
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return Filename();
  // A slash at position 0 is the root and is kept: "/a" gives "/", whereas "/x/a" gives "/x" and a
  // bare "a" gives an empty name.
  return OfBytes(slash == 0 ? std::string("/") : p.substr(0, slash));
}

void Filename::SetFile(const Filename& file) { *this = GetDirectory() + file; }

void Filename::SetDirectory(const Filename& dir) { *this = dir + GetFile(); }

String Filename::GetSuffix() const {
  // A copy, since the temporary from GetFile() is gone after this statement.
  const std::string f = Text(GetFile());
  const auto dot = f.rfind('.');
  // A leading dot is part of the name: ".rc" has no suffix, while "a.tar.gz" has "gz".
  if (dot == std::string::npos || dot == 0) return {};
  return String(f.substr(dot + 1));
}

Bool Filename::CheckSuffix(const String& suffix) const {
  std::string a = GetSuffix().GetUtf8(), b = suffix.GetUtf8();
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

void Filename::ClearSuffix() {
  const std::string f = Text(GetFile());
  const auto dot = f.rfind('.');
  if (dot == std::string::npos || dot == 0) return;
  SetFile(OfBytes(f.substr(0, dot)));
}

void Filename::SetSuffix(const String& suffix) {
  // Only the last suffix is replaced: "x/a.tar.gz" with "zip" becomes "x/a.tar.zip". An empty
  // suffix just removes the old one.
  ClearSuffix();
  if (suffix.IsEmpty()) return;
  _path += "." + suffix.GetUtf8();
}

Filename Filename::operator+(const Filename& tail) const {
  std::string a = Text(*this), b = Text(tail);
  if (a.empty()) return tail;
  if (b.empty()) return *this;
  // Exactly one slash ends up at the joint when a has no more than one at its end: "/x/" and "//b"
  // give "/x/b".
  if (a.back() != '/') a += '/';
  while (!b.empty() && b.front() == '/') b.erase(b.begin());
  return OfBytes(a + b);
}

Bool Filename::operator==(const Filename& other) const {
  // Buffers are compared by pointer, so two memory names with equal bytes in separate buffers
  // differ.
  return _mode == other._mode && _path == other._path && _memory == other._memory;
}

void Filename::SetMemoryReadMode(void* data, Int size, Bool transferOwnership) {
  _mode = Mode::MEMORY_READ;
  _path.clear();
  auto bytes = std::make_shared<std::vector<char>>();
  // The bytes are copied in either case, which must come before the caller's block is released
  // below. After a transfer the caller may no longer use data.
  if (data && size > 0) bytes->assign(static_cast<char*>(data), static_cast<char*>(data) + size);
  _memory = bytes;
  if (transferOwnership && data) {
    auto* p = static_cast<Char*>(data);
    maxon::DeleteMem(p);
  }
}

void Filename::SetMemoryWriteMode(MemoryFileStruct* mfs) {
  _mode = Mode::MEMORY_WRITE;
  _path.clear();
  // The name shares the struct's buffer instead of copying it, so bytes stored through the name
  // show up in GetData.
  _memory = mfs ? mfs->GetBuffer() : nullptr;
}

Bool GeFExist(const Filename& name, Bool isDir) {
  if (name.GetMode() != Filename::Mode::PATH) return !isDir && name.GetMemoryBuffer() != nullptr;
  const auto d = hostfs::Detect(Text(name));
  return isDir ? d == maxon::IODETECT::DIRECTORY : (d == maxon::IODETECT::FILE || d == maxon::IODETECT::LINK);
}

Bool GeFKill(const Filename& name, Int32) { return name.GetMode() == Filename::Mode::PATH && hostfs::Remove(Text(name)); }

Bool GeFCreateDir(const Filename& name) {
  std::error_code ec;
  fs::create_directories(fs::u8path(Text(name)), ec);
  // The directory is checked afterwards because create_directories returns false when it already
  // existed, which counts as success here.
  return !ec && fs::is_directory(fs::u8path(Text(name)), ec);
}

Bool GeGetFileTime(const Filename& name, Int32& year, Int32& month, Int32& day, Int32& hour, Int32& minute, Int32& second) {
  if (name.GetMode() != Filename::Mode::PATH || hostfs::IsRamDiskPath(Text(name))) return false;
  std::error_code ec;
  const auto t = fs::last_write_time(fs::u8path(Text(name)), ec);
  if (ec) return false;
  // file_time_type's epoch differs from the system clock's; convert through "now" of both.
  const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      t - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  const std::time_t tt = std::chrono::system_clock::to_time_t(sys);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return false;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The outputs are
  // untouched on each failure path above.
  year = tm.tm_year + 1900;
  month = tm.tm_mon + 1;
  day = tm.tm_mday;
  hour = tm.tm_hour;
  minute = tm.tm_min;
  second = tm.tm_sec;
  return true;
}

Filename GeGetTempPath() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // The user id keeps the directories of different users apart, for example "bwhost-1000".
  const fs::path dir = base / ("bwhost-" + std::to_string(::getuid()));
  fs::create_directories(dir, ec);
  return OfBytes(dir.string());
}

Filename GeGetStartupWritePath() {
  fs::path dir;
  // The first variable that is set and not empty wins. BWHOST_HOME is taken as it is, while the
  // other two get a bwhost directory below them.
  if (const char* home = std::getenv("BWHOST_HOME"); home && *home) dir = home;
  else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) dir = fs::path(xdg) / "bwhost";
  else if (const char* h = std::getenv("HOME"); h && *h) dir = fs::path(h) / ".config" / "bwhost";
  else dir = fs::path(Text(GeGetTempPath())) / "home";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return OfBytes(dir.string());
}

BrowseFiles* BrowseFiles::Alloc() { return new (std::nothrow) BrowseFiles(); }

void BrowseFiles::Free(BrowseFiles*& bf) {
  delete bf;
  bf = nullptr;
}

void BrowseFiles::Init(const Filename& directory, Int32) {
  _entries.clear();
  // Before the first entry, so GetNext has to succeed once before GetFilename or IsDir gives a
  // result.
  _index = -1;
  std::error_code ec;
  for (fs::directory_iterator it(fs::u8path(Text(directory)), ec), end; !ec && it != end; it.increment(ec))
    _entries.push_back({String(it->path().filename().string()), it->is_directory(ec)});
  // Directory iteration has no specified order; sorting makes the listing repeatable.
  std::sort(_entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

Bool BrowseFiles::GetNext() {
  // At the end the index stays on the last entry, which GetFilename then keeps returning.
  if (_index + 1 >= static_cast<Int>(_entries.size())) return false;
  ++_index;
  return true;
}

Filename BrowseFiles::GetFilename() const {
  // Just the entry's own name; the caller joins it to the directory given to Init.
  return _index >= 0 && _index < static_cast<Int>(_entries.size()) ? Filename(_entries[size_t(_index)].name) : Filename();
}

Bool BrowseFiles::IsDir() const { return _index >= 0 && _index < static_cast<Int>(_entries.size()) && _entries[size_t(_index)].dir; }

Filename MaxonConvert(const maxon::Url& url) { return Filename(url.ToString()); }
maxon::Url MaxonConvert(const Filename& name) { return maxon::Url(name.GetString()); }

} // namespace cinema
