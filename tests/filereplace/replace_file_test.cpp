// Replacing a file whole: what it writes, what it keeps, what it removes, and why it fails.
#include "filereplace/ReplaceFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// The next close of a temporary reports an error (as a write-back that failed at close
// would); the file is closed all the same.
namespace closing {
std::atomic<bool> failTemporary{false};
} // namespace closing

extern "C" int close(int fd) {
  if (closing::failTemporary) {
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

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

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

// Runs what in a child, which may first take away what it may do; its answer comes back.
std::string InChild(const std::function<void()>& limit, const std::function<std::string()>& what) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    limit();
    const std::string text = what();
    (void)!::write(pipe[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status));
  return text;
}

// Permissions do not stop the superuser: a child that must be stopped by them runs as nobody.
void AsNobody() {
  if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
}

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

} // namespace
