// Scene nodes: hierarchy, matrices, links, identity, parameters, node data and documents.
#include <cinema/cinema.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace cinema;

// Exercises the node layer directly: tree edits, matrix chains, identity under copying, links,
// dirty counts, and how node data and documents follow their nodes. Two small owners free a lone
// object or a whole document at the end of the scope, also when an ASSERT leaves the test early.
// Nodes inserted below an owned object or into an owned document are freed with it, while clones,
// links and removed nodes are freed by hand. Tests that register plug-ins reset the registrations
// at both ends.
struct ObjectOwner {
  BaseObject* op;
  explicit ObjectOwner(Int32 type = Onull) : op(BaseObject::Alloc(type)) {}
  ~ObjectOwner() { BaseObject::Free(op); }
};

// Use it as a local and do not copy it, since both destructors would then free the same document.
struct DocOwner {
  BaseDocument* doc = BaseDocument::Alloc();
  ~DocOwner() { BaseDocument::Free(doc); }
};

// Builds a turn about the y axis with the offset as first argument, followed by the three axes. A
// local point (0, 0, z) lands at off + z * (sin angle, 0, cos angle), and angle 0 gives plain
// axes.
Matrix Rotation(Float angle, const Vector& off) {
  const Float c = std::cos(angle), s = std::sin(angle);
  return Matrix(off, Vector(c, 0, -s), Vector(0, 1, 0), Vector(s, 0, c));
}

// Compares each component with an absolute tolerance, so eps must suit the size of the numbers
// involved.
void ExpectNear(const Vector& a, const Vector& b, Float eps = 1e-9) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Hierarchy, InsertMoveAndRemoveKeepListsConsistent) {
  DocOwner d;
  BaseObject* a = BaseObject::Alloc(Onull);
  BaseObject* b = BaseObject::Alloc(Onull);
  BaseObject* c = BaseObject::Alloc(Ocube);
  BaseObject* child = BaseObject::Alloc(Onull);
  d.doc->InsertObject(a, nullptr, nullptr);
  d.doc->InsertObject(b, nullptr, nullptr);  // first at the top
  d.doc->InsertObject(c, nullptr, b);        // after b
  child->InsertUnderLast(a);
  // After the three inserts the top level reads b, c, a, with child below a.
  EXPECT_EQ(d.doc->GetFirstObject(), b);
  EXPECT_EQ(b->GetNext(), c);
  EXPECT_EQ(c->GetNext(), a);
  EXPECT_EQ(a->GetPred(), c);
  EXPECT_EQ(child->GetUp(), a);
  EXPECT_EQ(child->GetDocument(), d.doc);
  EXPECT_EQ(c->GetDocument(), d.doc);

  // Moving b under child (not a cycle) and refusing to put a under its own child.
  b->InsertUnder(child);
  // InsertUnder takes b out of its old list by itself, so c moves up to first place without a call
  // to Remove.
  EXPECT_EQ(d.doc->GetFirstObject(), c);
  EXPECT_EQ(b->GetUp(), child);
  // The chain is a, child, b at this point, so putting a under b would close a loop. The call
  // leaves the tree as it was.
  a->InsertUnder(b);
  EXPECT_EQ(a->GetUp(), nullptr);
  EXPECT_EQ(d.doc->GetFirstObject(), c);

  // Remove takes the node out of the document but keeps it alive, so the test owns c from here and
  // has to free it.
  c->Remove();
  EXPECT_EQ(c->GetDocument(), nullptr);
  EXPECT_EQ(d.doc->GetFirstObject(), a);
  BaseObject::Free(c);
  EXPECT_EQ(c, nullptr);

  // Freeing a parent frees its subtree; links to its children stop resolving.
  BaseLink* link = BaseLink::Alloc();
  // b sits two levels below a, so the link shows that the whole subtree goes, not just the direct
  // children. Afterwards b and child are dangling pointers.
  link->SetLink(b);
  BaseObject::Free(a);
  EXPECT_EQ(link->ForceGetLink(), nullptr);
  EXPECT_EQ(d.doc->GetFirstObject(), nullptr);
  BaseLink::Free(link);
}

TEST(Matrices, GlobalIsParentTimesLocalAndSurvivesReparenting) {
  // The declaration order matters: locals are destroyed in reverse, so the child is freed first
  // and leaves its parent. The other way round, the parent would free the child with its subtree
  // and the child's owner would free it again.
  ObjectOwner parent, child;
  parent.op->SetMl(Rotation(0.5, Vector(100, 0, 0)));
  child.op->InsertUnder(parent.op);
  child.op->SetRelPos(Vector(0, 0, 10));
  // The local (0, 0, 10) turns into about (4.79, 0, 8.78) under the parent's 0.5 radians, and the
  // parent's offset brings it to about (104.79, 0, 8.78).
  ExpectNear(child.op->GetMg().off, Vector(100 + 10 * std::sin(0.5), 0, 10 * std::cos(0.5)));
  EXPECT_EQ(child.op->GetUpMg(), parent.op->GetMg());

  // SetMg keeps the global placement whatever the parent.
  const Matrix target = Rotation(-1.0, Vector(5, 6, 7));
  // The child is still under the turned parent, so its local matrix has to absorb the parent's
  // part for the global one to come out as the target.
  child.op->SetMg(target);
  ExpectNear(child.op->GetMg().off, target.off);
  ExpectNear(child.op->GetMg().v1, target.v1);
  ExpectNear(child.op->GetMg().v3, target.v3);
}

TEST(Matrices, InverseUndoesTheTransformForSeededRandomMatrices) {
  // The fixed seed repeats the same matrices on each run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<Float> u(-10, 10);
  for (int i = 0; i < 200; ++i) {
    const Matrix m(Vector(u(rng), u(rng), u(rng)), Vector(u(rng), u(rng), u(rng)), Vector(u(rng), u(rng), u(rng)),
                   Vector(u(rng), u(rng), u(rng)));
    // Near a zero determinant the inverse has huge entries and rounding errors would exceed the
    // tolerance, so such matrices are left out.
    if (std::abs(m.GetDeterminant()) < 1e-3) continue;
    const Vector p(u(rng), u(rng), u(rng));
    ExpectNear((~m) * (m * p), p, 1e-6);
  }
  // The first two axes, (1, 0, 0) and (2, 0, 0), are parallel, so the determinant is 0 and no
  // inverse exists. The operator answers with a zero axis here instead of infinities.
  const Matrix singular(Vector(1, 2, 3), Vector(1, 0, 0), Vector(2, 0, 0), Vector(0, 0, 1));
  EXPECT_EQ((~singular).v1, Vector());
}

TEST(Identity, MarkersAndGuidsAreUniqueAndCopiesGetTheirOwnUnlessIdentityIsKept) {
  ObjectOwner a, b;
  const void* data = nullptr;
  Int32 size = 0;
  a.op->GetMarker().GetMemory(data, size);
  EXPECT_EQ(size, 16);
  EXPECT_FALSE(a.op->GetMarker() == b.op->GetMarker());
  EXPECT_NE(a.op->GetGUID(), b.op->GetGUID());
  EXPECT_NE(a.op->GetGUID(), 0xcbf29ce484222325ull);  // never the hash of nothing
  const Char* bytes = nullptr;
  Int n = 0;
  // The unique id is looked up by creator: this one yields 16 bytes, and an id that was not stored
  // answers false.
  ASSERT_TRUE(a.op->FindUniqueID(MAXON_CREATOR_ID, bytes, n));
  EXPECT_EQ(n, 16);
  EXPECT_FALSE(a.op->FindUniqueID(12345, bytes, n));

  a.op->SetName(String("Projector"));
  auto* copy = static_cast<BaseObject*>(a.op->GetClone(COPYFLAGS::NONE));
  // With identity kept, two live nodes share one GUID and one marker until the twin is freed, so
  // neither value can tell them apart.
  auto* twin = static_cast<BaseObject*>(a.op->GetClone(COPYFLAGS::PRESERVE_IDENTITY));
  EXPECT_EQ(copy->GetName().GetUtf8(), "Projector");
  EXPECT_NE(copy->GetGUID(), a.op->GetGUID());
  EXPECT_EQ(twin->GetGUID(), a.op->GetGUID());
  EXPECT_TRUE(twin->GetMarker() == a.op->GetMarker());
  BaseObject::Free(copy);
  BaseObject::Free(twin);
}

TEST(Identity, CopyToReplacesTheTargetsContentButKeepsItsIdentity) {
  ObjectOwner src, dst;
  BaseObject* child = BaseObject::Alloc(Onull);
  child->SetName(String("from source"));
  child->InsertUnder(src.op);
  src.op->MakeTag(Tphong);
  BaseObject* old = BaseObject::Alloc(Onull);
  old->SetName(String("held before"));
  old->InsertUnder(dst.op);
  dst.op->MakeTag(Tprotection);
  // Taken before the copy, because CopyTo changes the content of dst and the GUID has to be the
  // one thing compared across it.
  const UInt64 guid = dst.op->GetGUID();
  ASSERT_TRUE(src.op->CopyTo(dst.op, COPYFLAGS::NONE));
  ASSERT_NE(dst.op->GetDown(), nullptr);
  EXPECT_EQ(dst.op->GetDown()->GetName().GetUtf8(), "from source");
  // No sibling means that the child held before was removed and not merged with the new one; the
  // pointer old must not be used any more.
  EXPECT_EQ(dst.op->GetDown()->GetNext(), nullptr);
  EXPECT_EQ(dst.op->GetTag(Tprotection), nullptr);
  EXPECT_NE(dst.op->GetTag(Tphong), nullptr);
  EXPECT_EQ(dst.op->GetGUID(), guid);
}

TEST(Links, ResolveOnlyWhileTheTargetLivesAndInItsDocument) {
  DocOwner d1, d2;
  BaseObject* op = BaseObject::Alloc(Onull);
  d1.doc->InsertObject(op, nullptr, nullptr);
  BaseContainer bc;
  bc.SetLink(9010, op);
  // The copied container has a link of its own to the same object. Both are asked again after the
  // object is freed, and both must answer null.
  BaseContainer copy = bc;
  EXPECT_EQ(bc.GetLink(9010, d1.doc), op);
  // Without a document the link resolves wherever its target lives.
  EXPECT_EQ(bc.GetLink(9010, nullptr), op);
  EXPECT_EQ(bc.GetLink(9010, d2.doc), nullptr);         // not in that document
  // The type filter accepts a base type, so a null object passes as Obase.
  EXPECT_EQ(bc.GetLink(9010, d1.doc, Obase), op);
  EXPECT_EQ(bc.GetLink(9010, d1.doc, Mbase), nullptr);  // not a material
  EXPECT_EQ(bc.GetLink(1, d1.doc), nullptr);            // no entry
  BaseObject::Free(op);
  EXPECT_EQ(bc.GetLink(9010, d1.doc), nullptr);
  EXPECT_EQ(copy.GetLink(9010, nullptr), nullptr);
}

TEST(Nodes, DirtyCountsBitsAndNodeBits) {
  ObjectOwner o;
  const UInt32 data0 = o.op->GetDirty(DIRTYFLAGS::DATA);
  const UInt32 desc0 = o.op->GetDirty(DIRTYFLAGS::DESCRIPTION);
  // Counts are kept per flag: raising DATA must leave DESCRIPTION where it was.
  o.op->SetDirty(DIRTYFLAGS::DATA);
  EXPECT_GT(o.op->GetDirty(DIRTYFLAGS::DATA), data0);
  EXPECT_EQ(o.op->GetDirty(DIRTYFLAGS::DESCRIPTION), desc0);
  // A new baseline, so that the next rise can come just from SetParameter and not from the
  // SetDirty above.
  const UInt32 data1 = o.op->GetDirty(DIRTYFLAGS::DATA);
  o.op->SetParameter(DescID(2002), GeData(500.0), DESCFLAGS_SET::NONE);
  EXPECT_GT(o.op->GetDirty(DIRTYFLAGS::DATA), data1);
  EXPECT_DOUBLE_EQ(o.op->GetDataInstance()->GetFloat(2002), 500.0);

  EXPECT_FALSE(o.op->GetNBit(63));
  EXPECT_TRUE(o.op->ChangeNBit(63, NBITCONTROL::SET));
  EXPECT_TRUE(o.op->GetNBit(63));
  // The result tells whether the bit changed, so setting it a second time answers false, as does
  // an index out of range such as 500.
  EXPECT_FALSE(o.op->ChangeNBit(63, NBITCONTROL::SET));
  EXPECT_FALSE(o.op->ChangeNBit(500, NBITCONTROL::SET));
  EXPECT_TRUE(o.op->IsInstanceOf(Obase));
  EXPECT_TRUE(o.op->IsInstanceOf(Onull));
  EXPECT_FALSE(o.op->IsInstanceOf(Tbase));
}

// Node data that takes parameter 4010 itself and counts its calls.
struct Probe : ObjectData {
  // Shared by all instances, so a test has to zero them before it counts.
  static inline int inits = 0, frees = 0, copies = 0;
  // Static because it must be set before the instance exists whose Init should fail.
  static inline bool failInit = false;
  Float colour = 0;
  static NodeData* Alloc() { return new Probe(); }
  // Writes the default just for fresh nodes, because a clone gets its container values from its
  // source.
  Bool Init(GeListNode* node, Bool isClone) override {
    ++inits;
    if (!isClone) static_cast<BaseList2D*>(node)->GetDataInstance()->SetFloat(2002, 500.0);
    return !failInit;
  }
  void Free(GeListNode* node) override {
    ++frees;
    EXPECT_NE(dynamic_cast<BaseObject*>(node), nullptr);  // still whole when freed
  }
  // Carries over the member that lives outside the container. Without it a clone would start with
  // colour 0 instead of the source's 0.25.
  Bool CopyTo(NodeData* dest, const GeListNode*, GeListNode*, COPYFLAGS, AliasTrans*) const override {
    ++copies;
    static_cast<Probe*>(dest)->colour = colour;
    return true;
  }
  // True together with PARAM_SET means the value was taken here, and the container stays
  // untouched. True without the flag leaves the value to the host, which writes it to the
  // container: 4010 ends in colour, 2013 in the container.
  Bool SetDParameter(GeListNode*, const DescID& id, const GeData& d, DESCFLAGS_SET& flags) override {
    if (id[0].id != 4010) return true;
    colour = d.GetFloat();
    flags = flags | DESCFLAGS_SET::PARAM_SET;
    return true;
  }
  // Mirrors the setter: PARAM_GET marks d as filled, and without it the host reads the container.
  Bool GetDParameter(const GeListNode*, const DescID& id, GeData& d, DESCFLAGS_GET& flags) const override {
    if (id[0].id != 4010) return true;
    d = GeData(colour);
    flags = flags | DESCFLAGS_GET::PARAM_GET;
    return true;
  }
};

TEST(Nodes, PluginObjectsGetNodeDataThatSeesParametersCopiesAndFrees) {
  hosttest::ResetRegistrations();
  ASSERT_TRUE(RegisterObjectPlugin(1067157, String("Custom Projector"), 0x8004, Probe::Alloc, String("projector"), nullptr, 1));
  EXPECT_EQ(BaseObject::Alloc(1999999), nullptr);  // an unregistered plug-in id
  Probe::inits = Probe::frees = Probe::copies = 0;
  {
    // The inner scope destroys the object before the counters are read, so its Free call is
    // included.
    ObjectOwner o(1067157);
    ASSERT_NE(o.op, nullptr);
    ASSERT_NE(o.op->GetNodeData<Probe>(), nullptr);
    EXPECT_DOUBLE_EQ(o.op->GetDataInstance()->GetFloat(2002), 500.0);
    // Handled by the node data: the container is not touched.
    EXPECT_TRUE(o.op->SetParameter(DescID(4010), GeData(0.25), DESCFLAGS_SET::USERINTERACTION));
    EXPECT_EQ(o.op->GetDataInstance()->GetDataPointer(4010), nullptr);
    GeData got;
    EXPECT_TRUE(o.op->GetParameter(DescID(4010), got, DESCFLAGS_GET::NONE));
    EXPECT_DOUBLE_EQ(got.GetFloat(), 0.25);
    // Not handled: the container at the first level's id.
    EXPECT_TRUE(o.op->SetParameter(DescID(2013), GeData(1.5), DESCFLAGS_SET::NONE));
    EXPECT_DOUBLE_EQ(o.op->GetDataInstance()->GetFloat(2013), 1.5);

    auto* clone = static_cast<BaseObject*>(o.op->GetClone(COPYFLAGS::NONE));
    ASSERT_NE(clone, nullptr);
    EXPECT_DOUBLE_EQ(clone->GetNodeData<Probe>()->colour, 0.25);
    EXPECT_DOUBLE_EQ(clone->GetDataInstance()->GetFloat(2013), 1.5);
    BaseObject::Free(clone);
  }
  // Init ran for the original and for the clone, CopyTo once for the clone, and Free once for each
  // of the two.
  EXPECT_EQ(Probe::inits, 2);
  EXPECT_EQ(Probe::copies, 1);
  EXPECT_EQ(Probe::frees, 2);

  Probe::failInit = true;
  EXPECT_EQ(BaseObject::Alloc(1067157), nullptr);  // a failed Init gives no object
  // The flag outlives the test, so leaving it set would make later allocations of this type fail.
  Probe::failInit = false;
  hosttest::ResetRegistrations();
}

// Overrides nothing, since the test just needs node data of a known type to find on the hook.
struct Hook : SceneHookData {
  static NodeData* Alloc() { return new Hook(); }
};

TEST(Documents, HooksSelectionMaterialsTagsAndRenderSettings) {
  hosttest::ResetRegistrations();
  // Registered before the document is allocated; the document then has the hook without any insert
  // call.
  ASSERT_TRUE(RegisterSceneHookPlugin(1069639, String("Projector Interaction"), 0, Hook::Alloc, 3000, 1));
  DocOwner d;
  BaseSceneHook* hook = d.doc->FindSceneHook(1069639);
  ASSERT_NE(hook, nullptr);
  EXPECT_NE(hook->GetNodeData<Hook>(), nullptr);
  EXPECT_EQ(hook->GetDocument(), d.doc);
  EXPECT_EQ(d.doc->FindSceneHook(1), nullptr);
  hook->GetDataInstance()->SetContainer(9200, BaseContainer(-1));

  BaseObject* a = BaseObject::Alloc(Onull);
  BaseObject* b = BaseObject::Alloc(Onull);
  BaseObject* c = BaseObject::Alloc(Onull);
  d.doc->InsertObject(a, nullptr, nullptr);
  // The second argument is the parent and the third the predecessor, so b goes below a, and c
  // follows a on the top level.
  d.doc->InsertObject(b, a, nullptr);
  d.doc->InsertObject(c, nullptr, a);
  d.doc->SetActiveObject(b);
  d.doc->SetActiveObject(c, SELECTION_ADD);
  // Adding c to the selection keeps b as the active object, while SELECTION_NEW drops both and
  // null clears the selection.
  EXPECT_EQ(d.doc->GetActiveObject(), b);
  EXPECT_EQ(d.doc->GetActiveObjects(), (std::vector<BaseObject*>{b, c}));
  d.doc->SetActiveObject(a, SELECTION_NEW);
  EXPECT_EQ(d.doc->GetActiveObjects(), (std::vector<BaseObject*>{a}));
  d.doc->SetActiveObject(nullptr);
  EXPECT_EQ(d.doc->GetActiveObject(), nullptr);

  BaseTag* protection = a->MakeTag(Tprotection);
  BaseTag* phong = a->MakeTag(Tphong);
  // The second argument names the tag to follow. Without it a tag goes to the end, so the order
  // becomes protection, texture, phong.
  BaseTag* texture = a->MakeTag(Ttexture, protection);
  EXPECT_EQ(a->GetFirstTag(), protection);
  EXPECT_EQ(protection->GetNext(), texture);
  EXPECT_EQ(texture->GetNext(), phong);
  EXPECT_EQ(a->GetTag(Tphong), phong);
  EXPECT_EQ(phong->GetObject(), a);
  EXPECT_EQ(phong->GetDocument(), d.doc);
  // Frees the tag as well, so phong must not be used after this.
  a->KillTag(Tphong);
  EXPECT_EQ(a->GetTag(Tphong), nullptr);

  BaseMaterial* m1 = BaseMaterial::Alloc(Mmaterial);
  BaseMaterial* m2 = BaseMaterial::Alloc(Mmaterial);
  m1->SetName(String("Slide"));
  m2->SetName(String("Slide"));
  d.doc->InsertMaterial(m1);
  d.doc->InsertMaterial(m2);  // at the head
  EXPECT_EQ(d.doc->GetFirstMaterial(), m2);
  // Both materials have the same name, and the search answers the first in list order, which is
  // the one inserted last.
  EXPECT_EQ(d.doc->SearchMaterial(String("Slide")), m2);
  EXPECT_TRUE(m1->IsInstanceOf(Mbase));
  BaseShader* sh = BaseShader::Alloc(Xbitmap);
  // The material owns the shader from here, and the shader reports the document of that material.
  m1->InsertShader(sh);
  EXPECT_EQ(m1->GetFirstShader(), sh);
  EXPECT_EQ(sh->GetMain(), m1);
  EXPECT_EQ(sh->GetDocument(), d.doc);

  RenderData* rd = d.doc->GetActiveRenderData();
  ASSERT_NE(rd, nullptr);
  rd->GetDataInstance()->SetInt32(5300, 1036219);
  BaseVideoPost* vp = BaseVideoPost::Alloc(1069770);
  EXPECT_EQ(vp, nullptr);  // not registered
  BaseVideoPost* builtIn = BaseVideoPost::Alloc(300001);
  rd->InsertVideoPostLast(builtIn);
  EXPECT_EQ(rd->GetFirstVideoPost(), builtIn);
  EXPECT_EQ(d.doc->GetActiveRenderData()->GetDataInstance()->GetInt32(5300), 1036219);

  // A copy of the document keeps which render setting is active.
  RenderData* second = RenderData::Alloc();
  second->SetName(String("Preview"));
  d.doc->InsertRenderData(second, rd);
  d.doc->SetActiveRenderData(second);
  auto* copy = static_cast<BaseDocument*>(d.doc->GetClone(COPYFLAGS::NONE));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetActiveRenderData(), nullptr);
  // The copy must point at its own render settings. Pointers cannot match across documents, so the
  // name shows that the right one is active.
  EXPECT_NE(copy->GetActiveRenderData(), second);
  EXPECT_EQ(copy->GetActiveRenderData()->GetName().GetUtf8(), "Preview");
  // The first setting is the copy of rd, so its video post was copied along although another
  // setting is active.
  EXPECT_EQ(copy->GetFirstRenderData()->GetFirstVideoPost()->GetType(), 300001);
  BaseDocument::Free(copy);
  hosttest::ResetRegistrations();
}

} // namespace
