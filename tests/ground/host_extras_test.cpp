// The host calls beyond the interface every host gives, as the plug-in makes them: with
// this host's, and (the same test built with BW_HOST_EXTRAS=0) as under a host without them.
#include "ground/host_extras.h"

#include "host_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr bool kExtras = BW_HOST_EXTRAS;
// Built as for a host without the extras, the seam sees no SetExitCode at all.
static_assert(kExtras || !cinema::host_extras_detail::HostSetsExitCode<cinema::Int32>);

TEST(HostExtras, AFailureIsSaidAndTheStatusSetWhereTheHostCan) {
  hosttest::ClearConsole();
  hosttest::ResetExitCode();
  hosttest::EchoConsole(false);
  testing::internal::CaptureStderr();
  cinema::BwCriticalOutput("Run failed: @ of @", cinema::String("3"), 7);
  cinema::BwSetExitCode(3);
  const std::string echoed = testing::internal::GetCapturedStderr();
  hosttest::EchoConsole(true);
  EXPECT_EQ(hosttest::ConsoleTexts(), std::vector<std::string>{"Run failed: 3 of 7"});
  // A quiet console still shows the host's line that says why; an ordinary line it keeps.
  EXPECT_EQ(echoed, kExtras ? "Run failed: 3 of 7\n" : "");
  EXPECT_EQ(hosttest::ExitCode(), kExtras ? 3 : 0);
  hosttest::ResetExitCode();
  hosttest::ClearConsole();
}

} // namespace
