// The host calls the plug-in makes beyond the interface every host gives: a console line
// that shows even on a quiet console, the status the host program ends with, and what a
// document's load left out of it. The rest
// of the plug-in reaches them only through here, so that it also runs under a host without
// them: there the line is an ordinary console line and the status is left alone.
#pragma once

#include <cinema/general.h>
#include <cinema/scene.h>
#include <maxon/output.h>

// 1 where the host has the calls (found by its header), 0 to build as for a host without.
#ifndef BW_HOST_EXTRAS
#if __has_include(<maxon/critical_output.h>)
#define BW_HOST_EXTRAS 1
#else
#define BW_HOST_EXTRAS 0
#endif
#endif

#if BW_HOST_EXTRAS
#include <maxon/critical_output.h>
#if __has_include(<cinema/exit_code.h>)
#include <cinema/exit_code.h>
#endif
#if __has_include(<cinema/left_out.h>)
#include <cinema/left_out.h>
#endif
#endif

#include <string>
#include <vector>

namespace cinema {

// Units built either way may share a program (the tests): each way has its own names.
#if BW_HOST_EXTRAS
inline namespace host_extras_on {
#else
inline namespace host_extras_off {
#endif

namespace host_extras_detail {
// Whether the host declares SetExitCode: the call is looked up only when used, so a host
// that lacks it still builds this.
template <typename Code>
concept HostSetsExitCode = requires(Code code) { SetExitCode(code); };

template <typename Code>
void SetExitCodeIfHosted(Code code) {
  if constexpr (BW_HOST_EXTRAS && HostSetsExitCode<Code>) SetExitCode(code);
}

template <typename Doc>
concept HostTellsLeftOut = requires(const Doc* doc) { GetDocumentLeftOut(doc); };

template <typename Doc>
std::vector<std::string> LeftOutIfHosted(const Doc* doc) {
  std::vector<std::string> out;
  if constexpr (BW_HOST_EXTRAS && HostTellsLeftOut<Doc>) {
    const auto left = GetDocumentLeftOut(doc);
    out.assign(left.named.begin(), left.named.end());
    if (left.more > 0) out.push_back(std::to_string(left.more) + " more");
  }
  return out;
}
} // namespace host_extras_detail

// Says why something failed, "@" filled by the arguments as in ApplicationOutput.
template <typename... Args>
void BwCriticalOutput(const maxon::String& format, const Args&... args) {
#if BW_HOST_EXTRAS
  maxon::CriticalOutput(format, args...);
#else
  maxon::ApplicationOutput(format, args...);
#endif
}

// The status the host program is to end with (a failed run started from its command line).
inline void BwSetExitCode(Int32 code) { host_extras_detail::SetExitCodeIfHosted(code); }

// What the load of doc left out of it, as the host named each ("object "Mesh" (type 5100):
// point 3 is not finite"), the last entry counting those it did not name ("3 more"). None
// under a host that does not say.
inline std::vector<std::string> BwLeftOutAtLoad(const BaseDocument* doc) {
  return host_extras_detail::LeftOutIfHosted(doc);
}

} // inline namespace

} // namespace cinema
