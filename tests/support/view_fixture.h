// A document whose active view the test draws and scripts input into, and the custom
// projector that the view tests start from.
#pragma once

#include "optics_fixture.h"

#include "host_testing_view.h"

#include <cinema/basedraw.h>

#include <filesystem>
#include <string>
#include <vector>

namespace viewtest {

using namespace opticstest;

inline std::string OutputPath(const std::string& name) {
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  return std::string(BW_TEST_OUTPUT_DIR) + "/" + name;
}

inline bool Near(const Vector& a, const Vector& b, double tol = 1e-6) { return (a - b).GetLength() <= tol; }

class ViewTest : public OpticsTest {
protected:
  explicit ViewTest(Int32 width = 640, Int32 height = 360) : width_(width), height_(height) {}

  void SetUp() override {
    OpticsTest::SetUp();
    SetActiveDocument(doc.get());
    bd = doc->GetActiveBaseDraw();
    ASSERT_TRUE(bd);
    hosttest::SetViewSize(bd, width_, height_);
    hosttest::ScriptInput({});
  }
  void TearDown() override {
    hosttest::ScriptInput({});
    SetActiveDocument(nullptr);
    OpticsTest::TearDown();
    hosttest::PumpMainThread();
  }

  // A selected custom projector at the origin throwing 300 cm wide at ratio 2 (600 cm)
  // along +Z; its build places the target at (0, 0, 600). `setUp` adds to its
  // parameters before the build.
  template <typename F>
  BaseObject* ThrowingCustom(F&& setUp) {
    BaseObject* op = Custom();
    BaseContainer* bc = Bc(op);
    bc->SetInt32(PROJ_SOURCE_MODE, 1);
    bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
    bc->SetFloat(PROJ_REMEMBERED_WIDTH, 300);
    bc->SetFloat(PROJ_THROW_RATIO, 2);
    bc->SetFloat(PROJ_THROW_DISTANCE, 600);
    bc->SetFloat(PROJ_TR_MIN, 0.5);
    bc->SetFloat(PROJ_TR_MAX, 8);
    setUp(*bc);
    doc->SetActiveObject(op);
    Evaluate();
    return op;
  }
  BaseObject* ThrowingCustom() {
    return ThrowingCustom([](BaseContainer&) {});
  }

  void Evaluate() { EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)); }

  // Draws the view and answers what the object put into its display list.
  std::vector<hosttest::DisplayItem> Drawn(BaseObject* op) {
    EXPECT_TRUE(hosttest::DrawView(bd));
    return hosttest::DisplayItemsOf(bd, op);
  }

  BaseDraw* bd = nullptr;

private:
  Int32 width_, height_;
};

} // namespace viewtest
