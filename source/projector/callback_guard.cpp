#include "projector/callback_guard.h"

#include <maxon/output.h>

#include <mutex>
#include <set>
#include <string>

namespace cinema {

void ReportCallbackFailure(const char* callback, const BaseList2D* node, const char* what) {
  try {
    const std::string name = node ? node->GetName().GetUtf8() : std::string();
    std::string key = std::string(callback) + '\n' + name + '\n' + what;
    // Evaluations repeat many times a second: each failure is told once. The set stays
    // small; past its bound, new failures are still told.
    static std::mutex lock;
    static std::set<std::string> told;
    {
      std::lock_guard guard(lock);
      if (told.count(key)) return;
      if (told.size() < 1000) told.insert(std::move(key));
    }
    maxon::ApplicationOutput("[Projector] @ of \"@\" failed: @", String(callback), String(name.c_str()), String(what));
  } catch (...) {
    // Reporting must not throw either.
  }
}

} // namespace cinema
