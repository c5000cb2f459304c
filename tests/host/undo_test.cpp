// Undo: steps of several entries taken back in reverse, container and node data restored.
#include <cinema/cinema.h>

#include "host_testing.h"

#include <gtest/gtest.h>

namespace {

using namespace cinema;

// Every test follows one call order on a BaseDocument: StartUndo, AddUndo, the edits, EndUndo,
// then DoUndo or DoRedo. An entry for a change has to be added before the edit, since it keeps the
// state the node has at that moment, while a new object is entered after it is inserted. The
// fixture registers a plug-in object that holds state both in its container and in a C++ field, so
// a test can see that both come back. Nodes are mostly checked through the pointers held before
// the undo, which relies on a restore happening in place.
constexpr Int32 kProjector = 1067157;

// Node data with a field of its own, copied by CopyTo.
struct Preset : ObjectData {
  static NodeData* Alloc() { return new Preset(); }
  Int32 lensIndex = 0;
  // The field lives outside the container, so a copy of the node carries it only through this
  // override; without it a copy would have the default 0. The cast is unchecked and needs dest to
  // be a Preset too.
  Bool CopyTo(NodeData* dest, const GeListNode*, GeListNode*, COPYFLAGS, AliasTrans*) const override {
    static_cast<Preset*>(dest)->lensIndex = lensIndex;
    return true;
  }
};

class Undo : public ::testing::Test {
protected:
  // Registrations outlive a single test, so they are cleared first, and the plug-in must be
  // registered before a test allocates a kProjector node.
  void SetUp() override {
    hosttest::ResetRegistrations();
    ASSERT_TRUE(RegisterObjectPlugin(kProjector, String("Custom Projector"), OBJECT_GENERATOR, Preset::Alloc,
                                     String("projector"), nullptr, 1));
    doc = BaseDocument::Alloc();
  }
  void TearDown() override {
    // The document goes before the registrations, so its plug-in nodes are destroyed while their
    // type is still registered.
    BaseDocument::Free(doc);
    hosttest::ResetRegistrations();
  }
  BaseDocument* doc = nullptr;
};

TEST_F(Undo, OneStepRestoresContainerNodeDataMatrixAndName) {
  BaseObject* op = BaseObject::Alloc(kProjector);
  doc->InsertObject(op, nullptr, nullptr);
  op->SetName(String("Projector 1"));
  op->GetDataInstance()->SetFloat(2002, 500.0);
  op->GetNodeData<Preset>()->lensIndex = 2;
  const GeMarker marker = op->GetMarker();

  // A preset load: several fields written inside one step.
  ASSERT_TRUE(doc->StartUndo());
  ASSERT_TRUE(doc->AddUndo(UNDOTYPE::CHANGE, op));
  op->SetName(String("Loaded"));
  op->GetDataInstance()->SetFloat(2002, 700.0);
  // Field 2016 did not exist before the step, so the undo has to remove it rather than set it to
  // 0. GetDataPointer returning null below tells the two apart, which GetInt32 could not.
  op->GetDataInstance()->SetInt32(2016, 3);
  op->GetNodeData<Preset>()->lensIndex = 5;
  op->SetRelPos(Vector(0, 100, 0));
  ASSERT_TRUE(doc->EndUndo());
  EXPECT_EQ(doc->GetUndoStepCount(), 1);

  // Read after the step is closed, so that the rise checked below can come only from DoUndo. Code
  // that compares dirty counts would otherwise miss that the values went back.
  const UInt32 dirty = op->GetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(op->GetName().GetUtf8(), "Projector 1");
  EXPECT_DOUBLE_EQ(op->GetDataInstance()->GetFloat(2002), 500.0);
  EXPECT_EQ(op->GetDataInstance()->GetDataPointer(2016), nullptr);
  EXPECT_EQ(op->GetNodeData<Preset>()->lensIndex, 2);
  EXPECT_EQ(op->GetRelPos(), Vector());
  EXPECT_EQ(op->GetMarker(), marker);  // the same node, not a stand-in
  EXPECT_GT(op->GetDirty(DIRTYFLAGS::DATA), dirty);
  EXPECT_FALSE(doc->DoUndo());  // nothing left
}

TEST_F(Undo, RedoMakesATakenBackStepAgainUntilANewStepIsRecorded) {
  BaseObject* op = BaseObject::Alloc(kProjector);
  doc->InsertObject(op, nullptr, nullptr);
  op->GetDataInstance()->SetFloat(2002, 500.0);
  // Records one whole step per call. AddUndo stands before the writes so that the entry holds the
  // old width and lens.
  auto edit = [&](UNDOTYPE type, Float width, Int32 lens) {
    doc->StartUndo();
    doc->AddUndo(type, op);
    op->GetDataInstance()->SetFloat(2002, width);
    op->GetNodeData<Preset>()->lensIndex = lens;
    doc->EndUndo();
  };
  edit(UNDOTYPE::CHANGE, 600.0, 1);
  // The lens stays 1 here, so the expectations below do not depend on whether CHANGE_SMALL covers
  // node data.
  edit(UNDOTYPE::CHANGE_SMALL, 700.0, 1);
  EXPECT_FALSE(doc->DoRedo());  // nothing taken back yet

  struct Step {
    const char* name;
    bool undo;
    Float width;
    Int32 lens;
  };
  // Width and lens go 500/0, 600/1, 700/1 through the two edits. Each row moves one place along
  // that line and names the state it lands on; the last undo leaves 600/1 with one step still to
  // redo.
  const Step steps[] = {
      {"undo the container", true, 600.0, 1}, {"undo the node", true, 500.0, 0},
      {"redo the node", false, 600.0, 1},     {"redo the container", false, 700.0, 1},
      {"undo again", true, 600.0, 1},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    ASSERT_TRUE(st.undo ? doc->DoUndo() : doc->DoRedo());
    EXPECT_DOUBLE_EQ(op->GetDataInstance()->GetFloat(2002), st.width);
    EXPECT_EQ(op->GetNodeData<Preset>()->lensIndex, st.lens);
  }
  EXPECT_EQ(doc->GetRedoStepCount(), 1);
  // A new step forgets what was taken back.
  edit(UNDOTYPE::CHANGE_SMALL, 800.0, 1);
  EXPECT_EQ(doc->GetRedoStepCount(), 0);
  EXPECT_FALSE(doc->DoRedo());
  EXPECT_DOUBLE_EQ(op->GetDataInstance()->GetFloat(2002), 800.0);
}

TEST_F(Undo, ANodeTakenBackTwiceInOneStepComesBackWhole) {
  BaseObject* op = BaseObject::Alloc(kProjector);
  doc->InsertObject(op, nullptr, nullptr);
  op->GetDataInstance()->SetFloat(2002, 1.0);
  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::CHANGE, op);
  op->GetDataInstance()->SetFloat(2002, 2.0);
  // The first entry holds 1.0 and this one 2.0. Taken back in reverse, the width passes 2.0 and
  // ends at 1.0; in forward order it would stop at 2.0. The redo must likewise end at 3.0 and not
  // at the value in between.
  doc->AddUndo(UNDOTYPE::CHANGE, op);
  op->GetDataInstance()->SetFloat(2002, 3.0);
  doc->EndUndo();
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_DOUBLE_EQ(op->GetDataInstance()->GetFloat(2002), 1.0);
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_DOUBLE_EQ(op->GetDataInstance()->GetFloat(2002), 3.0);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_DOUBLE_EQ(op->GetDataInstance()->GetFloat(2002), 1.0);
}

TEST_F(Undo, AChangeKeepsTheLinksBetweenANodeAndItsOwnTagsAndShaders) {
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  doc->InsertMaterial(mat);
  BaseShader* colour = BaseShader::Alloc(Xcolor);
  mat->InsertShader(colour);
  // Two links point inside their owner, from the material to its shader and from the object to its
  // tag, and one points outside, from the tag to the material. They need different treatment when
  // a node is restored together with its children.
  mat->GetDataInstance()->SetLink(8000, colour);
  BaseShader::Alloc(Xbitmap)->InsertUnderLast(colour);
  BaseObject* op = BaseObject::Alloc(Onull);
  doc->InsertObject(op, nullptr, nullptr);
  BaseTag* tag = op->MakeTag(Ttexture);
  tag->GetDataInstance()->SetLink(1010, mat);
  op->GetDataInstance()->SetLink(9000, tag);

  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::CHANGE, mat);
  // The object is entered last and so restored first. Its tag's link to the material must still
  // hold once the material has been restored after it.
  doc->AddUndo(UNDOTYPE::CHANGE, op);
  mat->GetDataInstance()->SetFloat(2301, 0.5);
  op->GetDataInstance()->SetInt32(1000, 1);
  doc->EndUndo();
  ASSERT_TRUE(doc->DoUndo());

  // The restored nodes link their own restored shader and tag; links to others stay.
  ASSERT_NE(mat->GetFirstShader(), nullptr);
  // Compared with the shader the material has now, not with the earlier pointer, because a
  // restored child may be a different node from the one it replaces.
  EXPECT_EQ(mat->GetDataInstance()->GetLink(8000, doc), mat->GetFirstShader());
  ASSERT_NE(mat->GetFirstShader()->GetDown(), nullptr);  // nested shaders come back too
  EXPECT_EQ(mat->GetFirstShader()->GetDown()->GetType(), Xbitmap);
  ASSERT_NE(op->GetFirstTag(), nullptr);
  EXPECT_EQ(op->GetDataInstance()->GetLink(9000, doc), op->GetFirstTag());
  EXPECT_EQ(op->GetFirstTag()->GetDataInstance()->GetLink(1010, doc), mat);
  EXPECT_EQ(mat->GetDataInstance()->GetDataPointer(2301), nullptr);
}

TEST_F(Undo, EntriesOfAStepAreTakenBackInReverseOrder) {
  BaseObject* a = BaseObject::Alloc(Onull);
  doc->InsertObject(a, nullptr, nullptr);
  a->SetBit(BIT_ACTIVE);

  // Ctrl-duplicate: a new object, then the selection moves to it.
  doc->StartUndo();
  BaseObject* copy = static_cast<BaseObject*>(a->GetClone(COPYFLAGS::NONE));
  doc->InsertObject(copy, nullptr, a);
  EXPECT_TRUE(doc->AddUndo(UNDOTYPE::NEWOBJ, copy));
  EXPECT_TRUE(doc->AddUndo(UNDOTYPE::BITS, a));
  // Undoing this entry needs the copy to exist, which holds because the NEWOBJ entry that removes
  // it was added earlier and is therefore undone later.
  EXPECT_TRUE(doc->AddUndo(UNDOTYPE::BITS, copy));
  a->DelBit(BIT_ACTIVE);
  // Nested start and end belong to the same step.
  doc->StartUndo();
  EXPECT_TRUE(doc->AddUndo(UNDOTYPE::CHANGE_SMALL, a));
  a->GetDataInstance()->SetInt32(2000, 7);
  // Closes the inner level only. If it ended the step, the count below would not be 1 and a single
  // DoUndo would not bring back both the bit and the container.
  doc->EndUndo();
  doc->EndUndo();
  EXPECT_EQ(doc->GetUndoStepCount(), 1);

  // A link can be asked whether its target still exists, whereas the raw pointer must not be used
  // once the undo has removed the copy.
  BaseLink link;
  link.SetLink(copy);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(link.ForceGetLink(), nullptr);  // the new object is gone
  EXPECT_FALSE(doc->DoRedo());              // and cannot be made again
  EXPECT_EQ(a->GetNext(), nullptr);
  EXPECT_TRUE(a->GetBit(BIT_ACTIVE));
  EXPECT_EQ(a->GetDataInstance()->GetDataPointer(2000), nullptr);
}

TEST_F(Undo, ADeselectionOfItsOwnIsTakenBack) {
  BaseObject* op = BaseObject::Alloc(Onull);
  doc->InsertObject(op, nullptr, nullptr);
  doc->SetActiveObject(op, SELECTION_NEW);
  // A Ctrl click clears bit value 2, the selection, in a step of its own.
  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::BITS, op);
  // The bit is cleared directly, without going through SetActiveObject, so the document's active
  // object has to follow the bit both here and after the undo.
  op->DelBit(2);
  doc->EndUndo();
  EXPECT_EQ(doc->GetActiveObject(), nullptr);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(doc->GetActiveObject(), op);
}

TEST_F(Undo, RefusesEntriesOutsideAStepAndSurvivesFreedNodes) {
  BaseObject* op = BaseObject::Alloc(Onull);
  doc->InsertObject(op, nullptr, nullptr);
  EXPECT_FALSE(doc->AddUndo(UNDOTYPE::CHANGE, op));  // no StartUndo
  EXPECT_FALSE(doc->EndUndo());
  doc->StartUndo();
  EXPECT_FALSE(doc->AddUndo(UNDOTYPE::CHANGE, nullptr));
  // Both refused entries leave the step with nothing in it, which is why EndUndo adds no step to
  // the count.
  EXPECT_FALSE(doc->AddUndo(UNDOTYPE::NONE, op));
  doc->EndUndo();
  EXPECT_EQ(doc->GetUndoStepCount(), 0);  // empty steps are dropped

  // A change of the document itself keeps its nodes where they are.
  doc->StartUndo();
  // Here the changed node is the one that owns the objects. The undo must restore its container
  // without replacing them, hence the pointer comparison with op below.
  EXPECT_TRUE(doc->AddUndo(UNDOTYPE::CHANGE, doc));
  doc->GetDataInstance()->SetInt32(1, 9);
  doc->EndUndo();
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(doc->GetFirstObject(), op);
  EXPECT_EQ(doc->GetDataInstance()->GetDataPointer(1), nullptr);

  doc->StartUndo();
  doc->AddUndo(UNDOTYPE::CHANGE, op);
  doc->EndUndo();
  BaseObject::Free(op);
  // The result says that a step was there to take back, not that a node was restored. The freed
  // object must not return to the document either.
  EXPECT_TRUE(doc->DoUndo());  // the step goes, its freed node is left alone
  EXPECT_EQ(doc->GetFirstObject(), nullptr);
}

} // namespace
