// Running a piece of a test in a child process: one that may first take away what it may
// do (a user, a limit), or that is meant to die, without touching the test's own process.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace bwtest {

// The user a child becomes when the superuser's rights would hide what a user meets.
constexpr uid_t kNobody = 65534;

// Runs what in a child, after limit; what it answers comes back, or how the child died.
inline std::string InChild(const std::function<void()>& limit, const std::function<std::string()>& what) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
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
  if (WIFSIGNALED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child ended with status " + std::to_string(WEXITSTATUS(status));
  return text;
}

// Permissions do not stop the superuser: a child that must meet them runs as nobody.
inline void AsNobody() {
  if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
}

}  // namespace bwtest
