/*
 * Turns values into UTF-8 text, fills them into '@' formats and keeps the finished lines in one
 * in-memory console, which can echo them to stderr. Both writers end in Write, which holds the
 * console's lock while it stores and echoes. The failure functions use the same path but must not
 * throw, so they fall back to plain stderr output. The out-of-memory flag is atomic and outside
 * that lock, so setting it needs neither a lock nor memory.
 */
#include <maxon/critical_output.h>
#include <maxon/output.h>
#include <maxon/url.h>

#include "detail/system_records.h"
#include "system_state.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>

namespace maxon::detail {

namespace {
struct Console {
  std::mutex lock;  // guards lines and echo
  std::vector<hostdetail::ConsoleLine> lines;
  bool echo = true;
};
Console& TheConsole() {
  static Console console;
  return console;
}
} // namespace

std::string OutputText(const String& v) { return v.GetUtf8(); }
std::string OutputText(const char* v) { return v ? String(v).GetUtf8() : std::string(); }
// Goes through String, so bytes that are not valid UTF-8 come out as U+FFFD.
std::string OutputText(const std::string& v) { return String(v).GetUtf8(); }
std::string OutputText(const Url& v) { return v.ToString().GetUtf8(); }
std::string OutputText(Bool v) { return v ? "true" : "false"; }
std::string OutputText(Int64 v) { return String::IntToString(v).GetUtf8(); }
std::string OutputText(UInt64 v) { return String::UIntToString(v).GetUtf8(); }
std::string OutputText(Float v) { return String::FloatToString(v).GetUtf8(); }
std::string OutputText(const Vec3& v) {
  return "(" + OutputText(v.x) + "," + OutputText(v.y) + "," + OutputText(v.z) + ")";
}

namespace {

// Each '@' takes the next argument: "@ of @" with only "3" gives "3 of @". Surplus arguments are
// dropped, and an '@' inside an argument is not filled again.
void Write(OUTPUT kind, bool critical, const std::string& format, const std::vector<std::string>& args) {
  std::string line;
  line.reserve(format.size() + 32);
  size_t next = 0;
  for (char c : format) {
    if (c == '@' && next < args.size())
      line += args[next++];
    else
      line += c;
  }
  Console& console = TheConsole();
  std::lock_guard guard(console.lock);
  // Stored before it is printed: if memory runs out here nothing has reached stderr yet, so
  // SayFailure's fallback does not print the line twice.
  console.lines.push_back({kind, line});
  if (console.echo || critical) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

} // namespace

void WriteLine(OUTPUT kind, const std::string& format, const std::vector<std::string>& args) {
  Write(kind, false, format, args);
}

void WriteCriticalLine(const std::string& format, const std::vector<std::string>& args) {
  Write(OUTPUT::APPLICATION, true, format, args);
}

} // namespace maxon::detail

namespace hostconsole {

using hostdetail::ConsoleLine;

namespace {
std::atomic<bool> g_outOfMemory{false};
} // namespace

void SayFailure(const char* what, const char* why) noexcept {
  try {
    maxon::detail::WriteCriticalLine(std::string(what) + ": " + why, {});
    return;
  } catch (...) {
  }
  // Memory ran out: the line goes out from the texts as they stand (stderr is unbuffered).
  std::fputs(what, stderr);
  std::fputs(": ", stderr);
  std::fputs(why, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Rethrows the exception being handled to sort it by type; with none in flight, throw would end
// the process.
void SayCaughtFailure(const char* what) noexcept {
  const char* why = "an unknown error";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler has to come first.
    why = "out of memory";
    g_outOfMemory = true;
  } catch (const std::exception& e) {
    // The exception lives on in the caller's handler, and its text with it.
    why = e.what();
  } catch (...) {
  }
  SayFailure(what, why);
}

void NoteOutOfMemory() noexcept { g_outOfMemory = true; }
bool RanOutOfMemory() { return g_outOfMemory.load(); }
void ForgetOutOfMemory() { g_outOfMemory = false; }

// Answers a copy, so callers can walk the lines while other threads write.
std::vector<ConsoleLine> ConsoleLines() {
  auto& c = maxon::detail::TheConsole();
  std::lock_guard guard(c.lock);
  return c.lines;
}

std::vector<std::string> ConsoleTexts() {
  std::vector<std::string> out;
  for (auto& l : ConsoleLines()) out.push_back(l.text);
  return out;
}

void ClearConsole() {
  auto& c = maxon::detail::TheConsole();
  std::lock_guard guard(c.lock);
  c.lines.clear();
}

void EchoConsole(bool on) {
  auto& c = maxon::detail::TheConsole();
  std::lock_guard guard(c.lock);
  c.echo = on;
}

} // namespace hostconsole
