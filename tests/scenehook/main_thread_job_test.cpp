// The scene hook's main-thread job: one waits at a time, it works only for the document
// still shown, and it does nothing once its owner is gone.
#include "plugin_fixture.h"

#include "scenehook/main_thread_job.h"

#include <memory>
#include <vector>

namespace {

using namespace cinema;

class MainThreadJobTest : public ::testing::Test {
protected:
  // Both documents exist before a test starts, and doc is the one shown. The pump after the switch
  // runs whatever the host already holds, so that earlier work doesn't fall into a test.
  void SetUp() override {
    hosttest::ClaimMainThread();
    doc.reset(BaseDocument::Alloc());
    other.reset(BaseDocument::Alloc());
    SetActiveDocument(doc.get());
    hosttest::PumpMainThread();
  }
  void TearDown() override {
    // A job left waiting by a test has a callback that captures the fixture, so it is flushed here
    // while worked still exists. With no document shown, it has no match to work for.
    SetActiveDocument(nullptr);
    hosttest::PumpMainThread();
  }
  // Posts a job that records the document it worked for.
  void Post(MainThreadJob& job, BaseDocument* d) {
    job.Post(d, [this](BaseDocument* shown) { worked.push_back(shown); });
  }
  bwtest::DocPtr doc, other;
  std::vector<BaseDocument*> worked;
};

TEST_F(MainThreadJobTest, OneJobWaitsAtATimeAndWorksForTheShownDocument) {
  MainThreadJob job;
  const int before = hosttest::PendingJobs();
  Post(job, doc.get());
  Post(job, doc.get());
  // A second queue entry would make this before + 2, and worked would then hold two documents
  // after one pump.
  EXPECT_EQ(hosttest::PendingJobs(), before + 1) << "the second post finds the first waiting";
  hosttest::PumpMainThread();
  ASSERT_EQ(worked.size(), 1u);
  EXPECT_EQ(worked[0], doc.get());
  // Once it ran, the next post queues again.
  const int rested = hosttest::PendingJobs();
  Post(job, doc.get());
  EXPECT_EQ(hosttest::PendingJobs(), rested + 1);
  hosttest::PumpMainThread();
  EXPECT_EQ(worked.size(), 2u);
}

TEST_F(MainThreadJobTest, AJobForADocumentNoLongerShownDoesNothingAndTheNextPostQueuesAgain) {
  MainThreadJob job;
  Post(job, doc.get());
  // The switch falls between post and pump, so the comparison with the shown document has to
  // happen when the job runs. At post time doc was still shown.
  SetActiveDocument(other.get());
  hosttest::PumpMainThread();
  EXPECT_TRUE(worked.empty());
  SetActiveDocument(doc.get());
  const int before = hosttest::PendingJobs();
  // A job that skips its work must still clear the waiting state. Otherwise this post would be
  // taken for a duplicate and the count would stay at before.
  Post(job, doc.get());
  EXPECT_EQ(hosttest::PendingJobs(), before + 1);
  hosttest::PumpMainThread();
  EXPECT_EQ(worked.size(), 1u);
}

TEST_F(MainThreadJobTest, AJobWhoseOwnerIsGoneDoesNothing) {
  auto job = std::make_unique<MainThreadJob>();
  Post(*job, doc.get());
  job.reset();
  // Destroying the owner doesn't withdraw the queued job, so the pump below really runs it, and
  // the job itself has to notice that its owner is gone.
  EXPECT_GT(hosttest::PendingJobs(), 0);
  hosttest::PumpMainThread();
  EXPECT_TRUE(worked.empty());
}

TEST_F(MainThreadJobTest, APostTheHostRefusesLeavesNothingWaiting) {
  MainThreadJob job;
  const int before = hosttest::PendingJobs();
  hosttest::FailNextJobPosts(1);
  Post(job, doc.get());
  EXPECT_EQ(hosttest::PendingJobs(), before);
  // The refused post must not count as waiting, or this one would be dropped and nothing would
  // ever run for the document.
  Post(job, doc.get());
  EXPECT_EQ(hosttest::PendingJobs(), before + 1);
  hosttest::PumpMainThread();
  EXPECT_EQ(worked.size(), 1u);
}

} // namespace
