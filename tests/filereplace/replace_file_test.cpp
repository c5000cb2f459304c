// Replacing a file whole: what it writes, what it keeps, what it removes, and why it fails.
#include "ReplaceFile.h"

#include "child_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// The next close of a temporary open for writing reports an error (as a write-back that
// failed at close would); the file is closed all the same.
namespace closing {
std::atomic<bool> failTemporary{false};
} // namespace closing

extern "C" int close(int fd) {
  if (closing::failTemporary && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    const std::string path = n > 0 ? std::string(target, size_t(n)) : std::string();
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".part") == 0) {
      closing::failTemporary = false;
      (void)::syscall(SYS_close, fd);
      errno = EIO;
      return -1;
    }
  }
  return int(::syscall(SYS_close, fd));
}

// The next lock taken ends the process at once, as a time limit may end a run between
// making its temporary and locking it.
namespace locking {
std::atomic<bool> killAtLock{false};
} // namespace locking

extern "C" int flock(int fd, int operation) {
  if (locking::killAtLock) ::raise(SIGKILL);
  return int(::syscall(SYS_flock, fd, operation));
}

// The next random numbers asked for are these, so that a test knows the name a
// temporary will take.
namespace randomness {
std::atomic<int> forced{0};
std::uint64_t value = 0;
} // namespace randomness

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  if (randomness::forced > 0 && length == sizeof randomness::value) {
    --randomness::forced;
    std::memcpy(buffer, &randomness::value, sizeof randomness::value);
    return ssize_t(length);
  }
  return ssize_t(::syscall(SYS_getrandom, buffer, length, flags));
}

namespace {

namespace fs = std::filesystem;

using bwtest::kNobody;

fs::path Fresh(const std::string& name) {
  const fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / ("replace_file_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

using bwtest::AsNobody;
using bwtest::InChild;

TEST(ReplaceFile, WritesTheWholeFileAndNothingBesideIt) {
  const fs::path dir = Fresh("whole");
  const std::string path = (dir / "hall.bws").string();
  EXPECT_EQ(filereplace::Replace(path, "first"), "");
  EXPECT_EQ(Slurp(path), "first");
  // Written as it is made, in pieces.
  EXPECT_EQ(filereplace::Replace(path, [](filereplace::Sink& sink) {
              for (int i = 0; i < 1000; ++i) sink.Write(std::string(1000, char('a' + i % 26)));
            }),
            "");
  const std::string text = Slurp(path);
  ASSERT_EQ(text.size(), 1000000u);
  EXPECT_EQ(text[999000], 'a' + 999 % 26);
  EXPECT_EQ(Names(dir), std::set<std::string>{"hall.bws"});
}

// Names are bytes: one that is not UTF-8 is written under exactly its bytes, also in a
// folder whose name is not UTF-8, and a file named with the replacement character beside
// it stays as it was.
TEST(ReplaceFile, UsesExactlyTheBytesOfTheName) {
  const fs::path dir = Fresh("bytes");
  const std::string folder = dir.string() + "/\xfe\xff-folder";
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  const std::string replaced = "\xef\xbf\xbd\xef\xbf\xbd.bws";  // U+FFFD twice
  std::ofstream(folder + "/" + replaced) << "another scene";
  const std::string path = folder + "/\xff\xfe.bws";
  ASSERT_EQ(filereplace::Replace(path, "a scene"), "");
  EXPECT_EQ(Slurp(path), "a scene");
  EXPECT_EQ(Slurp(folder + "/" + replaced), "another scene");
  EXPECT_EQ(Names(folder), (std::set<std::string>{"\xff\xfe.bws", replaced}));
}

// The old file's mode, owner and group stay; a new file takes the usual mode less the
// umask. Other hard links keep the old bytes; a symbolic link stays and its file is
// replaced.
TEST(ReplaceFile, KeepsModeOwnerGroupAndLinks) {
  const fs::path dir = Fresh("keeps");
  const std::string path = (dir / "private.bws").string();
  std::ofstream(path) << "old";
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(filereplace::Replace(path, "new"), "");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
  }

  const std::string fresh = (dir / "fresh.bws").string();
  const mode_t before = ::umask(027);
  const std::string why = filereplace::Replace(fresh, "new");
  ::umask(before);
  ASSERT_EQ(why, "");
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  const fs::path linked = dir / "linked.bws";
  fs::create_hard_link(path, linked);
  ASSERT_EQ(filereplace::Replace(path, "newer"), "");
  EXPECT_EQ(Slurp(path), "newer");
  EXPECT_EQ(Slurp(linked), "new") << "another name of the old file keeps its bytes";

  fs::create_symlink("private.bws", dir / "shortcut.bws");
  ASSERT_EQ(filereplace::Replace((dir / "shortcut.bws").string(), "through the link"), "");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "shortcut.bws")));
  EXPECT_EQ(Slurp(path), "through the link");

  // Someone who may not give the file away replaces it all the same, as its new owner.
  if (root) {
    const fs::path shared = Fresh("keeps_shared");
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string theirs = (shared / "theirs.bws").string();
    std::ofstream(theirs) << "old";
    ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
    EXPECT_EQ(InChild(AsNobody, [&] { return filereplace::Replace(theirs, "mine"); }), "");
    EXPECT_EQ(Slurp(theirs), "mine");
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, kNobody);
  }
}

// A replacement that fails says why in the system's words; the old file stays as it was
// and no temporary stays behind.
TEST(ReplaceFile, AReplacementThatFailsSaysWhyAndChangesNothing) {
  const fs::path dir = Fresh("fails");
  fs::create_directories(dir / "folder.bws");
  std::ofstream(dir / "plain.txt") << "a file";
  const fs::path scene = dir / "hall.bws";
  std::ofstream(scene) << "the old scene";
  const std::string big(1 << 20, 's');
  const auto write = [&](const fs::path& path) { return [path, &big] { return filereplace::Replace(path.string(), big); }; };
  const auto none = [] {};
  const struct Case {
    const char* what;
    bool readOnlyFolder;
    std::function<void()> limit;
    std::function<std::string()> replace;
    std::string reason;
  } cases[] = {
      {"no folder", false, none, write(dir / "missing" / "scene.bws"), "No such file or directory"},
      {"a file where a folder should be", false, none, write(dir / "plain.txt" / "scene.bws"), "Not a directory"},
      {"a folder where the file should be", false, none, write(dir / "folder.bws"), "Is a directory"},
      {"a folder that takes no new file", true, AsNobody, write(scene), "Permission denied"},
      // Not killed by the signal: the write fails.
      {"a file-size limit", false,
       [] {
         const rlimit few{4096, 4096};
         ::setrlimit(RLIMIT_FSIZE, &few);
       },
       write(scene), "File too large"},
      {"a close that reports an error", false, [] { closing::failTemporary = true; }, write(scene),
       "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::chmod(dir.c_str(), c.readOnlyFolder ? 0555 : 0755), 0);
    EXPECT_EQ(InChild(c.limit, c.replace), c.reason);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(Slurp(scene), "the old scene");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"folder.bws", "plain.txt", "hall.bws"})) << "a temporary stayed";
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder.bws"));
  EXPECT_EQ(Slurp(dir / "plain.txt"), "a file");

  // What makes the bytes may fail too: the replacement is abandoned and its reason goes on.
  EXPECT_THROW(filereplace::Replace(scene.string(),
                                    [](filereplace::Sink& sink) {
                                      sink.Write("half");
                                      throw std::runtime_error("the scene cannot be written");
                                    }),
               std::runtime_error);
  EXPECT_EQ(Slurp(scene), "the old scene");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"folder.bws", "plain.txt", "hall.bws"}));
}

// A full device is named in the system's words.
TEST(ReplaceFile, AFullDiskIsNamed) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  filereplace::Sink sink(full);
  int error = 0;
  try {
    sink.Write(std::string(10000, 's'));
  } catch (const filereplace::WriteFailed& failed) {
    error = failed.error;
  }
  ::close(full);
  EXPECT_EQ(error, ENOSPC);
}

// Every replacement has a temporary of its own, locked while it lives: another
// replacement of the same file meanwhile (here from inside the first) leaves it alone,
// and both say what they did truly.
TEST(ReplaceFile, EachReplacementHasATemporaryOfItsOwn) {
  const std::string a = filereplace::TemporaryName("hall.bws"), b = filereplace::TemporaryName("hall.bws");
  EXPECT_NE(a, b);
  const std::string prefix = filereplace::TemporaryPrefix("hall.bws");
  EXPECT_EQ(a.rfind(prefix, 0), 0u);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_LE(a.size(), 40u);
  EXPECT_NE(prefix, filereplace::TemporaryPrefix("other.bws"));

  const fs::path dir = Fresh("live");
  const std::string path = (dir / "hall.bws").string();
  std::string inner = "not run";
  std::set<std::string> during;
  bool lockedDuring = false;
  EXPECT_EQ(filereplace::Replace(path,
                                 [&](filereplace::Sink& sink) {
                                   sink.Write("the outer scene");
                                   during = Names(dir);
                                   for (const std::string& name : during) {
                                     const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
                                     lockedDuring = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                                     ::close(fd);
                                   }
                                   inner = filereplace::Replace(path, "the inner scene");
                                   EXPECT_EQ(Slurp(path), "the inner scene");
                                 }),
            "");
  EXPECT_EQ(inner, "");
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during.begin()->rfind(prefix, 0), 0u);
  EXPECT_TRUE(lockedDuring) << "a live temporary is locked";
  EXPECT_EQ(Slurp(path), "the outer scene");
  EXPECT_EQ(Names(dir), std::set<std::string>{"hall.bws"});
}

// What a killed replacement left goes with the next replacement of the same file, and
// only that: a temporary someone holds locked, an empty one (just made, not yet locked),
// one the replacing process may not open, one of another file, links, and names it does
// not make stay.
TEST(ReplaceFile, RemovesOnlyTemporariesProvablyAbandoned) {
  const fs::path dir = Fresh("abandoned");
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const std::string prefix = filereplace::TemporaryPrefix("hall.bws");
  const auto temporary = [&](const char* digits) { return dir / (prefix + digits + ".part"); };
  const fs::path abandoned = temporary("00000000000000a1");
  const fs::path live = temporary("00000000000000b2");
  const fs::path empty = temporary("00000000000000c3");
  const fs::path unreadable = temporary("00000000000000d4");
  const fs::path link = temporary("00000000000000e5");
  const fs::path other = dir / (filereplace::TemporaryPrefix("other.bws") + "00000000000000f6.part");
  const fs::path part = dir / "hall.bws.part";
  const fs::path byProcess = dir / (prefix + "1.part");
  const fs::path victim = dir / "elsewhere.txt";
  for (const fs::path& p : {abandoned, live, unreadable, other, part, byProcess, victim}) std::ofstream(p) << "half a scene";
  std::ofstream(empty).close();
  fs::create_symlink(victim.filename(), link);
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  const std::string path = (dir / "hall.bws").string();
  EXPECT_EQ(InChild(AsNobody, [&] { return filereplace::Replace(path, "a scene"); }), "");
  ::close(held);
  EXPECT_EQ(Slurp(path), "a scene");
  EXPECT_FALSE(fs::exists(fs::symlink_status(abandoned)));
  for (const fs::path& p : {live, empty, unreadable, other, part, byProcess, link, victim})
    EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p.filename();
  EXPECT_EQ(Slurp(live), "half a scene");
  EXPECT_EQ(Slurp(victim), "half a scene");
  fs::remove_all(dir);
}

// The name of the temporary made from these random bits.
std::string TemporaryFrom(const std::string& name, std::uint64_t bits) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
  return filereplace::TemporaryPrefix(name) + digits + ".part";
}

// A temporary is created exclusively: a name someone else took first (here a link to a
// file of theirs, planted where the next temporary will be) is left alone and another
// name is taken.
TEST(ReplaceFile, ATemporaryNeverOpensWhatIsAlreadyThere) {
  const fs::path dir = Fresh("exclusive");
  const fs::path victim = dir / "elsewhere.txt";
  std::ofstream(victim) << "keep";
  randomness::value = 0x1234abcd5678ef90ull;
  const fs::path planted = dir / TemporaryFrom("hall.bws", randomness::value);
  fs::create_symlink(victim, planted);
  randomness::forced = 1;
  const std::string why = filereplace::Replace((dir / "hall.bws").string(), "a scene");
  randomness::forced = 0;
  EXPECT_EQ(why, "");
  EXPECT_EQ(Slurp(dir / "hall.bws"), "a scene");
  EXPECT_EQ(Slurp(victim), "keep");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(planted)));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"hall.bws", "elsewhere.txt", planted.filename().string()}));
}

// A link in a sticky folder anyone may write is followed only where the system follows
// it: when the link is the saver's own or the folder owner's. One planted by another user
// is refused, and the file it leads to keeps its bytes.
TEST(ReplaceFile, ALinkPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making links of other users needs the superuser";
  const fs::path dir = Fresh("planted");
  const fs::path mine = dir / "mine.bws";
  const fs::path shared = dir / "shared";
  const std::string refused = "it is a link another user made in a shared folder, which the system does not follow";
  const struct Case {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    std::string reason;
  } cases[] = {
      {"another user's link in a shared folder", 01777, 0, kNobody, refused},
      {"the saver's own link", 01777, 0, 0, ""},
      {"the folder owner's link", 01777, kNobody, kNobody, ""},
      {"a folder that is not sticky", 0777, 0, kNobody, ""},
      {"a sticky folder only its owner writes", 01755, 0, kNobody, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(shared);
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    std::ofstream(mine) << "my scene";
    const fs::path link = shared / "saved.bws";
    fs::create_symlink(mine, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    EXPECT_EQ(filereplace::Replace(link.string(), "their scene"), c.reason);
    EXPECT_EQ(Slurp(mine), c.reason.empty() ? "their scene" : "my scene");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(Names(shared), std::set<std::string>{"saved.bws"});
  }
  fs::remove_all(dir);
}

// A link another user planted in a shared folder is refused wherever it stands in the
// path: as a folder of it, reached directly, through the saver's own link or after
// "..", nothing is written into the folder it leads to, however the rest of the path
// goes on. Links the system follows are followed as folders too.
TEST(ReplaceFile, ALinkPlantedAsAFolderOfThePathIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making links of other users needs the superuser";
  const fs::path dir = Fresh("planted_folder");
  const fs::path mine = dir / "mine";
  const fs::path out = dir / "out";
  const std::string refused = "it is a link another user made in a shared folder, which the system does not follow";
  const struct Case {
    const char* what;
    mode_t outMode;
    uid_t linkOwner;
    const char* save;  // below out/
    std::string reason;
    const char* written;  // in mine/, when the save goes through
  } cases[] = {
      {"another user's link as the folder of the file", 01777, kNobody, "sub/file.txt", refused, nullptr},
      {"another user's link, a new file", 01777, kNobody, "sub/saved.bws", refused, nullptr},
      {"another user's link deeper in the path", 01777, kNobody, "sub/deeper/file.txt", refused, nullptr},
      {"another user's link, then back up", 01777, kNobody, "sub/deeper/../file.txt", refused, nullptr},
      {"another user's link reached through the saver's own", 01777, kNobody, "own/file.txt", refused, nullptr},
      {"the saver's own link", 01777, 0, "sub/file.txt", "", "file.txt"},
      {"another user's link in a folder that is not sticky", 0777, kNobody, "sub/file.txt", "", "file.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(mine / "deeper");
    std::ofstream(mine / "file.txt") << "my text";
    std::ofstream(mine / "deeper" / "file.txt") << "my deeper text";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(out.c_str(), c.outMode), 0);
    fs::create_symlink(mine, out / "sub");
    ASSERT_EQ(::lchown((out / "sub").c_str(), c.linkOwner, c.linkOwner), 0);
    fs::create_symlink("sub", out / "own");
    const std::set<std::string> before = Names(mine);
    EXPECT_EQ(filereplace::Replace((out / c.save).string(), "their text"), c.reason);
    EXPECT_EQ(Slurp(mine / "deeper" / "file.txt"), "my deeper text");
    if (c.written) {
      EXPECT_EQ(Slurp(mine / c.written), "their text");
    } else {
      EXPECT_EQ(Slurp(mine / "file.txt"), "my text");
      EXPECT_EQ(Names(mine), before) << "nothing is made in the folder the link leads to";
    }
  }
  fs::remove_all(dir);
}

// The folder of the path is judged as what it is when the save reaches it, not before:
// while another user swaps a folder of theirs and a link to a folder of the saver's, each
// save either lands in their folder or is refused, and the saver's file keeps its bytes.
// The saves go on until both a landing and a refusal were met: a run that met only one
// raced nothing.
TEST(ReplaceFile, AFolderSwappedForAPlantedLinkDuringSavesIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users need the superuser";
  const fs::path dir = Fresh("planted_swap");
  const fs::path mine = dir / "mine";
  const fs::path out = dir / "out";
  fs::create_directories(mine);
  std::ofstream(mine / "file.txt") << "my text";
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(out.c_str(), 01777), 0);
  const fs::path sub = out / "sub", other = out / "other";
  ASSERT_EQ(::mkdir(sub.c_str(), 0777), 0);
  ASSERT_EQ(::chown(sub.c_str(), kNobody, kNobody), 0);
  fs::create_symlink(mine, other);
  ASSERT_EQ(::lchown(other.c_str(), kNobody, kNobody), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    AsNobody();
    (void)!::write(ready[1], "x", 1);
    for (;;)
      if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) ::_exit(4);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  const std::string refused = "it is a link another user made in a shared folder, which the system does not follow";
  // Enough that a save judging one folder and writing into another is met; at most so many
  // that a swapper never scheduled cannot hold the test up.
  constexpr int kSaves = 600, kMostSaves = 3000;
  int saves = 0, landed = 0, refusals = 0;
  std::vector<std::string> others;
  for (; saves < kMostSaves && (saves < kSaves || landed == 0 || refusals == 0); ++saves) {
    const std::string why = filereplace::Replace((sub / "file.txt").string(), "their text");
    if (why.empty()) ++landed;
    else if (why == refused) ++refusals;
    else others.push_back(why);
  }
  ::kill(swapper, SIGKILL);
  int status = 0;
  ::waitpid(swapper, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the swapper stopped swapping by itself";
  EXPECT_EQ(Slurp(mine / "file.txt"), "my text");
  EXPECT_EQ(Names(mine), std::set<std::string>{"file.txt"});
  EXPECT_GT(landed, 0) << "no save met their folder";
  EXPECT_GT(refusals, 0) << "no save met the link";
  EXPECT_EQ(landed + refusals + int(others.size()), saves);
  // Between the two names a part may be missing for a moment, never anything else.
  for (const std::string& why : others) EXPECT_EQ(why, "No such file or directory");
  fs::remove_all(dir);
}

// The folders on the way to a file are made by the walk that reaches the file: a link
// another user planted in a shared folder is refused before anything is made, wherever it
// stands, and a path refused or failing part way leaves nothing made, neither where the
// link leads nor beside it.
TEST(ReplaceFile, FoldersAreMadeByTheSameWalkAsTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "making links of other users needs the superuser";
  const fs::path dir = Fresh("planted_folders");
  const fs::path mine = dir / "mine";
  const fs::path out = dir / "out";
  const std::string refused = "it is a link another user made in a shared folder, which the system does not follow";
  const std::string tooLong(300, 'x');
  const struct Case {
    const char* what;
    mode_t outMode;
    uid_t linkOwner;
    std::string make;  // below out/
    std::string reason;
    const char* made;  // in mine/, when the folders are made
  } cases[] = {
      {"another user's link, new folders below it", 01777, kNobody, "sub/new1/new2", refused, nullptr},
      {"another user's link as the folder itself", 01777, kNobody, "sub", refused, nullptr},
      {"another user's link, then back up", 01777, kNobody, "sub/new1/../new2", refused, nullptr},
      {"a new folder, then back up to another user's link", 01777, kNobody, "new1/../sub/new2", refused, nullptr},
      {"another user's link reached through the saver's own", 01777, kNobody, "own/new1", refused, nullptr},
      {"a file in the way", 01777, kNobody, "file.txt/new1", "Not a directory", nullptr},
      {"a name too long after a new folder", 01777, kNobody, "new1/" + tooLong, "File name too long", nullptr},
      {"the saver's own link", 01777, 0, "sub/new1/new2", "", "new1/new2"},
      {"another user's link in a folder that is not sticky", 0777, kNobody, "sub/new1/../new2", "", "new2"},
      {"folders that are there", 01777, 0, "sub/deeper", "", "deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(mine / "deeper");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(out.c_str(), c.outMode), 0);
    std::ofstream(out / "file.txt") << "a file";
    fs::create_symlink(mine, out / "sub");
    ASSERT_EQ(::lchown((out / "sub").c_str(), c.linkOwner, c.linkOwner), 0);
    fs::create_symlink("sub", out / "own");
    const std::set<std::string> mineBefore = Names(mine), outBefore = Names(out);
    EXPECT_EQ(filereplace::MakeFolders((out / c.make).string()), c.reason);
    if (c.made) {
      EXPECT_TRUE(fs::is_directory(mine / c.made));
    } else {
      EXPECT_EQ(Names(mine), mineBefore) << "nothing is made where the link leads";
      EXPECT_EQ(Names(out), outBefore) << "nothing is made on the way";
    }
  }
  fs::remove_all(dir);
}

// Folders made for a file are the caller's to keep: those it does not keep go again, each
// while it is empty, and a folder that was there stays.
TEST(ReplaceFile, FoldersMadeForASaveThatDidNotHappenGoAgain) {
  const fs::path dir = Fresh("new_folders");
  {
    filereplace::NewFolders made;
    EXPECT_EQ(filereplace::MakeFolders((dir / "a" / "b" / "c").string(), made), "");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  }
  EXPECT_EQ(Names(dir), std::set<std::string>{}) << "nothing kept, nothing stays";
  {
    filereplace::NewFolders made;
    EXPECT_EQ(filereplace::MakeFolders((dir / "a" / "b" / "c").string(), made), "");
    std::ofstream(dir / "a" / "b" / "file.txt") << "written meanwhile";
  }
  EXPECT_EQ(Names(dir / "a" / "b"), std::set<std::string>{"file.txt"}) << "a folder that holds a file stays";
  {
    filereplace::NewFolders made;
    EXPECT_EQ(filereplace::MakeFolders((dir / "a" / "b" / "d").string(), made), "");
    made.Keep();
  }
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "d"));
  {
    filereplace::NewFolders made;
    EXPECT_EQ(filereplace::MakeFolders((dir / "a").string(), made), "");
  }
  EXPECT_TRUE(fs::is_directory(dir / "a")) << "a folder that was there is not the caller's";
  fs::remove_all(dir / "a");
  // What another program does while the save is stopped after making its folders.
  const struct Meanwhile {
    const char* name;
    std::function<void()> act;
    std::set<std::string> left;  // below dir afterwards, every folder and file
  } meanwhile[] = {
      // Its first folder renamed away and an empty one made at the name: that one is not
      // the save's and stays; the save's own, found through the folders that hold them, go
      // while they are empty.
      {"replaced",
       [&] {
         fs::rename(dir / "a", dir / "moved");
         fs::create_directory(dir / "a");
       },
       {"a", "moved"}},
      // A second save into the folder the first made: what it wrote stays, and so does the
      // way to it.
      {"entered",
       [&] {
         filereplace::NewFolders second;
         EXPECT_EQ(filereplace::MakeFolders((dir / "a" / "b" / "c").string(), second), "");
         EXPECT_EQ(filereplace::Replace((dir / "a" / "b" / "c" / "scene.bws").string(), "second"), "");
         second.Keep();
       },
       {"a", "a/b", "a/b/c", "a/b/c/scene.bws"}},
      // The last folder renamed away and an empty one made at its name: both stay, and so
      // does the way to them.
      {"replaced_below",
       [&] {
         fs::rename(dir / "a" / "b" / "c", dir / "a" / "b" / "moved");
         fs::create_directory(dir / "a" / "b" / "c");
       },
       {"a", "a/b", "a/b/c", "a/b/moved"}},
  };
  for (const Meanwhile& m : meanwhile) {
    SCOPED_TRACE(m.name);
    {
      filereplace::NewFolders made;
      EXPECT_EQ(filereplace::MakeFolders((dir / "a" / "b" / "c").string(), made), "");
      m.act();
    }
    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir)) left.insert(fs::relative(e.path(), dir).generic_string());
    EXPECT_EQ(left, m.left);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  }
  EXPECT_EQ(filereplace::MakeFolders("/"), "");
  EXPECT_EQ(filereplace::MakeFolders(""), "No such file or directory");
  fs::remove_all(dir);
}

// Only a file is replaced. Bytes written to the null device are discarded, and it stays;
// any other device, a FIFO or a socket is refused with the reason and stays as it was,
// and a FIFO nobody reads never holds the save up.
TEST(ReplaceFile, ANodeThatIsNotAFileIsNeverReplaced) {
  const fs::path dir = Fresh("nodes");
  const bool root = ::geteuid() == 0;
  const fs::path null = dir / "null", zero = dir / "zero";
  if (root) {
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
  } else {
    fs::create_symlink("/dev/null", null);
    fs::create_symlink("/dev/zero", zero);
  }
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
  {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
  }
  for (const char* name : {"null", "zero", "fifo"}) fs::create_symlink(name, dir / (std::string("link-to-") + name));
  const std::set<std::string> before = Names(dir);
  const struct Case {
    const char* name;
    std::string reason;
  } cases[] = {
      {"null", ""},
      {"link-to-null", ""},
      {"/dev/null", ""},
      {"zero", "it is a character device, not a file"},
      {"link-to-zero", "it is a character device, not a file"},
      {"fifo", "it is a FIFO (a named pipe), not a file"},
      {"link-to-fifo", "it is a FIFO (a named pipe), not a file"},
      {"socket", "it is a socket, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name[0] == '/' ? std::string(c.name) : (dir / c.name).string();
    // A save that waits is ended by the alarm, and says so.
    EXPECT_EQ(InChild([] { ::alarm(10); }, [&] { return filereplace::Replace(path, std::string(100000, 's')); }),
              c.reason);
    EXPECT_EQ(Names(dir), before) << "nothing is added or taken away";
  }
  struct stat st {};
  ASSERT_EQ(::lstat(null.c_str(), &st), 0);
  if (root) {
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
  }
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat((dir / "socket").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  fs::remove_all(dir);
}

// Bytes another user chose do not run with the old owner's rights: set-user-ID goes when
// the saver does not own the old file, and set-group-ID with it where the group may run
// the file (without that, the bit marks locking and stays). The owner's own save keeps both.
TEST(ReplaceFile, ASaveByAnotherUserClearsSetIdBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of two users need the superuser";
  const fs::path dir = Fresh("setid");
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const std::string path = (dir / "tool").string();
  const auto asRoot = [] {};
  const struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    std::function<void()> saver;
    mode_t kept;
    uid_t newOwner;
  } cases[] = {
      {"another user's file, saved by the superuser", kNobody, 06755, asRoot, 0755, kNobody},
      {"the saver's own file", 0, 06755, asRoot, 06755, 0},
      {"set-group-ID without group execution", kNobody, 02745, asRoot, 02745, kNobody},
      {"the superuser's file, saved by another user", 0, 06755, AsNobody, 0755, kNobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    std::ofstream(path) << "old";
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(InChild(c.saver, [&] { return filereplace::Replace(path, "new"); }), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(Slurp(path), "new");
    EXPECT_EQ(st.st_mode & 07777, c.kept);
    EXPECT_EQ(st.st_uid, c.newOwner);
  }
  fs::remove_all(dir);
}

// A run ended between making its temporary and locking it leaves an empty temporary
// nobody holds. The next save leaves it while it may still be a live save's, about to
// lock; once it is older than that moment can last, or its time stands ahead of the
// folder's clock, the next save removes it. One that is held stays whatever its time.
TEST(ReplaceFile, AnEmptyTemporaryOfAKilledSaveGoesOnceItIsOld) {
  const fs::path dir = Fresh("killed");
  const std::string path = (dir / "hall.bws").string();
  EXPECT_EQ(InChild([] { locking::killAtLock = true; }, [&] { return filereplace::Replace(path, "a scene"); }),
            "the child died of signal 9");
  std::set<std::string> left = Names(dir);
  ASSERT_EQ(left.size(), 1u) << "the killed save left its temporary";
  const fs::path killed = dir / *left.begin();
  EXPECT_EQ(fs::file_size(killed), 0u);

  ASSERT_EQ(filereplace::Replace(path, "first"), "");
  EXPECT_TRUE(fs::exists(killed)) << "a temporary just made may be a live save's";

  // Two minutes old: a save would have locked it long ago. A year ahead of the folder's
  // clock: no live save's either.
  const auto age = [](const fs::path& p, time_t seconds) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
  };
  const time_t year = 365 * 24 * 3600;
  const fs::path held = dir / TemporaryFrom("hall.bws", 0xb2);
  const fs::path heldAhead = dir / TemporaryFrom("hall.bws", 0xb3);
  const fs::path ahead = dir / TemporaryFrom("hall.bws", 0xa4);
  for (const fs::path& p : {held, heldAhead, ahead}) std::ofstream(p).close();
  ASSERT_TRUE(age(killed, 120));
  ASSERT_TRUE(age(held, 120));
  ASSERT_TRUE(age(heldAhead, -year));
  ASSERT_TRUE(age(ahead, -year));
  std::vector<int> holders;
  for (const fs::path& p : {held, heldAhead}) {
    holders.push_back(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(holders.back(), 0);
    ASSERT_EQ(::flock(holders.back(), LOCK_EX), 0);
  }
  EXPECT_EQ(InChild([] {}, [&] { return filereplace::Replace(path, "second"); }), "");
  for (int holder : holders) ::close(holder);
  EXPECT_EQ(Slurp(path), "second");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"hall.bws", held.filename().string(), heldAhead.filename().string()}));
  fs::remove_all(dir);
}

} // namespace
