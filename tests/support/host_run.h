// Runs the host program as a child process and collects what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bwtest {

struct HostRun {
  int status = -1;
  std::string out;  // stdout
  std::string err;  // stderr (the console)
};

// `program` and `args` form the command line; `scratch` names the output files,
// which are made unique per process and call and removed afterwards.
inline HostRun RunHostProgram(const std::string& program, const std::string& args, const std::string& scratch) {
  static std::atomic<int> serial{0};  // callers may run the program from several threads
  const std::string base = scratch + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
  const std::string cmd = "\"" + program + "\" " + args + " >\"" + base + ".out\" 2>\"" + base + ".err\"";
  HostRun r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  r.out = slurp(base + ".out");
  r.err = slurp(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

}  // namespace bwtest
