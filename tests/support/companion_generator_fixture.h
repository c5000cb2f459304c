// A document holding one companion generator (Lens Generator, OpenBox, Frame),
// evaluated through the host's passes.
#pragma once

#include "host_testing.h"
#include "host_testing_gui.h"

#include <gtest/gtest.h>

#include <string>

namespace bwtest {

class CompanionGeneratorTest : public ::testing::Test {
 protected:
  // Registers the generator and inserts one of it into a fresh document.
  void Start(bool (*registerGenerator)(), cinema::Int32 id) {
    hosttest::EchoConsole(false);
    hosttest::ClaimMainThread();
    hosttest::ResetRegistrations();
    hosttest::AddResourceFolder(BW_SOURCE_DIR);
    ASSERT_TRUE(registerGenerator());
    doc = cinema::BaseDocument::Alloc();
    object = cinema::BaseObject::Alloc(id);
    ASSERT_NE(object, nullptr);
    doc->InsertObject(object, nullptr, nullptr);
  }
  void TearDown() override {
    cinema::BaseDocument::Free(doc);
    hosttest::ResetRegistrations();
  }
  // Evaluates the document and answers the generator's cache as a polygon object, or null.
  cinema::PolygonObject* Evaluate() {
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, cinema::BUILDFLAGS::NONE));
    cinema::BaseObject* cache = object->GetCache();
    if (cache) {
      EXPECT_NE(dynamic_cast<cinema::PolygonObject*>(cache), nullptr);
    }
    return dynamic_cast<cinema::PolygonObject*>(cache);
  }
  cinema::BaseDocument* doc = nullptr;
  cinema::BaseObject* object = nullptr;
};

// Companion generators register as hidden objects without an icon.
inline void ExpectHiddenObjectRegistration(cinema::Int32 id, const std::string& name,
                                           const std::string& description) {
  bool found = false;
  for (const auto& r : hosttest::Registrations()) {
    if (r.id != id) continue;
    found = true;
    EXPECT_EQ(r.kind, hosttest::PluginKind::OBJECT);
    EXPECT_EQ(r.name, name);
    EXPECT_EQ(r.info, 0x20000004);
    EXPECT_EQ(r.description, description);
    EXPECT_FALSE(r.hasIcon);
  }
  EXPECT_TRUE(found) << id;
}

}  // namespace bwtest
