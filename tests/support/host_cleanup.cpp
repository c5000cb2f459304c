// Linked into every test program of the plug-in's folders: after each test the host is
// left as a fresh process would find it, so a whole test program run as one process gives
// each test the host it would have alone. Fixtures need not remember to do it.
#include "host_testing.h"

#include <gtest/gtest.h>

namespace {

class HostCleanup : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    // Queued jobs hold tokens and links, never bare pointers into a test, so they may run
    // after its fixture is gone. Freeing a document can queue an evaluation, and that
    // makes a new active document: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
      const int ran = hosttest::PumpMainThread();
      const bool hadDocuments = cinema::GetFirstDocument() != nullptr;
      hosttest::FreeAllDocuments();
      if (ran == 0 && !hadDocuments) break;
    }
  }
};

[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new HostCleanup);
  return true;
}();

} // namespace
