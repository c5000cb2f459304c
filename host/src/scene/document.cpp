/*
 * Implements the scene document and the host's list of open documents. A document owns four node
 * lists (objects, materials, scene hooks, render settings), and inserting, searching, selecting
 * and copying work on them. The lower half keeps one process-wide list with an active document,
 * shared by the free functions and guarded by one mutex. Freeing a document first takes it off
 * that list. Evaluation runs the active document's passes on the calling thread or on a worker it
 * waits for.
 */
#include <cinema/general.h>
#include <cinema/scene.h>

#include "node_access.h"
#include "draw/draw_hooks.h"
#include "../plugin/registry.h"
#include "document_state.h"
#include "link_token.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace cinema {

struct LinkToken;

BaseDocument::BaseDocument() : BaseList2D(Dbase, Dbase), _state(std::make_shared<DocumentState>()) {
  _objects.owner = this;
  _materials.owner = this;
  _hooks.owner = this;
  _renderData.owner = this;
}

BaseDocument* BaseDocument::Alloc() {
  auto* doc = new (std::nothrow) BaseDocument();
  if (!doc) return nullptr;
  if (RenderData* rd = RenderData::Alloc()) {
    rd->SetName(String("My Render Setting"));
    doc->InsertRenderData(rd);
    // Must follow the insertion: SetActiveRenderData ignores a render setting whose document is
    // not this one.
    doc->SetActiveRenderData(rd);
  }
  for (const auto& hook : hostreg::SceneHooks())
    if (BaseSceneHook* h = BaseSceneHook::Alloc(hook.id)) DocumentAccess::Hooks(*doc).Append(h);
  return doc;
}

// Bare on purpose of copying: without the render setting and scene hooks that Alloc adds, as
// CopyInto fills the lists from the source.
C4DAtom* BaseDocument::MakeEmpty() const { return new (std::nothrow) BaseDocument(); }

namespace {
void ForgetListedDocument(BaseDocument* doc);
}

void BaseDocument::Free(BaseDocument*& doc) {
  // A freed document must not stay listed or active: a queued evaluation would reach it.
  if (doc) ForgetListedDocument(doc);
  delete doc;
  doc = nullptr;
}

BaseDocument::~BaseDocument() {
  // The lists are emptied in the body, while _state and the other members still exist; members are
  // destroyed only after it ends.
  BeginDestruction();
  _objects.FreeAll();
  _materials.FreeAll();
  _hooks.FreeAll();
  _renderData.FreeAll();
  hostdraw::ForgetDocument(this);
}

void BaseDocument::InsertObject(BaseObject* op, BaseObject* parent, BaseObject* pred, Bool) {
  if (!op) return;
  // pred counts only when it is in this document and directly under the given parent (null for top
  // level); otherwise it is ignored and op goes under parent or to the front of the top level.
  if (pred && pred->GetDocument() == this && pred->GetUp() == parent) op->InsertAfter(pred);
  else if (parent) op->InsertUnder(parent);
  else _objects.InsertFirst(op);
}

void BaseDocument::InsertMaterial(BaseMaterial* mat, BaseMaterial* pred) {
  if (!mat) return;
  if (pred && NodeAccess::List(*pred) == &_materials) mat->InsertAfter(pred);
  else _materials.InsertFirst(mat);
}

BaseMaterial* BaseDocument::SearchMaterial(const String& name) const {
  for (BaseMaterial* m = GetFirstMaterial(); m; m = m->GetNext())
    if (m->GetName() == name) return m;
  return nullptr;
}

namespace {
// Visits parents before their children, and children before the next sibling. The links are read
// after f returns, so f must not move or free op.
template <typename F>
void Walk(BaseObject* op, F&& f) {
  for (; op; op = op->GetNext()) {
    f(op);
    Walk(op->GetDown(), f);
  }
}
} // namespace

BaseObject* BaseDocument::SearchObject(const String& name) const {
  BaseObject* found = nullptr;
  // Walk cannot stop early, so the test of found keeps the first match in tree order.
  Walk(GetFirstObject(), [&](BaseObject* op) {
    if (!found && op->GetName() == name) found = op;
  });
  return found;
}

BaseObject* BaseDocument::GetActiveObject() const {
  BaseObject* found = nullptr;
  Walk(GetFirstObject(), [&](BaseObject* op) {
    if (!found && op->GetBit(BIT_ACTIVE)) found = op;
  });
  return found;
}

std::vector<BaseObject*> BaseDocument::GetActiveObjects(GETACTIVEOBJECTFLAGS flags) const {
  std::vector<BaseObject*> out;
  const bool children = flags == GETACTIVEOBJECTFLAGS::CHILDREN;
  // With CHILDREN, selection is inherited at any depth: if A is active and neither its child B nor
  // B's child C is, the result is A, B, C. With other flags it is A alone. The result is in tree
  // order, each object once.
  std::function<void(BaseObject*, bool)> walk = [&](BaseObject* op, bool parentActive) {
    for (; op; op = op->GetNext()) {
      const bool active = op->GetBit(BIT_ACTIVE);
      if (active || (children && parentActive)) out.push_back(op);
      walk(op->GetDown(), active || (children && parentActive));
    }
  };
  walk(GetFirstObject(), false);
  return out;
}

void BaseDocument::SetActiveObject(BaseObject* op, Int32 mode) {
  // Runs before op is checked, so SELECTION_NEW with a null op clears the whole selection.
  if (mode == SELECTION_NEW) Walk(GetFirstObject(), [](BaseObject* o) { o->DelBit(BIT_ACTIVE); });
  if (!op || op->GetDocument() != this) return;
  if (mode == SELECTION_SUB) op->DelBit(BIT_ACTIVE);
  else op->SetBit(BIT_ACTIVE);
}

BaseSceneHook* BaseDocument::FindSceneHook(Int32 id) const {
  for (BaseSceneHook* h = GetFirstSceneHook(); h; h = h->GetNext())
    if (h->GetType() == id) return h;
  return nullptr;
}

RenderData* BaseDocument::GetActiveRenderData() const {
  if (_activeRender) {
    // The token outlives its render data; a freed one no longer resolves.
    BaseList2D* node = nullptr;
    for (RenderData* rd = GetFirstRenderData(); rd; rd = rd->GetNext())
      if (NodeAccess::Token(*rd) == _activeRender) node = rd;
    if (node) return static_cast<RenderData*>(node);
  }
  // Reached when no setting was made active or the active one is no longer in the list; null only
  // if the list is empty.
  return GetFirstRenderData();
}

void BaseDocument::InsertRenderData(RenderData* rd, RenderData* pred) {
  if (!rd) return;
  if (pred && NodeAccess::List(*pred) == &_renderData) rd->InsertAfter(pred);
  else _renderData.Append(rd);
}

void BaseDocument::SetActiveRenderData(RenderData* rd) {
  if (rd && rd->GetDocument() == this) _activeRender = NodeAccess::Token(*rd);
}

Bool BaseDocument::CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const {
  // A whole document is copied with its links re-pointed at its own nodes, unless the
  // caller translates them itself.
  if (!trn) {
    AliasTrans own;
    // The second call takes the path below with a translator. Links are translated only once all
    // four lists are copied, since a link may lead to a node copied later.
    if (!CopyInto(dst, flags, &own)) return false;
    own.Translate(false);
    return true;
  }
  auto* d = static_cast<BaseDocument*>(dst);
  auto copyList = [&](const NodeList& from, NodeList& to) {
    // The destination's old nodes go first, so dst must be another document than this one. A
    // failed clone returns false and leaves dst partly filled.
    to.FreeAll();
    for (GeListNode* n = from.first; n; n = n->GetNext()) {
      auto* copy = static_cast<GeListNode*>(n->GetClone(flags, trn));
      if (!copy) return false;
      to.Append(copy);
    }
    return true;
  };
  if (!copyList(_objects, d->_objects) || !copyList(_materials, d->_materials) || !copyList(_hooks, d->_hooks) ||
      !copyList(_renderData, d->_renderData))
    return false;
  // The copy's active render setting is the one at the original's active position.
  d->_activeRender.reset();
  const RenderData* active = GetActiveRenderData();
  // Both lists are walked in step, as the copies were appended in source order: if the second of
  // three settings is active, the second copy becomes active.
  for (RenderData *rd = GetFirstRenderData(), *cd = d->GetFirstRenderData(); rd && cd; rd = rd->GetNext(), cd = cd->GetNext())
    if (rd == active) d->_activeRender = NodeAccess::Token(*cd);
  d->_changed = _changed;
  d->_name = _name;
  d->_path = _path;
  return BaseList2D::CopyInto(dst, flags | COPYFLAGS::NO_HIERARCHY, trn);
}

DocumentState& BaseDocument::State() const { return *_state; }

// ---- the host's documents ----

namespace {
// Shared by the functions below, which keep two rules: no document is listed twice, and active is
// null or one of the listed.
struct Documents {
  std::mutex lock;  // guards list and active
  std::vector<BaseDocument*> list;
  BaseDocument* active = nullptr;
};
Documents& TheDocuments() {
  static Documents docs;
  return docs;
}

void ForgetListedDocument(BaseDocument* doc) {
  Documents& d = TheDocuments();
  std::lock_guard guard(d.lock);
  d.list.erase(std::remove(d.list.begin(), d.list.end(), doc), d.list.end());
  // Comes after the erase so that doc cannot be picked again. With A, B, C listed and B active,
  // forgetting B makes C active.
  if (d.active == doc) d.active = d.list.empty() ? nullptr : d.list.back();
}
} // namespace

BaseDocument* GetActiveDocument() {
  Documents& d = TheDocuments();
  std::lock_guard guard(d.lock);
  // Created under the lock, so two threads asking at once get the same new document.
  if (!d.active) {
    d.active = BaseDocument::Alloc();
    if (d.active) d.list.push_back(d.active);
  }
  return d.active;
}

void SetActiveDocument(BaseDocument* doc) {
  Documents& d = TheDocuments();
  {
    // The lock ends with this block, before EventAdd, because std::mutex cannot be taken again by
    // the thread that holds it.
    std::lock_guard guard(d.lock);
    if (doc && std::find(d.list.begin(), d.list.end(), doc) == d.list.end()) d.list.push_back(doc);
    if (d.active == doc) return;
    d.active = doc;
  }
  // Open windows hear of the switch as of any other change.
  EventAdd();
}

void InsertBaseDocument(BaseDocument* doc) {
  Documents& d = TheDocuments();
  std::lock_guard guard(d.lock);
  if (doc && std::find(d.list.begin(), d.list.end(), doc) == d.list.end()) d.list.push_back(doc);
}

void AddMissingSceneHooks() {
  std::vector<BaseDocument*> docs;
  {
    Documents& d = TheDocuments();
    std::lock_guard guard(d.lock);
    // Works on a copy of the list, so the lock is not held while hooks are allocated. The
    // documents must stay alive until the loop ends.
    docs = d.list;
  }
  const auto hooks = hostreg::SceneHooks();
  for (BaseDocument* doc : docs)
    for (const auto& hook : hooks)
      if (!doc->FindSceneHook(hook.id))
        if (BaseSceneHook* h = BaseSceneHook::Alloc(hook.id)) DocumentAccess::Hooks(*doc).Append(h);
}

namespace {
std::atomic<bool> g_evaluateOnWorker{false};
} // namespace

Bool EvaluateActiveDocument(Bool changeEvent) {
  // Refuses a nested pass on this thread. The depth is counted per thread, so a worker's pass does
  // not show here.
  if (InEvaluation()) return false;
  BaseDocument* doc = GetActiveDocument();
  if (!doc) return false;
  // A redraw still evaluates on the main thread: that is the main-thread pass work left
  // off the main thread asks for with its redraw.
  if (!changeEvent || !g_evaluateOnWorker) return doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
  // As during playback and drags: the pass runs on another thread while the main thread
  // waits for it, so nothing is drawn during it and its main-thread jobs wait in the queue.
  Bool ok = false;
  std::thread worker([&] { ok = doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE); });
  // ok is written by the worker and read only after join, which orders the two without a lock.
  worker.join();
  return ok;
}

BaseDocument* GetFirstDocument() {
  // Makes sure a document exists, and must come before the lock below since it takes the same one.
  GetActiveDocument();
  Documents& d = TheDocuments();
  std::lock_guard guard(d.lock);
  return d.list.empty() ? nullptr : d.list.front();
}

BaseDocument* BaseDocument::GetNext() const {
  Documents& d = TheDocuments();
  std::lock_guard guard(d.lock);
  auto it = std::find(d.list.begin(), d.list.end(), this);
  // Null both for the last document and for one that is not listed.
  if (it == d.list.end() || ++it == d.list.end()) return nullptr;
  return *it;
}

void KillDocument(BaseDocument*& doc) {
  if (!doc) return;
  Documents& d = TheDocuments();
  bool wasActive = false;
  {
    std::lock_guard guard(d.lock);
    auto it = std::find(d.list.begin(), d.list.end(), doc);
    if (it != d.list.end()) d.list.erase(it);
    if (d.active == doc) {
      // Remembered here because active has already moved on when the event is sent, after the
      // document is freed.
      wasActive = true;
      d.active = d.list.empty() ? nullptr : d.list.back();
    }
  }
  // Outside the lock, since Free takes it again through ForgetListedDocument; it also sets the
  // caller's pointer to null.
  BaseDocument::Free(doc);
  // Without documents left, GetActiveDocument makes a new one.
  if (wasActive) EventAdd();
}

} // namespace cinema

namespace hostdoc {

void EvaluateOnWorkerThread(bool on) { cinema::g_evaluateOnWorker = on; }
bool EvaluatesOnWorkerThread() { return cinema::g_evaluateOnWorker; }
bool EvaluateActiveDocument() { return cinema::EvaluateActiveDocument(true); }

void FreeAllDocuments() {
  auto& d = cinema::TheDocuments();
  std::vector<cinema::BaseDocument*> docs;
  {
    std::lock_guard guard(d.lock);
    // Emptying the list first lets each Free take the lock itself, and no document about to be
    // freed can become active meanwhile.
    docs.swap(d.list);
    d.active = nullptr;
  }
  for (auto* doc : docs) cinema::BaseDocument::Free(doc);
}

} // namespace hostdoc
