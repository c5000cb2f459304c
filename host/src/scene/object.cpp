/*
 * Makes, frees, copies and measures scene nodes. Nodes made here, apart from render settings, pass
 * through Finish, which adds defaults unless the node is a clone, then plug-in data and its Init.
 * An object owns its tags and its cache through lists whose owner pointer leads back to it;
 * GetObject, GetCacheParent and the global matrices rely on that pointer. Setters raise dirty
 * counts or report to the document. MarkBuilt records the counts, and CheckCache compares with
 * them to tell whether the cache must be built again.
 */
#include <cinema/objects.h>
#include <cinema/plugins.h>
#include <cinema/polygon.h>
#include <cinema/scene.h>

#include "node_access.h"
#include "document_state.h"
#include "../plugin/registry.h"
#include "object_defaults.h"

#include <cmath>

namespace cinema {

namespace {

// Ids at or above this are plug-in ids; below are the host's own types.
constexpr Int32 kFirstPluginId = 1000000;
// Host types above that range that carry only a container.
constexpr Int32 kOpaqueHostTypes[] = {1036751};

bool IsHostType(Int32 type) {
  if (type > 0 && type < kFirstPluginId) return true;
  for (Int32 t : kOpaqueHostTypes)
    if (t == type) return true;
  return false;
}

// Gives a node of a registered plug-in type its node data and runs its Init.
// Host types need none. False for an unknown plug-in type or a failed Init.
bool AttachPluginData(GeListNode* node, Int32 family, Int32 type, bool isClone) {
  hostreg::NodePlugin plugin;
  if (!hostreg::FindNodePlugin(family, type, plugin)) return IsHostType(type);
  NodeData* data = plugin.allocator ? plugin.allocator() : nullptr;
  if (!data) return false;
  NodeAccess::SetNodeData(*node, data);
  return data->Init(node, isClone);
}

// Takes over the node: the caller gets it back complete, or gets null with the node deleted.
// Defaults come before the plug-in's Init, so Init can overwrite them.
template <typename T>
T* Finish(T* node, Int32 family, Int32 type, bool isClone) {
  if (!node) return nullptr;
  // Built-in types start with their defaults; a clone takes the original's container.
  if (!isClone) ApplyHostDefaults(node);
  if (!AttachPluginData(node, family, type, isClone)) {
    delete node;
    return nullptr;
  }
  return node;
}

template <typename T>
void FreeNode(T*& node) {
  if (!node) return;
  node->Remove();
  delete node;
  node = nullptr;
}

} // namespace

// ---- BaseObject ----

BaseObject::BaseObject(Int32 type) : BaseList2D(type, Obase) {
  _tags.owner = this;
  // The cache root hangs in a list of its own, so cache objects find their document
  // through the generator.
  _cacheList.owner = this;
}

BaseObject* BaseObject::Alloc(Int32 type) {
  // Types with data of their own come empty, as from a scene file.
  if (type == Opolygon) return PolygonObject::Alloc(0, 0);
  return Finish(new (std::nothrow) BaseObject(type), Obase, type, false);
}
void BaseObject::Free(BaseObject*& op) { FreeNode(op); }
C4DAtom* BaseObject::MakeEmpty() const { return Finish(new (std::nothrow) BaseObject(_type), Obase, _type, true); }

BaseObject::~BaseObject() {
  BeginDestruction();
  // Both lists are emptied in the body, while their owner pointer still leads to a BaseObject that
  // GetObject and GetCacheParent can recognise by dynamic_cast.
  _tags.FreeAll();
  _cacheList.FreeAll();
}

namespace {
bool SameRotation(const Mat3& a, const Mat3& b) {
  auto close = [](const Vector& x, const Vector& y) { return (x - y).GetSquaredLength() <= 1e-24; };
  return close(a.v1, b.v1) && close(a.v2, b.v2) && close(a.v3, b.v3);
}
// Takes the scale out so that only directions are compared; a mirrored axis still counts as a
// changed rotation.
Mat3 Normalized(const Mat3& m) { return Mat3(m.v1.GetNormalized(), m.v2.GetNormalized(), m.v3.GetNormalized()); }
} // namespace

// Many angles give the same matrix: after SetRelRot with a heading of 2 pi + 0.1, a mere move
// worked back through MatrixToHPB could yield 0.1. So _rot is derived anew only when the
// normalized axes differ from those it gives.
void BaseObject::SetMl(const Matrix& m) {
  // The angles set last stay while the matrix keeps their rotation (a move, a scale).
  if (!SameRotation(Normalized(m.GetSqMat()), HPBToMatrix(_rot).GetSqMat())) _rot = MatrixToHPB(m);
  _ml = m;
  SetDirty(DIRTYFLAGS::MATRIX);
}

// Puts the present scale onto the new rotation: axes of length 2, 1 and 1 keep those lengths. The
// scale must be read before _ml is replaced.
void BaseObject::SetRelRot(const Vector& hpb) {
  const Vector scale = GetRelScale();
  const Matrix r = HPBToMatrix(hpb);
  _ml = Matrix(_ml.off, r.v1 * scale.x, r.v2 * scale.y, r.v3 * scale.z);
  _rot = hpb;
  SetDirty(DIRTYFLAGS::MATRIX);
}

Vector BaseObject::GetRelScale() const { return Vector(_ml.v1.GetLength(), _ml.v2.GetLength(), _ml.v3.GetLength()); }

// Builds the axes from _rot, not from the present matrix, so an object scaled to zero gets its
// rotation back when scaled up again.
void BaseObject::SetRelScale(const Vector& scale) {
  const Matrix r = HPBToMatrix(_rot);
  _ml = Matrix(_ml.off, r.v1 * scale.x, r.v2 * scale.y, r.v3 * scale.z);
  SetDirty(DIRTYFLAGS::MATRIX);
}

Int32 BaseObject::GetInfo() const {
  hostreg::NodePlugin plugin;
  if (hostreg::FindNodePlugin(Obase, GetType(), plugin)) return plugin.info;
  switch (GetType()) {
    case Ocube: return OBJECT_GENERATOR;
    case Opolygon: return OBJECT_POINTOBJECT | OBJECT_POLYGONOBJECT;
    default: return 0;
  }
}

Bool BaseObject::GetDeformMode() const { return GetDataInstance()->GetBool(ID_BASEOBJECT_GENERATOR_FLAG, true); }

void BaseObject::SetDeformMode(Bool on) {
  // Setting the same value must not raise the DATA count, or CheckCache would ask for a needless
  // build.
  if (GetDeformMode() == on) return;
  GetDataInstance()->SetBool(ID_BASEOBJECT_GENERATOR_FLAG, on);
  SetDirty(DIRTYFLAGS::DATA);
}

namespace {

// Starts inside out, so the first point sets both corners. Until then they form no usable box, and
// callers must test empty first.
struct Box {
  Vector low{1e300, 1e300, 1e300};
  Vector high{-1e300, -1e300, -1e300};
  bool empty = true;
  void Add(const Vector& p) {
    low = Vector(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Vector(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    empty = false;
  }
};

void OwnBox(const BaseObject* op, Vector& mp, Vector& rad);

// Adds the boxes of op, its following siblings and their children, each in the frame m.
void AddHierarchy(const BaseObject* op, const Matrix& m, Box& box) {
  for (; op; op = op->GetNext()) {
    const Matrix mo = m * op->GetMl();
    Vector mp, rad;
    OwnBox(op, mp, rad);
    // An object without extent adds nothing, not even its origin. Otherwise the bits of i pick a
    // corner's signs: i = 5 gives +x, -y, +z. All eight corners are transformed, as a rotated box
    // can reach furthest at any of them.
    if (rad.x > 0 || rad.y > 0 || rad.z > 0)
      for (int i = 0; i < 8; ++i)
        box.Add(mo * (mp + Vector(i & 1 ? rad.x : -rad.x, i & 2 ? rad.y : -rad.y, i & 4 ? rad.z : -rad.z)));
    AddHierarchy(op->GetDown(), mo, box);
  }
}

// The box of one object, without its children: a generator's is the box of its cache.
void OwnBox(const BaseObject* op, Vector& mp, Vector& rad) {
  mp = rad = Vector();
  // The identity matrix gives the box in the generator's own frame; AddHierarchy applies the cache
  // root's local matrix. A cache without extent leaves both vectors zero.
  if (const BaseObject* cache = op->GetCache()) {
    Box box;
    AddHierarchy(cache, Matrix(), box);
    if (!box.empty) {
      mp = (box.low + box.high) * 0.5;
      rad = (box.high - box.low) * 0.5;
    }
    return;
  }
  if (const auto* poly = dynamic_cast<const PolygonObject*>(op)) {
    Box box;
    const Vector* p = poly->GetPointR();
    for (Int32 i = 0; p && i < poly->GetPointCount(); ++i) box.Add(p[i]);
    if (!box.empty) {
      mp = (box.low + box.high) * 0.5;
      rad = (box.high - box.low) * 0.5;
    }
    return;
  }
  // A cube without a cache is measured from its size: 200 gives a radius of 100, and abs keeps a
  // negative size from giving a negative radius.
  if (op->GetType() == Ocube) {
    const Vector size = op->GetDataInstance()->GetVector(PRIM_CUBE_LEN, Vector(200.0));
    rad = Vector(std::abs(size.x), std::abs(size.y), std::abs(size.z)) * 0.5;
    return;
  }
  if (const auto* data = op->GetNodeData<ObjectData>()) data->GetDimension(op, &mp, &rad);
}

} // namespace

Vector BaseObject::GetMp() const {
  Vector mp, rad;
  OwnBox(this, mp, rad);
  return mp;
}

Vector BaseObject::GetRad() const {
  Vector mp, rad;
  OwnBox(this, mp, rad);
  return rad;
}

namespace {

// Feeds in the eight bytes one by one, lowest first, in wrapping arithmetic. The order of calls
// matters, and two different states can still meet in one value.
UInt32 Mix(UInt32 h, UInt64 v) {
  for (int i = 0; i < 8; ++i) {
    h ^= UInt32((v >> (8 * i)) & 0xff);
    h *= 16777619u;
  }
  return h;
}

// Hashes op and everything below it. GetHDirty passes siblings as false, so the neighbours of the
// object asked about stay out.
UInt32 MixSubtree(UInt32 h, const BaseObject* op, HDIRTYFLAGS flags, bool siblings) {
  const Int32 f = Int32(flags);
  for (; op; op = siblings ? op->GetNext() : nullptr) {
    if (f & Int32(HDIRTYFLAGS::OBJECT)) {
      h = Mix(h, op->GetDirty(DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE));
      // Editor mode fills the upper half, render mode the lower: 1 and 2 give 0x100000002. The
      // casts to UInt32 keep a negative render mode from spreading upwards.
      h = Mix(h, UInt64(UInt32(op->GetEditorMode())) << 32 | UInt32(op->GetRenderMode()));
    }
    if (f & Int32(HDIRTYFLAGS::OBJECT_MATRIX)) h = Mix(h, op->GetDirty(DIRTYFLAGS::MATRIX));
    // The identity, not the address: a new object where a freed one was is a change.
    if (f & Int32(HDIRTYFLAGS::OBJECT_HIERARCHY)) h = Mix(h, op->GetGUID());
    h = MixSubtree(h, op->GetDown(), flags, true);
    // Without it, A with child B and A followed by sibling B would feed in the same GUIDs in the
    // same order.
    if (f & Int32(HDIRTYFLAGS::OBJECT_HIERARCHY)) h = Mix(h, 0x5eedull);  // end of a child list
  }
  return h;
}

} // namespace

UInt32 BaseObject::GetHDirty(HDIRTYFLAGS flags) const { return MixSubtree(2166136261u, this, flags, false); }

UInt32 BaseDocument::GetHDirty(HDIRTYFLAGS flags) const {
  // The document keeps the tick of its objects' latest change of each kind, so asking
  // costs the same for ten objects or a hundred thousand.
  const DocumentState& s = DocumentAccess::State(*this);
  const Int32 f = Int32(flags);
  UInt32 h = 2166136261u;
  if (f & Int32(HDIRTYFLAGS::OBJECT)) h = Mix(h, s.objectTick.load());
  if (f & Int32(HDIRTYFLAGS::OBJECT_MATRIX)) h = Mix(h, s.matrixTick.load());
  if (f & Int32(HDIRTYFLAGS::OBJECT_HIERARCHY)) h = Mix(h, s.hierarchyTick.load());
  return h;
}

// Null for an object that hangs in no list, or whose list belongs to something other than an
// object.
BaseObject* BaseObject::GetCacheParent() const {
  const BaseObject* root = this;
  while (root->GetUp()) root = root->GetUp();
  // Only a generator's cache list is owned by an object (tag lists hold no objects).
  const NodeList* list = NodeAccess::List(*root);
  return list ? dynamic_cast<BaseObject*>(list->owner) : nullptr;
}

// A cache root has no parent, so its generator's matrix stands in, and so on outwards through
// nested generators.
Matrix BaseObject::GetUpMg() const {
  if (const BaseObject* up = GetUp()) return up->GetMg();
  const BaseObject* generator = GetCacheParent();
  return generator ? generator->GetMg() : Matrix();
}

Matrix BaseObject::GetMg() const { return GetUpMg() * _ml; }

// GetMg is the upper matrix times _ml, so its inverse goes on the left. SetMl keeps _rot in step.
void BaseObject::SetMg(const Matrix& m) { SetMl(~GetUpMg() * m); }

void BaseObject::SetRelPos(const Vector& v) {
  _ml.off = v;
  SetDirty(DIRTYFLAGS::MATRIX);
}

void BaseObject::SetEditorMode(Int32 mode) {
  if (mode == _editorMode) return;
  _editorMode = mode;
  // SetDirty is not called: MixSubtree hashes the modes by value, and the change is reported to
  // the document directly.
  NoteObjectChange(TreeDocument(*this), HDIRTYFLAGS::OBJECT, NextDirtyTick());
}

void BaseObject::SetRenderMode(Int32 mode) {
  if (mode == _renderMode) return;
  _renderMode = mode;
  NoteObjectChange(TreeDocument(*this), HDIRTYFLAGS::OBJECT, NextDirtyTick());
}

BaseTag* BaseObject::GetFirstTag() const { return static_cast<BaseTag*>(_tags.first); }

// nr counts only tags of this type, as it is lowered only after the type matches: 1 gives the
// second. A negative nr finds nothing.
BaseTag* BaseObject::GetTag(Int32 type, Int32 nr) const {
  for (BaseTag* t = GetFirstTag(); t; t = t->GetNext())
    if (t->GetType() == type && nr-- == 0) return t;
  return nullptr;
}

void BaseObject::InsertTag(BaseTag* tag, BaseTag* pred) {
  if (!tag) return;
  if (pred && pred->GetObject() == this) tag->InsertAfter(pred);
  else _tags.InsertFirst(tag);
}

BaseTag* BaseObject::MakeTag(Int32 type, BaseTag* pred) {
  BaseTag* tag = BaseTag::Alloc(type);
  if (!tag) return nullptr;
  if (pred && pred->GetObject() == this) tag->InsertAfter(pred);
  else _tags.Append(tag);
  return tag;
}

void BaseObject::KillTag(Int32 type, Int32 nr) {
  BaseTag* tag = GetTag(type, nr);
  BaseTag::Free(tag);
}

// Takes ownership of the cache. The early return matters: going on with the same pointer would
// delete the cache being set. Null only clears.
void BaseObject::SetCache(BaseObject* cache) {
  BaseObject* old = GetCache();
  if (cache == old) return;
  // Unlinked before the old cache is deleted, in case it hangs somewhere beneath it.
  if (cache) cache->Remove();
  if (old) {
    old->Remove();
    delete old;
  }
  if (cache) _cacheList.InsertFirst(cache);
}

// True until MarkBuilt has run once; after that each asked bit's count is compared with the one
// recorded for it.
Bool BaseObject::IsDirty(DIRTYFLAGS flags) const {
  if (!_built) return true;
  const UInt32 f = UInt32(flags);
  for (size_t bit = 0; bit < _builtDirty.size(); ++bit)
    if ((f & (1u << bit)) && GetDirty(DIRTYFLAGS(Int32(1u << bit))) != _builtDirty[bit]) return true;
  return false;
}

// True asks for a build: no cache, changed data, or a cache built for another render mode. Without
// hh the mode counts as 0.
Bool BaseObject::CheckCache(const HierarchyHelp* hh) const {
  if (!GetCache() || IsDirty(DIRTYFLAGS::DATA)) return true;
  const Int32 mode = hh ? Int32(hh->GetBuildFlags()) & BUILDFLAGS_RENDER_MASK : 0;
  return mode != (Int32(_builtFlags) & BUILDFLAGS_RENDER_MASK);
}

// Records the counts as they stand now, so a change made before this call counts as already built
// in.
void BaseObject::MarkBuilt(BUILDFLAGS flags) {
  for (size_t bit = 0; bit < _builtDirty.size(); ++bit) _builtDirty[bit] = GetDirty(DIRTYFLAGS(Int32(1u << bit)));
  _built = true;
  _builtFlags = flags;
}

Bool BaseObject::CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  auto* d = static_cast<BaseObject*>(dst);
  d->_ml = _ml;
  d->_rot = _rot;
  d->_editorMode = _editorMode;
  d->_renderMode = _renderMode;
  // Init may already have put tags on the new node; the copies would otherwise be added to them.
  d->_tags.FreeAll();
  for (BaseTag* t = GetFirstTag(); t; t = t->GetNext()) {
    auto* copy = static_cast<BaseTag*>(t->GetClone(flags, trn));
    if (!copy) return false;
    d->_tags.Append(copy);
  }
  return BaseList2D::CopyInto(dst, flags, trn);
}

// ---- tags, materials, shaders, hooks, video posts ----

BaseTag* BaseTag::Alloc(Int32 type) {
  if (type == Tuvw) return UVWTag::Alloc(0);
  if (type == Tpolygonselection) return SelectionTag::Alloc(type);
  if (type == Ttexture) return Finish(new (std::nothrow) TextureTag(), Tbase, type, false);
  return Finish(new (std::nothrow) BaseTag(type), Tbase, type, false);
}
// Without this override a cloned texture tag would be a plain BaseTag.
C4DAtom* TextureTag::MakeEmpty() const { return Finish(new (std::nothrow) TextureTag(), Tbase, Ttexture, true); }
void BaseTag::Free(BaseTag*& tag) { FreeNode(tag); }
C4DAtom* BaseTag::MakeEmpty() const { return Finish(new (std::nothrow) BaseTag(_type), Tbase, _type, true); }
BaseObject* BaseTag::GetObject() const {
  NodeList* list = NodeAccess::List(*this);
  return list ? dynamic_cast<BaseObject*>(list->owner) : nullptr;
}

BaseMaterial* BaseMaterial::Alloc(Int32 type) { return Finish(new (std::nothrow) BaseMaterial(type), Mbase, type, false); }
void BaseMaterial::Free(BaseMaterial*& mat) { FreeNode(mat); }
C4DAtom* BaseMaterial::MakeEmpty() const { return Finish(new (std::nothrow) BaseMaterial(_type), Mbase, _type, true); }

BaseShader* BaseShader::Alloc(Int32 type) { return Finish(new (std::nothrow) BaseShader(type), Xbase, type, false); }
void BaseShader::Free(BaseShader*& sh) { FreeNode(sh); }
C4DAtom* BaseShader::MakeEmpty() const { return Finish(new (std::nothrow) BaseShader(_type), Xbase, _type, true); }
// The owner is taken from the topmost shader's list, so a nested shader gives the same answer as
// its root.
BaseList2D* BaseShader::GetMain() const {
  const GeListNode* root = this;
  while (root->GetUp()) root = root->GetUp();
  NodeList* list = NodeAccess::List(*root);
  return list ? dynamic_cast<BaseList2D*>(list->owner) : nullptr;
}

BaseSceneHook* BaseSceneHook::Alloc(Int32 type) {
  return Finish(new (std::nothrow) BaseSceneHook(type), SHbase, type, false);
}
C4DAtom* BaseSceneHook::MakeEmpty() const { return Finish(new (std::nothrow) BaseSceneHook(_type), SHbase, _type, true); }

BaseVideoPost* BaseVideoPost::Alloc(Int32 type) {
  return Finish(new (std::nothrow) BaseVideoPost(type), VPbase, type, false);
}
void BaseVideoPost::Free(BaseVideoPost*& vp) { FreeNode(vp); }
C4DAtom* BaseVideoPost::MakeEmpty() const { return Finish(new (std::nothrow) BaseVideoPost(_type), VPbase, _type, true); }

// ---- RenderData ----

RenderData::RenderData() : BaseList2D(Rbase, Rbase) { _videoPosts.owner = this; }
// Does not go through Finish, so no plug-in data is looked for; ApplyHostDefaults accepts the null
// of a failed new.
RenderData* RenderData::Alloc() {
  RenderData* rd = new (std::nothrow) RenderData();
  ApplyHostDefaults(rd);
  return rd;
}
void RenderData::Free(RenderData*& rd) { FreeNode(rd); }
C4DAtom* RenderData::MakeEmpty() const { return new (std::nothrow) RenderData(); }
RenderData::~RenderData() {
  BeginDestruction();
  _videoPosts.FreeAll();
}
BaseVideoPost* RenderData::GetFirstVideoPost() const { return static_cast<BaseVideoPost*>(_videoPosts.first); }
void RenderData::InsertVideoPost(BaseVideoPost* vp, BaseVideoPost* pred) {
  if (!vp) return;
  if (pred && NodeAccess::List(*pred) == &_videoPosts) vp->InsertAfter(pred);
  else _videoPosts.InsertFirst(vp);
}
void RenderData::InsertVideoPostLast(BaseVideoPost* vp) { _videoPosts.Append(vp); }
Bool RenderData::CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  auto* d = static_cast<RenderData*>(dst);
  d->_videoPosts.FreeAll();
  for (BaseVideoPost* v = GetFirstVideoPost(); v; v = v->GetNext()) {
    auto* copy = static_cast<BaseVideoPost*>(v->GetClone(flags, trn));
    if (!copy) return false;
    d->_videoPosts.Append(copy);
  }
  return BaseList2D::CopyInto(dst, flags, trn);
}

} // namespace cinema
