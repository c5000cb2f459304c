/*
 * Reads, writes, examines and deletes files by path, on the real file system or on RAM disks held
 * in memory. SplitRamDiskPath makes that choice in each operation; RAM disk bytes live in one
 * registry, under one lock and keyed by disk, while everything else goes to std::filesystem or the
 * file replacer. Url composes and takes apart the same path texts and hands them to these
 * functions. A disk's contents last as long as its RamDisk object, whose destructor removes them
 * from the registry.
 */
#include "vfs.h"

#include "../file/native_path.h"
#include "system_state.h"

#include "ReplaceFile.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct RamDisks {
  std::mutex lock;  // guards every member
  // Weak, so the registry does not keep a disk alive; an entry may outlast its disk and then locks
  // to null.
  std::map<std::string, std::weak_ptr<maxon::RamDisk>> byId;
  // An entry here is what makes a disk exist for reading, writing and detection. Names are flat
  // and may contain slashes.
  std::map<std::string, std::map<std::string, std::vector<char>>> files;  // disk key -> name -> bytes
  int generation = 0;
  int failCreations = 0;
};
// Lives to the end of the process, like the other registries: a client's disk handle may
// be a static destroyed after any of the host's, and its disk still leaves the registry.
RamDisks& TheDisks() {
  static RamDisks* disks = new RamDisks();
  return *disks;
}

// Splits "ramdisk://key/name" into key and name.
bool SplitRamDiskPath(const std::string& path, std::string& key, std::string& name) {
  if (!hostfs::IsRamDiskPath(path)) return false;
  const std::string rest = path.substr(std::string(hostfs::kRamDiskPrefix).size());
  const auto slash = rest.find('/');
  key = rest.substr(0, slash);
  name = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  return !key.empty();
}

maxon::Result<maxon::RamDiskRef> CreateDisk(const std::string& id) {
  RamDisks& d = TheDisks();
  std::lock_guard guard(d.lock);
  if (d.failCreations > 0) {
    --d.failCreations;
    return maxon::Error("RAM disk could not be created");
  }
  // While a disk of this id is alive, asking again shares it, files included.
  if (!id.empty())
    if (auto it = d.byId.find(id); it != d.byId.end())
      if (auto disk = it->second.lock()) return disk;
  // The number keeps keys unique: "tex" is first "tex~1" and, once released and created again,
  // "tex~2" or higher. With a reused key, the old disk's destructor could erase the new disk's
  // files.
  const std::string key = (id.empty() ? std::string("anonymous") : id) + "~" + std::to_string(++d.generation);
  auto disk = std::make_shared<maxon::RamDisk>(key);
  // Registers the disk with no files, so its root is found before anything is written.
  d.files[key];
  d.byId[id.empty() ? key : id] = disk;
  return disk;
}

} // namespace

namespace hostfs {

bool IsRamDiskPath(const std::string& path) { return path.rfind(kRamDiskPrefix, 0) == 0; }

// error may be null. out is meaningful only when the answer is true: a read that fails midway
// leaves it resized.
bool ReadAll(const cinema::Filename& name, std::vector<char>& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  switch (name.GetMode()) {
    case cinema::Filename::Mode::MEMORY_READ:
      // A missing buffer reads as an empty file, whereas WriteAll refuses one.
      out = name.GetMemoryBuffer() ? *name.GetMemoryBuffer() : std::vector<char>();
      return true;
    case cinema::Filename::Mode::MEMORY_WRITE:
      return fail("memory file is write-only");
    case cinema::Filename::Mode::PATH:
      break;
  }
  const std::string& path = NativePath::Of(name);
  if (path.empty()) return fail("empty file name");
  std::string key, file;
  if (SplitRamDiskPath(path, key, file)) {
    RamDisks& d = TheDisks();
    std::lock_guard guard(d.lock);
    auto disk = d.files.find(key);
    if (disk == d.files.end()) return fail("no such RAM disk: " + path);
    auto it = disk->second.find(file);
    if (it == disk->second.end()) return fail("file not found: " + path);
    out = it->second;
    return true;
  }
  std::error_code ec;
  // Follows symbolic links; a directory is also answered as "file not found".
  if (!fs::is_regular_file(fs::u8path(path), ec)) return fail("file not found: " + path);
  const auto size = fs::file_size(fs::u8path(path), ec);
  // Checked before the resize, so an oversized file costs no memory.
  if (ec || size > kMaxFileBytes) return fail("cannot read file: " + path);
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) return fail("cannot open file: " + path);
  out.resize(size);
  // A file that shrank since its size was taken fails here instead of being answered with a padded
  // tail.
  if (size > 0 && !in.read(out.data(), static_cast<std::streamsize>(size))) return fail("cannot read file: " + path);
  return true;
}

bool WriteAll(const cinema::Filename& name, const std::vector<char>& bytes, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  switch (name.GetMode()) {
    case cinema::Filename::Mode::MEMORY_WRITE:
      if (!name.GetMemoryBuffer()) return fail("memory file without buffer");
      *name.GetMemoryBuffer() = bytes;
      return true;
    case cinema::Filename::Mode::MEMORY_READ:
      return fail("memory file is read-only");
    case cinema::Filename::Mode::PATH:
      break;
  }
  const std::string& path = NativePath::Of(name);
  if (path.empty()) return fail("empty file name");
  std::string key, file;
  if (SplitRamDiskPath(path, key, file)) {
    // The root of a disk has no name to store bytes under.
    if (file.empty()) return fail("not a file: " + path);
    RamDisks& d = TheDisks();
    std::lock_guard guard(d.lock);
    auto disk = d.files.find(key);
    if (disk == d.files.end()) return fail("no such RAM disk: " + path);
    // Creates the file or replaces its whole content; no parent directory is needed.
    disk->second[file] = bytes;
    return true;
  }
  // A failed write leaves the old file whole.
  if (const std::string why = filereplace::Replace(path, std::string_view(bytes.data(), bytes.size())); !why.empty())
    return fail("cannot write file: " + path + ": " + why);
  return true;
}

maxon::IODETECT Detect(const std::string& path) {
  std::string key, file;
  if (SplitRamDiskPath(path, key, file)) {
    RamDisks& d = TheDisks();
    std::lock_guard guard(d.lock);
    auto disk = d.files.find(key);
    if (disk == d.files.end()) return maxon::IODETECT::NONEXISTENT;
    if (file.empty()) return maxon::IODETECT::DIRECTORY;
    if (disk->second.count(file)) return maxon::IODETECT::FILE;
    // Directories exist only through the names below them: with "a/b.png" stored, "a" is a
    // directory. The added slash keeps "ab.png" from making "a" one as well.
    const std::string prefix = file + "/";
    for (auto& [n, bytes] : disk->second)
      if (n.rfind(prefix, 0) == 0) return maxon::IODETECT::DIRECTORY;
    return maxon::IODETECT::NONEXISTENT;
  }
  if (path.empty()) return maxon::IODETECT::ERRORSTATE;
  std::error_code ec;
  // Does not follow links, so a link is reported as LINK even when its target is gone.
  const auto st = fs::symlink_status(fs::u8path(path), ec);
  // A missing path may also set ec; it is let through so that the switch answers NONEXISTENT.
  if (ec && ec != std::errc::no_such_file_or_directory) return maxon::IODETECT::ERRORSTATE;
  switch (st.type()) {
    case fs::file_type::not_found: return maxon::IODETECT::NONEXISTENT;
    case fs::file_type::regular: return maxon::IODETECT::FILE;
    case fs::file_type::directory: return maxon::IODETECT::DIRECTORY;
    case fs::file_type::symlink: return maxon::IODETECT::LINK;
    default: return maxon::IODETECT::UNKNOWN;
  }
}

bool Remove(const std::string& path) {
  std::string key, file;
  if (SplitRamDiskPath(path, key, file)) {
    RamDisks& d = TheDisks();
    std::lock_guard guard(d.lock);
    auto disk = d.files.find(key);
    // Only stored names can be erased, so a disk's root or an implied directory answers false.
    return disk != d.files.end() && disk->second.erase(file) > 0;
  }
  std::error_code ec;
  // Removes a file, a link itself or an empty directory; a path that does not exist answers false.
  return fs::remove(fs::u8path(path), ec);
}

} // namespace hostfs

namespace maxon {

Url::Url(const String& text) {
  const std::string t = text.GetUtf8();
  if (hostfs::IsRamDiskPath(t)) {
    _scheme = "ramdisk";
    _path = t.substr(std::string(hostfs::kRamDiskPrefix).size());
  } else if (t.rfind("file://", 0) == 0) {
    _scheme = "file";
    _path = t.substr(7);
  } else if (!t.empty()) {
    _scheme = "file";
    _path = t;
  }
}

Url Url::FromPath(const String& path) { return Url(path); }

String Url::GetName() const {
  const auto slash = _path.rfind('/');
  return String(slash == std::string::npos ? _path : _path.substr(slash + 1));
}

// The scheme is kept, so the directory of "tex~1/a.png" on a RAM disk is "tex~1", the disk's root.
Url Url::GetDirectory() const {
  Url u = *this;
  const auto slash = _path.rfind('/');
  u._path = slash == std::string::npos ? std::string() : _path.substr(0, slash);
  return u;
}

Result<Url> Url::Append(const String& name) const {
  const std::string n = name.GetUtf8();
  if (IsEmpty()) return Error("Url: cannot append to an empty url");
  // Takes exactly one path component, so the result lies directly below this url. A zero byte is
  // refused because system calls would end the name there.
  if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos || n.find('\0') != std::string::npos)
    return Error("Url: invalid name \"" + n + "\"");
  Url u = *this;
  if (!u._path.empty() && u._path.back() != '/') u._path += '/';
  u._path += n;
  return u;
}

String Url::ToString() const {
  if (_scheme == "ramdisk") return String(std::string(hostfs::kRamDiskPrefix) + _path);
  return String(_path);
}

IODETECT Url::IoDetect() const {
  if (IsEmpty()) return IODETECT::ERRORSTATE;
  return hostfs::Detect(ToString().GetUtf8());
}

// Both flags are ignored, and deleting something that does not exist is an error.
Result<void> Url::IoDelete(Bool, Bool) const {
  if (IsEmpty()) return Error("Url: empty");
  if (!hostfs::Remove(ToString().GetUtf8())) return Error("Url: cannot delete " + ToString().GetUtf8());
  return OK();
}

Result<RamDiskRef> RamDiskInterface::Create(const String& identifier) {
  return CreateDisk(identifier.GetUtf8());
}

Result<RamDiskRef> RamDiskInterface::Create() { return CreateDisk(std::string()); }

// Takes the registry's lock, which is not recursive, so the last reference to a disk must not be
// dropped while that lock is held.
RamDisk::~RamDisk() {
  RamDisks& d = TheDisks();
  std::lock_guard guard(d.lock);
  d.files.erase(_key);
}

Result<Url> RamDisk::GetRoot() const {
  // Built from the key, not the identifier the client passed, so the url names this one disk and
  // not a later one of the same id.
  return Url(String(std::string(hostfs::kRamDiskPrefix) + _key));
}

} // namespace maxon

namespace hostvfs {

void FailRamDiskCreation(int n) {
  RamDisks& d = TheDisks();
  std::lock_guard guard(d.lock);
  // Replaces the count instead of adding to it. CreateDisk tests it first, so a request for a disk
  // that is still alive fails too.
  d.failCreations = n;
}

} // namespace hostvfs
