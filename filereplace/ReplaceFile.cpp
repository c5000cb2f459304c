#include "ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace filereplace {

namespace {

// The symbolic links followed to the file, at most: as many as the system follows.
constexpr int kMaxLinkHops = 40;
// Names tried for a temporary before giving up: each is random, so a clash is another
// replacement's temporary or a name someone planted.
constexpr int kTemporaryNameAttempts = 16;
// The random part of a temporary's name, in hexadecimal digits, and its ending.
constexpr size_t kRandomDigits = 16;
constexpr std::string_view kTemporarySuffix = ".part";
// How long an empty temporary nobody holds may be a live one between its creation and its
// lock, as the folder's own clock counts: two system calls, so one that old is abandoned.
constexpr time_t kEmptyTemporaryGraceSeconds = 60;
// The 64-bit FNV-1a hash that names a file's temporaries: its start and its prime.
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// Room for a link's target when the system gives its length as 0 (some file systems do).
constexpr size_t kUnsizedLinkRoom = 255;

std::string Reason(int error) { return std::strerror(error); }

// An open file descriptor, closed when it goes.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now: 0, or the error of a close that reports one (bytes that did not land).
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

private:
  int fd_;
};

std::string Hex16(std::uint64_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int shift = 60; shift >= 0; shift -= 4) out += digits[(v >> shift) & 15];
  return out;
}

// The fallback's mixing: seconds spread over the nanoseconds' bits by a large prime, the
// process in the upper half, a count stepped by the golden ratio (2^64 / phi) so that
// calls in one nanosecond differ in every bit, and then the finalising half of a 64-bit
// MurmurHash3 (a shift and a multiply that spread each bit over the whole word).
constexpr std::uint64_t kSecondsSpread = 1000000007ull;
constexpr int kProcessShift = 32;
constexpr std::uint64_t kGoldenRatioStep = 0x9e3779b97f4a7c15ull;
constexpr int kMixShift = 33;
constexpr std::uint64_t kMixMultiplier = 0xff51afd7ed558ccdull;

std::uint64_t RandomBits() {
  std::uint64_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == ssize_t(sizeof v)) return v;
  // Without the system's randomness (very early in a boot): the time, the process and a
  // count, mixed. Creation is exclusive either way; a clash only means another name.
  static std::atomic<std::uint64_t> count{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  v = std::uint64_t(now.tv_sec) * kSecondsSpread ^ std::uint64_t(now.tv_nsec) ^
      (std::uint64_t(::getpid()) << kProcessShift) ^ (count.fetch_add(1) * kGoldenRatioStep);
  v ^= v >> kMixShift;
  v *= kMixMultiplier;
  v ^= v >> kMixShift;
  return v;
}

// The name of a temporary of the file called name, made by some replacement.
bool IsTemporaryOf(const std::string& entry, const std::string& prefix) {
  const size_t suffix = kTemporarySuffix.size();
  if (entry.size() != prefix.size() + kRandomDigits + suffix || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - suffix, suffix, kTemporarySuffix) != 0)
    return false;
  for (size_t i = prefix.size(); i < prefix.size() + kRandomDigits; ++i)
    if (!((entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'f'))) return false;
  return true;
}

// Removes the temporaries of the file called name in folder that nobody holds: their
// replacement was killed. One that cannot be opened or locked here may be live and stays.
// An empty one may be a live replacement's between its creation and its lock (it locks
// before its first byte): it stays only while its time lies within what that can last of
// the modification time of a temporary just made in the same folder (`now`), so that the
// clocks of machines sharing the folder do not count. A time further ahead is no live
// replacement's: one made after `now` locks two system calls later.
void RemoveAbandoned(int folder, const std::string& name, const timespec& now) {
  const std::string prefix = TemporaryPrefix(name);
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (!IsTemporaryOf(entry, prefix)) continue;
    Descriptor fd(::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    const time_t made = held.st_mtim.tv_sec;
    if (held.st_size == 0 && made > now.tv_sec - kEmptyTemporaryGraceSeconds &&
        made < now.tv_sec + kEmptyTemporaryGraceSeconds)
      continue;
    // Still the file that name leads to.
    if (::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino)
      continue;
    ::unlinkat(folder, entry.c_str(), 0);
  }
  ::closedir(dir);
}

// Why a link in folder, owned by owner, must not be followed: the system refuses to follow
// a link in a sticky folder anyone may write (a shared one, as its temporary folder is)
// unless the link is the follower's own or the folder owner's. Another user may have
// planted it there to lead a save onto a file or into a folder of yours. The system's own
// refusal may be switched off, so the rule is kept here for every link of the path.
bool PlantedInSharedFolder(int folder, uid_t owner) {
  struct stat dir {};
  if (::fstat(folder, &dir) != 0) return false;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return shared && owner != ::geteuid() && owner != dir.st_uid;
}

constexpr const char* kPlantedLink =
    "it is a link another user made in a shared folder, which the system does not follow";

// The parts of a path between its slashes; a slash at its end reads as a last ".", which
// only a folder has.
void PushParts(const std::string& path, std::vector<std::string>& reversed) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (!path.empty() && path.back() == '/') parts.push_back(".");
  reversed.insert(reversed.end(), parts.rbegin(), parts.rend());
}

// A path followed one part at a time from the folder it starts in. Each part is looked up
// in the folder held before it, without following a link; each link is checked and then
// followed here, one at a time, so a part swapped for a link meanwhile is met as that link
// and judged. Walk and WalkToFolder are its two callers.
class PathFollower {
public:
  // A part of the path as met in the folder held: node holds it, or error says why it is
  // not there.
  struct Met {
    Descriptor node;
    struct stat st {};
    int error = 0;
  };

  // Empty, or why the walk cannot start; folder then holds where the path starts.
  std::string Start(const std::string& path, Descriptor& folder) {
    if (path.empty()) return Reason(ENOENT);
    PushParts(path, rest_);
    folder.Reset(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder.get() < 0 ? Reason(errno) : std::string();
  }
  bool Done() const { return rest_.empty(); }
  // The next part, taken off the path; last when nothing follows it (yet: a link it turns
  // out to be puts its own parts after it).
  std::string Take(bool& last) {
    std::string part = std::move(rest_.back());
    rest_.pop_back();
    last = rest_.empty();
    return part;
  }
  // Looks part up in folder. A link is judged and followed: its parts come next, folder
  // holds where they start, and met stays empty (followed is then true). Empty, or why the
  // path is not followed.
  std::string Look(Descriptor& folder, const std::string& part, Met& met, bool& followed) {
    followed = false;
    met.node.Reset(::openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (met.node.get() < 0) {
      met.error = errno;
      return std::string();
    }
    if (::fstat(met.node.get(), &met.st) != 0) return Reason(errno);
    if (!S_ISLNK(met.st.st_mode)) return std::string();
    if (++hops_ > kMaxLinkHops) return Reason(ELOOP);
    if (PlantedInSharedFolder(folder.get(), met.st.st_uid)) return kPlantedLink;
    std::string target((met.st.st_size > 0 ? size_t(met.st.st_size) : kUnsizedLinkRoom) + 1, '\0');
    const ssize_t n = ::readlinkat(met.node.get(), "", target.data(), target.size());
    if (n < 0) return Reason(errno);
    if (size_t(n) >= target.size()) return Reason(ENAMETOOLONG);
    target.resize(size_t(n));
    if (target.empty()) return Reason(ENOENT);
    if (target[0] == '/') {
      folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (folder.get() < 0) return Reason(errno);
    }
    const size_t before = rest_.size();
    PushParts(target, rest_);
    // A link to the root folder itself.
    if (rest_.size() == before) rest_.push_back(".");
    met.node.Reset(-1);
    followed = true;
    return std::string();
  }

private:
  std::vector<std::string> rest_;  // the parts still to walk, the next one last
  int hops_ = 0;
};

// Where a path to a file leads: the folder its file is in, held open, and the file's name
// there (a file not there yet is made). Empty, or why the path is not followed.
std::string Walk(const std::string& path, Descriptor& folder, std::string& name) {
  PathFollower walk;
  if (std::string why = walk.Start(path, folder); !why.empty()) return why;
  while (!walk.Done()) {
    bool last = false;
    const std::string part = walk.Take(last);
    if (last && (part == "." || part == "..")) return Reason(EISDIR);
    PathFollower::Met met;
    bool followed = false;
    if (std::string why = walk.Look(folder, part, met, followed); !why.empty()) return why;
    if (followed) continue;
    if (met.node.get() < 0) {
      if (last && met.error == ENOENT) {
        name = part;
        return std::string();
      }
      return Reason(met.error);
    }
    if (last) {
      name = part;
      return std::string();
    }
    if (!S_ISDIR(met.st.st_mode)) return Reason(ENOTDIR);
    folder.Reset(met.node.Release());
  }
  return Reason(EISDIR);
}

// Where a path to a folder leads, walked as Walk walks: the walk ends in that folder, or,
// from the first part that is not there on, lists the folders still to make below the one
// it holds: nothing there is a link, and nothing is made here.
std::string WalkToFolder(const std::string& path, Descriptor& folder, std::vector<std::string>& toMake) {
  PathFollower walk;
  if (std::string why = walk.Start(path, folder); !why.empty()) return why;
  while (!walk.Done()) {
    bool last = false;
    const std::string part = walk.Take(last);
    if (!toMake.empty()) {
      if (part == "..") toMake.pop_back();
      else if (part != ".") toMake.push_back(part);
      continue;
    }
    PathFollower::Met met;
    bool followed = false;
    if (std::string why = walk.Look(folder, part, met, followed); !why.empty()) return why;
    if (followed) continue;
    if (met.node.get() < 0) {
      if (met.error != ENOENT) return Reason(met.error);
      toMake.push_back(part);
      continue;
    }
    if (!S_ISDIR(met.st.st_mode)) return Reason(ENOTDIR);
    folder.Reset(met.node.Release());
  }
  return std::string();
}

// Syncs the names in folder, so that what was renamed or made there is on disk. Some file
// systems cannot sync a folder; what the names lead to is on disk by then.
void SyncFolder(int folder) {
  Descriptor synced(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (synced.get() >= 0) (void)::fsync(synced.get());
}

// The null device: what is written there is discarded, and it stays as it is.
bool IsNullDevice(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3); }

// Why a file of this kind is not replaced: devices, FIFOs and sockets are not files whose
// bytes a save replaces, and taking their name would break what uses them.
std::string NotAFile(const struct stat& st) {
  if (S_ISCHR(st.st_mode)) return "it is a character device, not a file";
  if (S_ISBLK(st.st_mode)) return "it is a block device, not a file";
  if (S_ISFIFO(st.st_mode)) return "it is a FIFO (a named pipe), not a file";
  if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
  return "it is not a file";
}

// While it lives, a file-size limit makes this thread's writes fail with EFBIG instead
// of killing the process: the signal is held back, and what it raised is taken away.
class QuietFileSizeSignal {
public:
  QuietFileSizeSignal() {
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    ::pthread_sigmask(SIG_BLOCK, &signal_, &before_);
  }
  QuietFileSizeSignal(const QuietFileSizeSignal&) = delete;
  QuietFileSizeSignal& operator=(const QuietFileSizeSignal&) = delete;
  ~QuietFileSizeSignal() {
    if (!sigismember(&before_, SIGXFSZ)) {
      sigset_t pending;
      const timespec none{};
      while (::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) && ::sigtimedwait(&signal_, nullptr, &none) > 0) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

private:
  sigset_t signal_;
  sigset_t before_;
};

// The temporary of one replacement, named in its folder: removed unless it was renamed
// into place.
struct Temporary {
  explicit Temporary(int in) : folder(in) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  int folder;
  std::string name;
  Descriptor file;
  // The same open file as `file`: holds the lock after `file` is closed.
  Descriptor lock;
  bool placed = false;
  ~Temporary() {
    if (!placed && !name.empty()) ::unlinkat(folder, name.c_str(), 0);
  }
};

}  // namespace

void Sink::Write(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteFailed{errno};
    }
    // A write that takes nothing would never end: the device has no room.
    if (n == 0) throw WriteFailed{ENOSPC};
    p += n;
    left -= size_t(n);
  }
}

std::string TemporaryPrefix(std::string_view name) {
  std::uint64_t h = kFnvOffsetBasis;
  for (unsigned char c : name) {
    h ^= c;
    h *= kFnvPrime;
  }
  return "." + Hex16(h) + "-";
}

std::string TemporaryName(std::string_view name) { return TemporaryPrefix(name) + Hex16(RandomBits()) + std::string(kTemporarySuffix); }

namespace {

// Writes what produce makes into the null device called name in folder, which discards
// it. Opened without following a link and without waiting, and written only once it is
// known to be the null device still.
std::string DiscardIntoNullDevice(int folder, const std::string& name, const std::function<void(Sink&)>& produce) {
  Descriptor device(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (device.get() < 0) return Reason(errno);
  struct stat st {};
  if (::fstat(device.get(), &st) != 0) return Reason(errno);
  if (!IsNullDevice(st)) return NotAFile(st);
  try {
    Sink sink(device.get());
    produce(sink);
  } catch (const WriteFailed& failed) {
    return Reason(failed.error);
  }
  return std::string();
}

// The mode the new file takes from the old one. Bytes a user chose in another user's file
// do not run with that user's rights: as the system does when another user writes a file,
// set-user-ID goes, and set-group-ID with group execution (without it, the bit marks
// locking, not rights).
mode_t KeptMode(const struct stat& old) {
  mode_t mode = old.st_mode & 07777;
  if (old.st_uid != ::geteuid()) {
    mode &= ~mode_t(S_ISUID);
    if (mode & S_IXGRP) mode &= ~mode_t(S_ISGID);
  }
  return mode;
}

}  // namespace

std::string Replace(const std::string& requested, const std::function<void(Sink&)>& produce) {
  // All that follows is done in the folder the walk holds, whatever its path leads to meanwhile.
  Descriptor folder;
  std::string name;
  if (std::string why = Walk(requested, folder, name); !why.empty()) return why;
  struct stat old {};
  const bool replaces = ::fstatat(folder.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replaces && errno != ENOENT) return Reason(errno);
  if (replaces && S_ISDIR(old.st_mode)) return Reason(EISDIR);
  if (replaces && IsNullDevice(old)) return DiscardIntoNullDevice(folder.get(), name, produce);
  if (replaces && !S_ISREG(old.st_mode)) return NotAFile(old);

  QuietFileSizeSignal quiet;
  Temporary temp(folder.get());
  for (int attempt = 0; attempt < kTemporaryNameAttempts && temp.file.get() < 0; ++attempt) {
    temp.name = TemporaryName(name);
    // Private until it has the old file's owner and mode; a new file takes the usual mode.
    temp.file.Reset(::openat(folder.get(), temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             replaces ? 0600 : 0666));
    if (temp.file.get() < 0 && errno != EEXIST) {
      const int error = errno;
      temp.name.clear();
      return Reason(error);
    }
  }
  if (temp.file.get() < 0) {
    temp.name.clear();
    return Reason(EEXIST);
  }
  // Locked before its first byte, so that a temporary with bytes and no lock is abandoned.
  // Where the file system has no locks, nobody can take one, and nothing is removed.
  while (::flock(temp.file.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  temp.lock.Reset(::fcntl(temp.file.get(), F_DUPFD_CLOEXEC, 0));
  if (temp.lock.get() < 0) return Reason(errno);
  // What killed replacements left, judged by the clock of the folder's own file system.
  struct stat made {};
  if (::fstat(temp.file.get(), &made) != 0) return Reason(errno);
  RemoveAbandoned(folder.get(), name, made.st_mtim);
  if (replaces) {
    // Only the superuser may give a file away; a group of one's own is kept either way.
    if (::fchown(temp.file.get(), old.st_uid, old.st_gid) != 0) (void)!::fchown(temp.file.get(), uid_t(-1), old.st_gid);
    if (::fchmod(temp.file.get(), KeptMode(old)) != 0) return Reason(errno);
  }
  int error = 0;
  try {
    Sink sink(temp.file.get());
    produce(sink);
  } catch (const WriteFailed& failed) {
    error = failed.error;
  }
  if (!error && ::fsync(temp.file.get()) != 0) error = errno;
  if (const int closed = temp.file.Close(); closed && !error) error = closed;
  if (!error && ::renameat(folder.get(), temp.name.c_str(), folder.get(), name.c_str()) != 0) error = errno;
  if (error) return Reason(error);
  temp.placed = true;
  SyncFolder(folder.get());
  return std::string();
}

std::string Replace(const std::string& path, std::string_view bytes) {
  return Replace(path, [&](Sink& sink) { sink.Write(bytes); });
}

namespace {

// Removes the folder called name in parent while it is the one of that device and inode,
// and empty. The system has no call that removes a folder only if it is a given one: what
// is looked at here is what is removed unless another program swaps it in between.
void RemoveMadeFolder(int parent, const std::string& name, dev_t device, ino_t inode) {
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_dev != device || st.st_ino != inode)
    return;
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

NewFolders::~NewFolders() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if (!kept_) RemoveMadeFolder(it->parent, it->name, it->device, it->inode);
    ::close(it->parent);
  }
}

std::string MakeFolders(const std::string& path, NewFolders& made) {
  Descriptor folder;
  std::vector<std::string> toMake;
  if (std::string why = WalkToFolder(path, folder, toMake); !why.empty()) return why;
  for (const std::string& part : toMake) {
    if (::mkdirat(folder.get(), part.c_str(), 0777) == 0) {
      // What it is, taken at once: the name may lead elsewhere by the time it goes.
      struct stat st {};
      if (::fstatat(folder.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Reason(errno);
      Descriptor parent(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
      if (parent.get() < 0) {
        const int error = errno;
        RemoveMadeFolder(folder.get(), part, st.st_dev, st.st_ino);
        return Reason(error);
      }
      made.made_.push_back({parent.Release(), part, st.st_dev, st.st_ino});
    } else if (errno != EEXIST) {
      return Reason(errno);
    }
    // Made here, or by someone else meanwhile: a folder either way, never a link.
    Descriptor next(::openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (next.get() < 0 || ::fstat(next.get(), &st) != 0) return Reason(errno);
    if (!S_ISDIR(st.st_mode)) return Reason(ENOTDIR);
    folder.Reset(next.Release());
  }
  // Each new folder's name synced in the folder that holds it, as a replaced file's is.
  for (const NewFolders::Made& m : made.made_) SyncFolder(m.parent);
  return std::string();
}

std::string MakeFolders(const std::string& path) {
  NewFolders made;
  std::string why = MakeFolders(path, made);
  if (why.empty()) made.Keep();
  return why;
}

}  // namespace filereplace
