// Replacing a file whole: the new text goes to a temporary beside it, is synced, renamed
// over the file, and the rename is synced through the folder. A failed or killed save
// leaves the old file as it was; a save that succeeded survives a power cut.
//
// The temporary's name is short and of one length whatever the file's name, so it fits
// wherever the file does: "." + 16 hex digits of a hash of the file's name + "-" + the
// saving process + ".part". The next save of the same file finds what a killed save left
// by that hash and removes it when its process is gone.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace cinema::replace_file {

// An open file descriptor, closed when it goes.
struct Descriptor {
  int fd;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now; false when the close reports an error (a write that did not land).
  bool Close() {
    const int f = fd;
    fd = -1;
    return ::close(f) == 0;
  }
};

// The system's words for an error number.
inline std::string Reason(int error) { return std::strerror(error); }

// Writes all of text; 0, or the error number of the write that failed.
inline int WriteWhole(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would never end: the device has no room.
    if (n == 0) return ENOSPC;
    p += n;
    left -= size_t(n);
  }
  return 0;
}

// The folder part of path ("." for a bare name) and the name in it.
inline void Split(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// "." + 16 hex digits of the FNV-1a hash of name + "-": what the temporaries of one file
// begin with.
inline std::string TempPrefix(const std::string& name) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : name) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  static const char digits[] = "0123456789abcdef";
  std::string out = ".";
  for (int shift = 60; shift >= 0; shift -= 4) out += digits[(h >> shift) & 15];
  return out + "-";
}

// The temporary this process writes for the file called name.
inline std::string TempName(const std::string& name) {
  return TempPrefix(name) + std::to_string(long(::getpid())) + ".part";
}

// Removes the temporaries of the file called name in folder that processes now gone left
// behind, and the "name.part" older saves wrote. Best effort: what cannot go stays.
inline void RemoveLeftovers(const std::string& folder, const std::string& name) {
  const std::string prefix = TempPrefix(name);
  const std::string self = std::to_string(long(::getpid()));
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string entry = e->d_name;
      if (entry.size() <= prefix.size() + 5 || entry.compare(0, prefix.size(), prefix) != 0 ||
          entry.compare(entry.size() - 5, 5, ".part") != 0)
        continue;
      const std::string pid = entry.substr(prefix.size(), entry.size() - prefix.size() - 5);
      if (pid.empty() || pid.size() > 10 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      const long number = std::strtol(pid.c_str(), nullptr, 10);
      // A process still there may be saving the same file right now.
      const bool gone = pid != self && number > 0 && ::kill(pid_t(number), 0) != 0 && errno == ESRCH;
      if (gone) ::unlink((folder + "/" + entry).c_str());
    }
    ::closedir(dir);
  }
  ::unlink((folder + "/" + name + ".part").c_str());
}

// Replaces the file at path with text; empty, or why it could not (the old file then
// stays as it was). Leftovers of killed saves are the caller's to remove first.
inline std::string Replace(const std::string& path, const std::string& text) {
  std::string folder, name;
  Split(path, folder, name);
  if (name.empty()) return Reason(EISDIR);
  const std::string temp = folder + "/" + TempName(name);
  // Ours from an earlier save of this process; the new one is made exclusively, so
  // nothing planted there is written through.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return Reason(errno);
  int error = 0;
  {
    Descriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.fd < 0) return Reason(errno);
    error = WriteWhole(out.fd, text);
    if (!error && ::fsync(out.fd) != 0) error = errno;
    if (!out.Close() && !error) error = errno;
  }
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return Reason(error);
  }
  // Some file systems cannot sync a folder; the file itself is on disk by then.
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) (void)::fsync(dir.fd);
  return std::string();
}

} // namespace cinema::replace_file
