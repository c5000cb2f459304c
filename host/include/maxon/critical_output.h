// Console lines that say why something failed. They are kept like every other line and are
// also written to stderr when the console echoes nothing else, so that a quiet run that
// fails still says why.
#pragma once

#include <maxon/output.h>

namespace maxon {

namespace detail {
BWHOST_API void WriteCriticalLine(const std::string& format, const std::vector<std::string>& args);
} // namespace detail

template <typename... Args>
void CriticalOutput(const String& format, const Args&... args) {
  detail::WriteCriticalLine(format.GetUtf8(), {detail::OutputText(args)...});
}

} // namespace maxon
