// The scene hook's projector registry: one entry per marker key, links that read as gone
// once their projector is deleted, and the projector found from its generated camera.
#include "plugin_fixture.h"

#include "scenehook/projector_link_registry.h"

#include <cinema/objects.h>

namespace {

using namespace cinema;

class ProjectorLinkRegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    bwtest::RegisterDocumentPlugins();
    doc.reset(BaseDocument::Alloc());
  }
  // With no parent or predecessor given, the object goes to the top level of the document, which
  // owns it from then on.
  BaseObject* Insert(Int32 type) {
    BaseObject* op = BaseObject::Alloc(type);
    doc->InsertObject(op, nullptr, nullptr);
    return op;
  }
  bwtest::DocPtr doc;
  ProjectorLinkRegistry registry;
};

TEST_F(ProjectorLinkRegistryTest, OneEntryPerKeyAndADeletedProjectorReadsAsGone) {
  BaseObject* a = Insert(Onull);
  BaseObject* b = Insert(Onull);
  registry.Register(a);
  registry.Register(a);
  registry.Register(b);
  // A null projector is ignored. Together with the repeated a, four calls leave two entries.
  registry.Register(nullptr);
  auto entries = registry.Snapshot(doc.get());
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) {
    // Entries are matched by key, so the test doesn't depend on the order of the snapshot.
    const BaseObject* want = e.key == ProjectorMarkerKey(a) ? a : b;
    EXPECT_EQ(e.key, ProjectorMarkerKey(want));
    EXPECT_EQ(e.object, want);
  }
  b->Remove();
  BaseObject::Free(b);
  entries = registry.Snapshot(doc.get());
  // Deleting a projector doesn't drop its entry: the key stays and the object reads as null.
  // Whoever walks a snapshot has to check for null before using an object.
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) EXPECT_EQ(e.object, e.key == ProjectorMarkerKey(a) ? a : nullptr);
}

TEST_F(ProjectorLinkRegistryTest, TheProjectorIsFoundFromItsGeneratedCamera) {
  BaseObject* projector = Insert(ID_PROJECTOR_GENERATOR);
  BaseObject* cache = BaseObject::Alloc(Onull);
  BaseObject* camera = BaseObject::Alloc(Ocamera);
  camera->SetName(String("ProjectorCamera"));
  // The camera hangs in the generator's cache, not in the document's own hierarchy, so finding its
  // projector means going from the cache back to the generator.
  camera->InsertUnder(cache);
  hosttest::SetGeneratorCache(*projector, cache);
  BaseObject* stranger = Insert(Ocamera);
  // The projector already stands in the document with its cache set, yet the lookup goes by
  // registered entries and doesn't search the scene.
  EXPECT_EQ(registry.ProjectorOfCamera(camera, doc.get()), nullptr) << "not registered";
  registry.Register(projector);
  EXPECT_EQ(registry.ProjectorOfCamera(camera, doc.get()), projector);
  EXPECT_EQ(registry.ProjectorOfCamera(stranger, doc.get()), nullptr);
  // Only a projector's cache counts.
  BaseObject* null = Insert(Onull);
  BaseObject* nullCache = BaseObject::Alloc(Onull);
  BaseObject* nullCamera = BaseObject::Alloc(Ocamera);
  // This camera has the same name and the same place in a cache as the one above. Only the type of
  // the object that owns the cache differs, so that alone must decide the result.
  nullCamera->SetName(String("ProjectorCamera"));
  nullCamera->InsertUnder(nullCache);
  hosttest::SetGeneratorCache(*null, nullCache);
  registry.Register(null);
  EXPECT_EQ(registry.ProjectorOfCamera(nullCamera, doc.get()), nullptr);
  // The extra entry, which is no projector, must not get in the way of finding the real one.
  EXPECT_EQ(registry.ProjectorOfCamera(camera, doc.get()), projector);
}

} // namespace
