// Copies of documents and of objects: links re-pointed at the copy's own nodes.
#include <cinema/cinema.h>

#include "host_testing.h"

#include <gtest/gtest.h>

namespace {

using namespace cinema;

// Builds a small document and checks where links lead once the document or one of its objects is
// cloned. The projector links to its child, to a null kept outside the document and, inside a
// nested container, to the material, which links back to the projector. The tests clone, then
// follow the copy's links and compare them with the copy's own nodes. The scene frees its document
// and the outside null; each test frees the copies it makes.
struct Scene {
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* projector = BaseObject::Alloc(Onull);
  BaseObject* target = BaseObject::Alloc(Ocube);
  BaseMaterial* slide = BaseMaterial::Alloc(Mmaterial);
  BaseObject* outside = BaseObject::Alloc(Onull);
  Scene() {
    projector->SetName(String("Projector"));
    target->SetName(String("Screen"));
    doc->InsertObject(projector, nullptr, nullptr);
    doc->InsertObject(target, projector, nullptr);
    doc->InsertMaterial(slide);
    // The object's live container, so links set through it take effect without being written back.
    BaseContainer* bc = projector->GetDataInstance();
    bc->SetLink(9010, target);
    bc->SetLink(9011, outside);
    BaseContainer nested;
    nested.SetLink(1, slide);
    bc->SetContainer(1068537, nested);
    // Closes a circle: the projector names the material and the material names the projector.
    // Whichever is copied first, its link's target has no copy yet, so links can be re-pointed
    // only after both exist.
    slide->GetDataInstance()->SetLink(1067157, projector);
  }
  ~Scene() {
    // Never inserted, so freeing the document would not free it.
    BaseObject::Free(outside);
    BaseDocument::Free(doc);
  }
};

TEST(DocumentCopy, LinksPointAtTheCopysOwnNodes) {
  Scene s;
  auto* copy = static_cast<BaseDocument*>(s.doc->GetClone(COPYFLAGS::NONE));
  ASSERT_NE(copy, nullptr);
  BaseObject* projector = copy->GetFirstObject();
  ASSERT_NE(projector, nullptr);
  BaseObject* target = projector->GetDown();
  BaseMaterial* slide = copy->GetFirstMaterial();
  const BaseContainer* bc = projector->GetDataInstance();

  EXPECT_EQ(bc->GetLink(9010, copy), target);
  EXPECT_EQ(bc->GetContainer(1068537).GetLink(1, copy), slide);
  EXPECT_EQ(slide->GetDataInstance()->GetLink(1067157, copy), projector);
  // A link to a node outside the document is kept as it was.
  EXPECT_EQ(bc->GetLink(9011, nullptr), s.outside);
  // The original still points at its own nodes.
  EXPECT_EQ(s.projector->GetDataInstance()->GetLink(9010, s.doc), s.target);
  // A plain copy has identities of its own.
  EXPECT_NE(projector->GetMarker(), s.projector->GetMarker());
  BaseDocument::Free(copy);
}

TEST(DocumentCopy, IdentityIsKeptOnlyWithTheCopyFlag) {
  Scene s;
  // Also by its value: the report's working copy asks for flags 0x400.
  for (COPYFLAGS flags : {COPYFLAGS::PRESERVE_IDENTITY, COPYFLAGS(0x400)}) {
    auto* copy = static_cast<BaseDocument*>(s.doc->GetClone(flags));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFirstObject()->GetMarker(), s.projector->GetMarker());
    EXPECT_EQ(copy->GetFirstObject()->GetGUID(), s.projector->GetGUID());
    // Both documents now hold nodes with equal identities, yet a link resolved against the copy
    // must lead to the copy's child, not to the original.
    EXPECT_EQ(copy->GetFirstObject()->GetDataInstance()->GetLink(9010, copy), copy->GetFirstObject()->GetDown());
    BaseDocument::Free(copy);
  }
}

TEST(DocumentCopy, TheCopyCarriesRenderSettingsDocumentDataAndTagLinks) {
  Scene s;
  BaseTag* texture = s.target->MakeTag(Ttexture);
  texture->GetDataInstance()->SetLink(1010, s.slide);
  RenderData* second = RenderData::Alloc();
  // Marks this render data, so its copy can be recognised by the value 640.
  second->GetDataInstance()->SetInt32(5008, 640);
  s.doc->InsertRenderData(second, s.doc->GetFirstRenderData());
  // The active one is deliberately not the first, so a copy that simply activated its first render
  // data would fail.
  s.doc->SetActiveRenderData(second);
  BaseContainer report;
  report.SetInt32(1, 1);
  s.doc->GetDataInstance()->SetContainer(1070268, report);

  auto* copy = static_cast<BaseDocument*>(s.doc->GetClone(COPYFLAGS::PRESERVE_IDENTITY));
  ASSERT_NE(copy, nullptr);
  RenderData* active = copy->GetActiveRenderData();
  ASSERT_NE(active, nullptr);
  EXPECT_NE(active, second);
  EXPECT_EQ(active->GetDocument(), copy);
  EXPECT_EQ(active->GetDataInstance()->GetInt32(5008), 640);
  EXPECT_EQ(copy->GetDataInstance()->GetContainer(1070268).GetInt32(1), 1);
  // First object, its child, the child's tag: the copy of the projector, the target and the
  // texture tag.
  BaseTag* copiedTag = copy->GetFirstObject()->GetDown()->GetFirstTag();
  ASSERT_NE(copiedTag, nullptr);
  EXPECT_EQ(copiedTag->GetDataInstance()->GetLink(1010, copy), copy->GetFirstMaterial());
  // Cloning alone does not make the copy the active document.
  EXPECT_NE(GetActiveDocument(), copy);
  BaseDocument::Free(copy);
}

TEST(DocumentCopy, ObjectCopiesTranslateWhenTheCallerAsks) {
  Scene s;
  AliasTrans* trn = AliasTrans::Alloc();
  ASSERT_NE(trn, nullptr);
  // The order matters: Init before the clone, so that GetClone can note each original with its
  // copy, and Translate after it, once the copies exist.
  trn->Init(s.doc);
  auto* copy = static_cast<BaseObject*>(s.projector->GetClone(COPYFLAGS::NONE, trn));
  ASSERT_NE(copy, nullptr);
  // The pairs are known as soon as the clone is made, before any link is translated.
  EXPECT_EQ(trn->GetCopy(s.target), copy->GetDown());
  // With true, links to nodes that were not copied become null. A document clone differs: it keeps
  // its link to the outside object.
  trn->Translate(true);
  EXPECT_EQ(copy->GetDataInstance()->GetLink(9010, nullptr), copy->GetDown());
  // Pruned: the material and the outside object were not copied.
  EXPECT_EQ(copy->GetDataInstance()->GetLink(9011, nullptr), nullptr);
  EXPECT_EQ(copy->GetDataInstance()->GetContainer(1068537).GetLink(1, nullptr), nullptr);
  AliasTrans::Free(trn);
  BaseObject::Free(copy);

  // Without a translation the copy's links still name the originals.
  copy = static_cast<BaseObject*>(s.projector->GetClone(COPYFLAGS::NONE));
  EXPECT_EQ(copy->GetDataInstance()->GetLink(9010, nullptr), s.target);
  BaseObject::Free(copy);
}

} // namespace
