// The host calls beyond the interface every host gives, as the plug-in makes them: with
// this host's, and (the same test built with BW_HOST_EXTRAS=0) as under a host without them.
#include "ground/host_extras.h"

#include <cinema/documentio.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// What a document's load left out is told where the host says it, as its console named
// each; a host without the call tells nothing, and neither does a document not loaded.
TEST(HostExtras, WhatALoadLeftOutIsToldWhereTheHostSaysIt) {
  static_assert(kExtras || !cinema::host_extras_detail::HostTellsLeftOut<cinema::BaseDocument>);
  const std::string path = std::string(BW_TEST_OUTPUT_DIR) + "/host_extras_left_out.bws";
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  std::ofstream(path) << R"({"format": "beamwright-scene", "version": 1,
 "document": {"type": 5996, "name": "", "marker": "0000000000000000000000000000e001", "bits": 0, "data": []},
 "objects": [{"type": 1999998, "name": "Gone", "marker": "0000000000000000000000000000e002", "bits": 0, "data": [],
   "matrix": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], "editorMode": 0, "renderMode": 0}]})";
  cinema::BaseDocument* doc =
      cinema::LoadDocument(cinema::Filename(cinema::String(path)), cinema::SCENEFILTER::OBJECTS, nullptr, nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(cinema::BwLeftOutAtLoad(doc),
            kExtras ? std::vector<std::string>{"object \"Gone\" (type 1999998): unknown object type 1999998"}
                    : std::vector<std::string>{});
  cinema::BaseDocument::Free(doc);
  cinema::BaseDocument* made = cinema::BaseDocument::Alloc();
  EXPECT_EQ(cinema::BwLeftOutAtLoad(made), std::vector<std::string>{});
  cinema::BaseDocument::Free(made);
  hosttest::ClearConsole();
}

} // namespace
