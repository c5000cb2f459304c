// The plug-in's callbacks from the host's evaluation and drawing run through this, so that
// no exception crosses into the host: there it would stop the evaluation of the whole
// document, every other projector with it. The failure is written to the console once per
// object, callback and error, and the callback answers `failed`.
#pragma once

#include <cinema/cinema.h>

#include <exception>
#include <utility>

namespace cinema {

void ReportCallbackFailure(const char* callback, const BaseList2D* node, const char* what);

template <typename R, typename F>
R GuardCallback(const char* callback, const BaseList2D* node, R failed, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& e) {
    ReportCallbackFailure(callback, node, e.what());
  } catch (...) {
    ReportCallbackFailure(callback, node, "unknown error");
  }
  return failed;
}

} // namespace cinema
