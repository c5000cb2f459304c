// maxon::Url (files on disk and on RAM disks) and the RAM disk of the frameworks.
#pragma once

#include <maxon/string.h>

namespace maxon {

enum class IODETECT { NONEXISTENT = 0, FILE = 1, DIRECTORY = 2, LINK = 3, UNKNOWN = 4, ERRORSTATE = 5 };

// A location: "file" for the file system, "ramdisk" for a RAM disk. Text form:
// the plain path for files, "ramdisk://<disk>/<path>" for RAM disks.
class BWHOST_API Url {
public:
  Url() = default;
  explicit Url(const String& text);
  static Url FromPath(const String& path);

  Bool IsEmpty() const { return _path.empty(); }
  const std::string& GetScheme() const { return _scheme; }
  // The path below the scheme's root ("/a/b" for files, "a/b" inside a RAM disk).
  String GetPath() const { return String(_path); }
  String GetName() const;
  Url GetDirectory() const;
  // Appends one path component; refuses empty names, "." and "..", and names with a separator.
  Result<Url> Append(const String& name) const;
  String ToString() const;

  IODETECT IoDetect() const;
  Result<void> IoDelete(Bool force, Bool recursive) const;

  Bool operator==(const Url& other) const { return _scheme == other._scheme && _path == other._path; }

private:
  std::string _scheme;
  std::string _path;
};
using UrlInterface = Url;

class RamDisk;
// Shared reference to a RAM disk; the disk and its files go with the last reference.
using RamDiskRef = std::shared_ptr<RamDisk>;

class BWHOST_API RamDiskInterface {
public:
  // A RAM disk under an identifier: the living disk of that identifier, or a new one.
  static Result<RamDiskRef> Create(const String& identifier);
  static Result<RamDiskRef> Create();
};

class BWHOST_API RamDisk {
public:
  ~RamDisk();
  Result<Url> GetRoot() const;
  const std::string& GetKey() const { return _key; }
  explicit RamDisk(std::string key) : _key(std::move(key)) {}
private:
  std::string _key;
};

} // namespace maxon
