// The host calls the plug-in makes beyond the interface every host gives: a console line
// that shows even on a quiet console, and the status the host program ends with. The rest
// of the plug-in reaches them only through here, so that it also runs under a host without
// them: there the line is an ordinary console line and the status is left alone.
#pragma once

#include <cinema/general.h>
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
#endif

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

} // inline namespace

} // namespace cinema
