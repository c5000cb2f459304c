#include <cinema/polygon.h>
#include <cinema/scene.h>

#include "../plugin/registry.h"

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
  node->SetNodeData(data);
  return data->Init(node, isClone);
}

template <typename T>
T* Finish(T* node, Int32 family, Int32 type, bool isClone) {
  if (!node) return nullptr;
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
  _tags.FreeAll();
  _cacheList.FreeAll();
}

void BaseObject::SetMl(const Matrix& m) {
  _ml = m;
  SetDirty(DIRTYFLAGS::MATRIX);
}

Matrix BaseObject::GetUpMg() const {
  const BaseObject* up = GetUp();
  return up ? up->GetMg() : Matrix();
}

Matrix BaseObject::GetMg() const { return GetUpMg() * _ml; }

void BaseObject::SetMg(const Matrix& m) { SetMl(~GetUpMg() * m); }

void BaseObject::SetRelPos(const Vector& v) {
  _ml.off = v;
  SetDirty(DIRTYFLAGS::MATRIX);
}

BaseTag* BaseObject::GetFirstTag() const { return static_cast<BaseTag*>(_tags.first); }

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

void BaseObject::SetCache(BaseObject* cache) {
  BaseObject* old = GetCache();
  if (cache == old) return;
  if (cache) cache->Remove();
  if (old) {
    old->Remove();
    delete old;
  }
  if (cache) _cacheList.InsertFirst(cache);
}

Bool BaseObject::IsDirty(DIRTYFLAGS flags) const {
  if (!_built) return true;
  const UInt32 f = UInt32(flags);
  for (size_t bit = 0; bit < _builtDirty.size(); ++bit)
    if ((f & (1u << bit)) && GetDirty(DIRTYFLAGS(Int32(1u << bit))) != _builtDirty[bit]) return true;
  return false;
}

Bool BaseObject::CheckCache(const HierarchyHelp* hh) const {
  if (!GetCache() || IsDirty(DIRTYFLAGS::DATA)) return true;
  const Int32 mode = hh ? Int32(hh->GetBuildFlags()) & BUILDFLAGS_RENDER_MASK : 0;
  return mode != (Int32(_builtFlags) & BUILDFLAGS_RENDER_MASK);
}

void BaseObject::MarkBuilt(BUILDFLAGS flags) {
  for (size_t bit = 0; bit < _builtDirty.size(); ++bit) _builtDirty[bit] = GetDirty(DIRTYFLAGS(Int32(1u << bit)));
  _built = true;
  _builtFlags = flags;
}

Bool BaseObject::CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  auto* d = static_cast<BaseObject*>(dst);
  d->_ml = _ml;
  d->_editorMode = _editorMode;
  d->_renderMode = _renderMode;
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
  return Finish(new (std::nothrow) BaseTag(type), Tbase, type, false);
}
void BaseTag::Free(BaseTag*& tag) { FreeNode(tag); }
C4DAtom* BaseTag::MakeEmpty() const { return Finish(new (std::nothrow) BaseTag(_type), Tbase, _type, true); }
BaseObject* BaseTag::GetObject() const {
  NodeList* list = GetList();
  return list ? dynamic_cast<BaseObject*>(list->owner) : nullptr;
}

BaseMaterial* BaseMaterial::Alloc(Int32 type) { return Finish(new (std::nothrow) BaseMaterial(type), Mbase, type, false); }
void BaseMaterial::Free(BaseMaterial*& mat) { FreeNode(mat); }
C4DAtom* BaseMaterial::MakeEmpty() const { return Finish(new (std::nothrow) BaseMaterial(_type), Mbase, _type, true); }

BaseShader* BaseShader::Alloc(Int32 type) { return Finish(new (std::nothrow) BaseShader(type), Xbase, type, false); }
void BaseShader::Free(BaseShader*& sh) { FreeNode(sh); }
C4DAtom* BaseShader::MakeEmpty() const { return Finish(new (std::nothrow) BaseShader(_type), Xbase, _type, true); }
BaseList2D* BaseShader::GetMain() const {
  const GeListNode* root = this;
  while (root->GetUp()) root = root->GetUp();
  NodeList* list = root->GetList();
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
RenderData* RenderData::Alloc() { return new (std::nothrow) RenderData(); }
void RenderData::Free(RenderData*& rd) { FreeNode(rd); }
C4DAtom* RenderData::MakeEmpty() const { return new (std::nothrow) RenderData(); }
RenderData::~RenderData() {
  BeginDestruction();
  _videoPosts.FreeAll();
}
BaseVideoPost* RenderData::GetFirstVideoPost() const { return static_cast<BaseVideoPost*>(_videoPosts.first); }
void RenderData::InsertVideoPost(BaseVideoPost* vp, BaseVideoPost* pred) {
  if (!vp) return;
  if (pred && pred->GetList() == &_videoPosts) vp->InsertAfter(pred);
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
