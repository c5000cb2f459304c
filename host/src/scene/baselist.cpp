/*
 * Implements the node tree that scene elements are built on, with their parameters, copying,
 * change counters and links. Nodes hang in sibling chains below a parent or in a NodeList, and the
 * document is found by climbing to the root and asking its list's owner. Structural edits and
 * SetDirty draw ticks from one shared counter and pass them on to the document an object belongs
 * to. A BaseLink holds a node's token, not its address, and destruction clears that token first,
 * so links turn null before the node is taken apart.
 */
#include <cinema/baselist.h>
#include <cinema/description.h>
#include <cinema/execution.h>
#include <cinema/polygon.h>
#include <cinema/scene.h>

#include "node_access.h"
#include "link_token.h"
#include "document_state.h"

#include <atomic>
#include <random>

namespace cinema {

GeMarker GeMarker::MakeNew() {
  // A process-random prefix and a counter: unique within the run, unlikely to meet a
  // marker loaded from another run.
  static const UInt64 prefix = [] {
    std::random_device rd;
    return (UInt64(rd()) << 32) ^ rd();
  }();
  static std::atomic<UInt64> counter{0};
  // The first marker gets 1. The number is stored low byte first in bytes 8 to 15, so 258 gives
  // byte 8 the value 2 and byte 9 the value 1.
  const UInt64 n = ++counter;
  GeMarker m;
  for (int i = 0; i < 8; ++i) {
    m._bytes[size_t(i)] = UChar(prefix >> (8 * i));
    m._bytes[size_t(8 + i)] = UChar(n >> (8 * i));
  }
  return m;
}

// ---- C4DAtom ----

Bool C4DAtom::IsInstanceOf(Int32 type) const { return type == _type || type == _family; }

// Node data gets the first say: it can refuse, or end the call with PARAM_SET in flags. Otherwise
// the value goes to the name, the object's placement or deform mode, or the container. Only the
// first level of id is looked at here.
Bool C4DAtom::SetParameter(const DescID& id, const GeData& data, DESCFLAGS_SET flags) {
  auto* node = dynamic_cast<GeListNode*>(this);
  if (node && node->GetNodeData()) {
    if (!node->GetNodeData()->SetDParameter(node, id, data, flags)) return false;
    if ((Int32(flags) & Int32(DESCFLAGS_SET::PARAM_SET)) != 0) return true;
  }
  auto* list = dynamic_cast<BaseList2D*>(this);
  if (!list || id.GetDepth() == 0) return false;
  if (id[0].id == ID_BASELIST_NAME) {
    if (data.GetType() != DA_STRING) return false;
    list->SetName(data.GetString());
    return true;
  }
  if (auto* op = dynamic_cast<BaseObject*>(list)) {
    // The object's placement is its matrix, not container entries.
    switch (id[0].id) {
      case ID_BASEOBJECT_REL_POSITION:
      case ID_BASEOBJECT_REL_ROTATION:
      case ID_BASEOBJECT_REL_SCALE: {
        // A value of the wrong type is refused rather than stored in the container, where
        // GetParameter would never read it back.
        if (data.GetType() != DA_VECTOR) return false;
        const Vector v = data.GetVector();
        if (id[0].id == ID_BASEOBJECT_REL_POSITION) op->SetRelPos(v);
        else if (id[0].id == ID_BASEOBJECT_REL_ROTATION) op->SetRelRot(v);
        else op->SetRelScale(v);
        return true;
      }
      case ID_BASEOBJECT_GENERATOR_FLAG:
        if (data.GetType() != DA_LONG) return false;
        op->SetDeformMode(data.GetInt32() != 0);
        return true;
      default: break;
    }
  }
  list->GetDataInstance()->SetData(id[0].id, data);
  list->SetDirty(DIRTYFLAGS::DATA);
  return true;
}

// Mirrors SetParameter: what is diverted from the container there is read from the same place
// here.
Bool C4DAtom::GetParameter(const DescID& id, GeData& data, DESCFLAGS_GET flags) const {
  auto* node = dynamic_cast<const GeListNode*>(this);
  if (node && node->GetNodeData()) {
    if (!node->GetNodeData()->GetDParameter(node, id, data, flags)) return false;
    if ((Int32(flags) & Int32(DESCFLAGS_GET::PARAM_GET)) != 0) return true;
  }
  auto* list = dynamic_cast<const BaseList2D*>(this);
  if (!list || id.GetDepth() == 0) return false;
  if (id[0].id == ID_BASELIST_NAME) {
    data = GeData(list->GetName());
    return true;
  }
  if (auto* op = dynamic_cast<const BaseObject*>(list)) {
    switch (id[0].id) {
      case ID_BASEOBJECT_REL_POSITION: data = GeData(op->GetRelPos()); return true;
      case ID_BASEOBJECT_REL_ROTATION: data = GeData(op->GetRelRot()); return true;
      case ID_BASEOBJECT_REL_SCALE: data = GeData(op->GetRelScale()); return true;
      case ID_BASEOBJECT_GENERATOR_FLAG: data = GeData(Int32(op->GetDeformMode() ? 1 : 0)); return true;
      default: break;
    }
  }
  const GeData* d = list->GetDataInstance()->GetDataPointer(id[0].id);
  // An id with no container entry is reported as a failure, not as a default value.
  if (!d) return false;
  data = *d;
  return true;
}

// MSG_UPDATE marks the node dirty before its node data hears of it, so a handler already sees the
// new count. Without node data every message counts as handled.
Bool C4DAtom::Message(Int32 type, void* data) {
  auto* node = dynamic_cast<GeListNode*>(this);
  // Points or polygons were edited in place: whatever was built from them is stale.
  if (type == MSG_UPDATE)
    if (auto* list = dynamic_cast<BaseList2D*>(this)) list->SetDirty(DIRTYFLAGS::DATA);
  if (node && node->GetNodeData()) return node->GetNodeData()->Message(node, type, data);
  return true;
}

C4DAtom* C4DAtom::GetClone(COPYFLAGS flags, AliasTrans* trn) const {
  C4DAtom* dst = MakeEmpty();
  if (!dst) return nullptr;
  if (!CopyInto(dst, flags, trn)) {
    // A partly filled copy is thrown away. Deleting it clears its token, so a pair already
    // recorded in trn yields null from GetCopy.
    delete dst;
    return nullptr;
  }
  return dst;
}

Bool C4DAtom::CopyTo(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  // The types must match exactly, because CopyInto casts dst without a check.
  if (!dst || dst == this || dst->_type != _type) return false;
  return CopyInto(dst, flags, trn);
}

// ---- GeListNode ----

GeListNode::~GeListNode() {
  Remove();
  FreeChildren();
  FreeNodeData();
}

void GeListNode::FreeNodeData() {
  if (!_nodeData) return;
  // Moved out first, so _nodeData is already null while Free runs and a nested call returns at
  // once.
  std::unique_ptr<NodeData> data = std::move(_nodeData);
  data->Free(this);
}

// The node takes ownership of data.
void GeListNode::SetNodeData(NodeData* data) {
  _nodeData.reset(data);
  if (data) data->AttachTo(this);
}

void GeListNode::FreeChildren() {
  while (_down) {
    GeListNode* child = _down;
    // Removing the child moves _down on to its next sibling, which is what ends the loop.
    child->Remove();
    delete child;
  }
}

GeListNode* GeListNode::GetDownLast() const {
  GeListNode* n = _down;
  while (n && n->_next) n = n->_next;
  return n;
}

namespace {
// An object joined or left a document's tree, or moved within it.
void NoteHierarchyChange(const GeListNode& node) {
  if (BaseDocument* doc = TreeDocument(node)) NoteObjectChange(doc, HDIRTYFLAGS::OBJECT_HIERARCHY, NextDirtyTick());
}
} // namespace

// Takes the node, with its children still below it, out of its chain. Only a node without a
// predecessor is referenced by its parent or list head, hence the order of the tests.
void GeListNode::Unlink() {
  if (!_pred && !_up && !_list && !_next) return;
  // Noted while the links still stand: once they are cleared, the old document can no longer be
  // found.
  NoteHierarchyChange(*this);
  if (_pred) _pred->_next = _next;
  else if (_up) _up->_down = _next;
  else if (_list && _list->first == this) _list->first = _next;
  if (_next) _next->_pred = _pred;
  _next = _pred = _up = nullptr;
  _list = nullptr;
}

void GeListNode::Remove() { Unlink(); }

namespace {
// Counts the node as its own ancestor. The insert methods use it to refuse a move into the node's
// own subtree, which would close a loop.
bool IsAncestor(const GeListNode* maybeAncestor, const GeListNode* node) {
  for (const GeListNode* n = node; n; n = n->GetUp())
    if (n == maybeAncestor) return true;
  return false;
}
} // namespace

void GeListNode::InsertBefore(GeListNode* next) {
  if (!next || next == this || IsAncestor(this, next)) return;
  // Unlinking comes before next's links are read, as it may change them. To move A in front of its
  // direct successor B, B's _pred must already be null, or A would become its own predecessor.
  Unlink();
  _next = next;
  _pred = next->_pred;
  _up = next->_up;
  _list = next->_list;
  if (_pred) _pred->_next = this;
  else if (_up) _up->_down = this;
  else if (_list) _list->first = this;
  next->_pred = this;
  // Unlink told the document the node left; this tells the one it joined, which may be another.
  NoteHierarchyChange(*this);
}

void GeListNode::InsertAfter(GeListNode* pred) {
  if (!pred || pred == this || IsAncestor(this, pred)) return;
  Unlink();
  // There is always a predecessor here, so neither the parent's _down nor the list's first needs
  // changing.
  _pred = pred;
  _next = pred->_next;
  _up = pred->_up;
  _list = pred->_list;
  if (_next) _next->_pred = this;
  pred->_next = this;
  NoteHierarchyChange(*this);
}

void GeListNode::InsertUnder(GeListNode* parent) {
  if (!parent || IsAncestor(this, parent)) return;
  Unlink();
  // _list stays null for a child: the list is found through the root of its tree.
  _up = parent;
  _next = parent->_down;
  if (_next) _next->_pred = this;
  parent->_down = this;
  NoteHierarchyChange(*this);
}

void GeListNode::InsertUnderLast(GeListNode* parent) {
  if (!parent || IsAncestor(this, parent)) return;
  GeListNode* last = parent->GetDownLast();
  // Already in last place, so nothing moves and no change is noted.
  if (last == this) return;
  if (last) InsertAfter(last);
  else InsertUnder(parent);
}

BaseDocument* GeListNode::GetDocument() const {
  const GeListNode* root = this;
  while (root->_up) root = root->_up;
  if (!root->_list || !root->_list->owner) return nullptr;
  C4DAtom* owner = root->_list->owner;
  if (auto* doc = dynamic_cast<BaseDocument*>(owner)) return doc;
  // The owner may itself be a node, as with a shader in its owner's list; the search then goes on
  // from there.
  if (auto* node = dynamic_cast<GeListNode*>(owner)) return node->GetDocument();
  return nullptr;
}

// Returns whether the bit changed, so setting one that is already set gives false. Bits outside 0
// to 127 are refused.
Bool GeListNode::ChangeNBit(Int32 bit, NBITCONTROL control) {
  if (bit < 0 || bit >= 128) return false;
  const bool before = _nbits.test(size_t(bit));
  switch (control) {
    case NBITCONTROL::SET: _nbits.set(size_t(bit)); break;
    case NBITCONTROL::CLEAR: _nbits.reset(size_t(bit)); break;
    case NBITCONTROL::TOGGLE: _nbits.flip(size_t(bit)); break;
  }
  return before != _nbits.test(size_t(bit));
}

// ---- NodeList ----

GeListNode* NodeList::GetLast() const {
  GeListNode* n = first;
  while (n && n->GetNext()) n = n->GetNext();
  return n;
}

void NodeList::InsertFirst(GeListNode* node) {
  if (!node) return;
  if (first) {
    node->InsertBefore(first);
  } else {
    // An empty list has no neighbour to take links from, so the node is detached and made the head
    // by hand.
    node->Remove();
    node->_list = this;
    first = node;
    NoteHierarchyChange(*node);
  }
}

void NodeList::Append(GeListNode* node) {
  if (!node) return;
  if (GeListNode* last = GetLast()) node->InsertAfter(last);
  else InsertFirst(node);
}

void NodeList::FreeAll() {
  while (first) {
    GeListNode* n = first;
    // Remove moves first on to the next node before this one is deleted.
    n->Remove();
    delete n;
  }
}

// ---- BaseList2D ----

BaseList2D::BaseList2D(Int32 type, Int32 family)
    : GeListNode(type, family), _marker(GeMarker::MakeNew()), _token(std::make_shared<LinkToken>()) {
  // Links share this token and may outlive the node; its node pointer is what tells them whether
  // the target still exists.
  _token->node = this;
  // The owner lets a shader's GetDocument climb from the list to this node's document.
  _shaders.owner = this;
}

BaseList2D::~BaseList2D() {
  BeginDestruction();
  _shaders.FreeAll();
}

// Clears the token first, so that links read null while the children and node data are being
// freed. A second call, such as the one from the destructor, finds nothing left to do.
void BaseList2D::BeginDestruction() {
  _token->node = nullptr;
  // Children go first, while this node is still whole for them to look at.
  FreeChildren();
  FreeNodeData();
}

void BaseList2D::SetName(const String& name) {
  _name = name;
  SetDirty(DIRTYFLAGS::DATA);
}

void BaseList2D::SetData(const BaseContainer& bc, Bool add) {
  if (!add) {
    *GetDataInstance() = bc;
  } else {
    for (Int32 i = 0; i < bc.GetCount(); ++i) _data.SetData(bc.GetIndexId(i), *bc.GetIndexData(i));
  }
  SetDirty(DIRTYFLAGS::DATA);
}

namespace {
std::atomic<UInt32> g_dirtyTick{0};
} // namespace

UInt32 NextDirtyTick() { return ++g_dirtyTick; }

// Finds a document only for objects, and only if the root's list belongs to it directly. Unlike
// GetDocument it does not climb on through an owning node.
BaseDocument* TreeDocument(const GeListNode& node) {
  if (node.GetClassification() != Obase) return nullptr;
  const GeListNode* root = &node;
  while (root->GetUp()) root = root->GetUp();
  const NodeList* list = NodeAccess::List(*root);
  return list ? dynamic_cast<BaseDocument*>(list->owner) : nullptr;
}

void NoteObjectChange(BaseDocument* doc, HDIRTYFLAGS flags, UInt32 tick) {
  if (!doc) return;
  DocumentState& s = DocumentAccess::State(*doc);
  const Int32 f = Int32(flags);
  if (f & Int32(HDIRTYFLAGS::OBJECT)) s.objectTick.store(tick);
  if (f & Int32(HDIRTYFLAGS::OBJECT_MATRIX)) s.matrixTick.store(tick);
  if (f & Int32(HDIRTYFLAGS::OBJECT_HIERARCHY)) s.hierarchyTick.store(tick);
}

void BaseList2D::SetDirty(DIRTYFLAGS flags) {
  const UInt32 f = UInt32(flags);
  UInt32 tick = 0;
  // Each flag gets a tick of its own, and tick keeps the last. With the counter at 10, two flags
  // get 11 and 12, and the document is given 12.
  for (size_t bit = 0; bit < _dirty.size(); ++bit)
    if (f & (1u << bit)) tick = _dirty[bit] = ++g_dirtyTick;
  // No flag matched a counter, so there is nothing to pass on.
  if (!tick) return;
  // The document's counters follow its objects' data and matrices (as GetHDirty reads them).
  const UInt32 object = UInt32(DIRTYFLAGS::DATA) | UInt32(DIRTYFLAGS::CACHE);
  const UInt32 matrix = UInt32(DIRTYFLAGS::MATRIX);
  if ((f & (object | matrix)) == 0) return;
  if (BaseDocument* doc = TreeDocument(*this))
    NoteObjectChange(doc,
                     HDIRTYFLAGS(((f & object) ? Int32(HDIRTYFLAGS::OBJECT) : 0) |
                                 ((f & matrix) ? Int32(HDIRTYFLAGS::OBJECT_MATRIX) : 0)),
                     tick);
}

// The sum changes when one of the asked flags is set again: ticks 11 and 12 give 23, and a new
// tick 13 for the first gives 25. Compare it with an earlier value for the same flags; the number
// alone says nothing.
UInt32 BaseList2D::GetDirty(DIRTYFLAGS flags) const {
  const UInt32 f = UInt32(flags);
  UInt32 sum = 0;
  for (size_t bit = 0; bit < _dirty.size(); ++bit)
    if (f & (1u << bit)) sum += _dirty[bit];
  return sum;
}

Bool BaseList2D::FindUniqueID(Int32 appId, const Char*& data, Int& size) const {
  if (appId != MAXON_CREATOR_ID) return false;
  data = reinterpret_cast<const Char*>(_marker.Bytes().data());
  size = GeMarker::SIZE;
  return true;
}

// A 64-bit FNV-1a hash of the marker, so a copy made with PRESERVE_IDENTITY has the same GUID as
// its original.
UInt64 BaseList2D::GetGUID() const {
  UInt64 h = 0xcbf29ce484222325ull;
  for (UChar b : _marker.Bytes()) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

BaseShader* BaseList2D::GetFirstShader() const { return static_cast<BaseShader*>(_shaders.first); }

void BaseList2D::InsertShader(BaseShader* shader, BaseShader* pred) {
  if (!shader) return;
  // A pred from another node's list is ignored and the shader goes first, or it would end up in
  // that other list.
  if (pred && NodeAccess::List(*pred) == &_shaders) shader->InsertAfter(pred);
  else _shaders.InsertFirst(shader);
}

// Fills dst, which must be of the same type, replacing its shaders and, unless NO_HIERARCHY is
// set, its children. The token is not copied, so links to the original do not follow the copy. On
// failure dst is left partly filled.
Bool BaseList2D::CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  auto* d = static_cast<BaseList2D*>(dst);
  if (trn) NodeAccess::Record(*trn, this, d);
  d->_name = _name;
  d->_data = _data;
  d->_bits = _bits;
  // Without this flag the target keeps the marker it already has.
  if (HasFlag(flags, COPYFLAGS::PRESERVE_IDENTITY)) d->_marker = _marker;
  d->_shaders.FreeAll();
  for (BaseShader* s = GetFirstShader(); s; s = s->GetNext()) {
    auto* copy = static_cast<BaseShader*>(s->GetClone(flags, trn));
    if (!copy) return false;
    d->_shaders.Append(copy);
  }
  // Node data: the copy gets its own, initialised as a clone, then filled by CopyTo.
  if (GetNodeData() && d->GetNodeData())
    if (!GetNodeData()->CopyTo(d->GetNodeData(), this, d, flags, trn)) return false;
  if (!HasFlag(flags, COPYFLAGS::NO_HIERARCHY)) {
    // Children in order, in place of what the target held.
    d->FreeChildren();
    for (GeListNode* c = GetDown(); c; c = c->GetNext()) {
      auto* copy = static_cast<GeListNode*>(c->GetClone(flags, trn));
      if (!copy) return false;
      // Appending keeps the order of the originals; InsertUnder would reverse it.
      copy->InsertUnderLast(d);
    }
  }
  return true;
}

// ---- BaseLink ----

BaseLink* BaseLink::Alloc() { return new (std::nothrow) BaseLink(); }
void BaseLink::Free(BaseLink*& link) {
  delete link;
  link = nullptr;
}

// Anything that is not a BaseList2D, null included, empties the link.
void BaseLink::SetLink(C4DAtom* node) {
  auto* list = dynamic_cast<BaseList2D*>(node);
  _token = list ? NodeAccess::Token(*list) : nullptr;
}

BaseList2D* BaseLink::ForceGetLink() const { return _token ? _token->node.load() : nullptr; }

BaseList2D* BaseLink::GetLink(const BaseDocument* doc, Int32 instanceOf) const {
  BaseList2D* node = ForceGetLink();
  if (!node) return nullptr;
  // The document itself is let through by the last test, as it is a valid target though it does
  // not sit in its own tree.
  if (doc && node->GetDocument() != doc && node != static_cast<const BaseList2D*>(doc)) return nullptr;
  // An instanceOf of 0 accepts every type.
  if (instanceOf && !node->IsInstanceOf(instanceOf)) return nullptr;
  return node;
}

// Compares the live targets, so an empty link equals one whose target has been freed.
Bool BaseLink::operator==(const BaseLink& o) const { return ForceGetLink() == o.ForceGetLink(); }

} // namespace cinema
