// Undo: each step holds what its nodes were before the change (or which node was new)
// and puts it back in the reverse order of recording.
#include <cinema/scene.h>

#include "node_access.h"
#include "document_state.h"
#include "link_token.h"

namespace cinema {

namespace {

// An object's change leaves its children alone; the children of any other node (the
// shaders under a shader) are part of it.
COPYFLAGS SnapshotFlags(const C4DAtom& node) {
  if (dynamic_cast<const BaseObject*>(&node)) return COPYFLAGS::NO_HIERARCHY | COPYFLAGS::PRESERVE_IDENTITY;
  return COPYFLAGS::PRESERVE_IDENTITY;
}

// Copies node into target, or into a new node when target is null. The node's tags and
// shaders are copied anew, so links among the node and its own tags and shaders are made
// to point at the new ones (a material's link to its own colour shader survives undo).
C4DAtom* CopyOwnLinks(const C4DAtom& node, C4DAtom* target) {
  AliasTrans trn;
  C4DAtom* copy = target;
  if (!copy) copy = node.GetClone(SnapshotFlags(node), &trn);
  else if (!node.CopyTo(target, SnapshotFlags(node), &trn)) copy = nullptr;
  if (copy) trn.Translate(false);
  return copy;
}

} // namespace

Bool BaseDocument::StartUndo() {
  DocumentState& s = State();
  std::lock_guard guard(s.undoLock);
  ++s.depth;
  return true;
}

Bool BaseDocument::AddUndo(UNDOTYPE type, void* data) {
  auto* node = dynamic_cast<BaseList2D*>(static_cast<C4DAtom*>(data));
  if (!node) return false;
  // A document's change is its container: a copy of it would hold the whole scene, and
  // putting that back would replace every node the caller may still hold.
  if (type == UNDOTYPE::CHANGE && dynamic_cast<BaseDocument*>(node)) type = UNDOTYPE::CHANGE_SMALL;
  UndoEntry entry;
  entry.type = type;
  entry.node = NodeAccess::Token(*node);
  switch (type) {
    case UNDOTYPE::CHANGE: {
      // Taken outside the lock: the copy runs the plug-in's Init and CopyTo.
      entry.snapshot.reset(CopyOwnLinks(*node, nullptr));
      if (!entry.snapshot) return false;
      break;
    }
    case UNDOTYPE::CHANGE_SMALL: entry.container = node->GetData(); break;
    case UNDOTYPE::BITS: entry.bits = node->GetAllBits(); break;
    case UNDOTYPE::NEWOBJ: break;
    default: return false;
  }
  DocumentState& s = State();
  std::lock_guard guard(s.undoLock);
  if (s.depth == 0) return false;
  s.open.entries.push_back(std::move(entry));
  return true;
}

Bool BaseDocument::EndUndo() {
  DocumentState& s = State();
  std::lock_guard guard(s.undoLock);
  if (s.depth == 0) return false;
  if (--s.depth == 0 && !s.open.entries.empty()) {
    s.redo.clear();
    s.undo.push_back(std::move(s.open));
    s.open = UndoStep();
  }
  return true;
}

Int32 BaseDocument::GetUndoStepCount() const {
  DocumentState& s = State();
  std::lock_guard guard(s.undoLock);
  return Int32(s.undo.size());
}

Int32 BaseDocument::GetRedoStepCount() const {
  DocumentState& s = State();
  std::lock_guard guard(s.undoLock);
  return Int32(s.redo.size());
}

namespace {

// What the entry's node is now, so that the restore can itself be taken back.
// False when the node's present state cannot be kept.
bool Capture(const UndoEntry& entry, UndoEntry& out) {
  BaseList2D* node = entry.node ? entry.node->node.load() : nullptr;
  out.type = entry.type;
  out.node = entry.node;
  if (!node) return true;
  switch (entry.type) {
    case UNDOTYPE::CHANGE:
      out.snapshot.reset(CopyOwnLinks(*node, nullptr));
      return out.snapshot != nullptr;
    case UNDOTYPE::CHANGE_SMALL: out.container = node->GetData(); return true;
    case UNDOTYPE::BITS: out.bits = node->GetAllBits(); return true;
    default: return false;
  }
}

void Restore(UndoEntry& entry) {
  BaseList2D* node = entry.node ? entry.node->node.load() : nullptr;
  if (!node) return;
  switch (entry.type) {
    case UNDOTYPE::CHANGE:
      if (CopyOwnLinks(*entry.snapshot, node)) node->SetDirty(DIRTYFLAGS::DATA | DIRTYFLAGS::MATRIX);
      break;
    case UNDOTYPE::CHANGE_SMALL: node->SetData(entry.container, false); break;
    case UNDOTYPE::BITS:
      node->DelBit(~0);
      node->SetBit(entry.bits);
      break;
    case UNDOTYPE::NEWOBJ: delete node; break;
    default: break;
  }
}

} // namespace

Bool BaseDocument::DoUndo(Bool multiple) {
  (void)multiple;
  UndoStep step;
  {
    DocumentState& s = State();
    std::lock_guard guard(s.undoLock);
    if (s.undo.empty()) return false;
    step = std::move(s.undo.back());
    s.undo.pop_back();
  }
  // Restored outside the lock: the copies run the plug-in's CopyTo.
  UndoStep back;
  back.entries.resize(step.entries.size());
  for (size_t i = step.entries.size(); i-- > 0;) {
    if (!Capture(step.entries[i], back.entries[i])) back.redoable = false;
    Restore(step.entries[i]);
  }
  {
    DocumentState& s = State();
    std::lock_guard guard(s.undoLock);
    if (back.redoable) s.redo.push_back(std::move(back));
    else s.redo.clear();
  }
  SetChanged();
  return true;
}

Bool BaseDocument::DoRedo() {
  UndoStep step;
  {
    DocumentState& s = State();
    std::lock_guard guard(s.undoLock);
    if (s.redo.empty()) return false;
    step = std::move(s.redo.back());
    s.redo.pop_back();
  }
  // The entries go forward in recording order; what they replace becomes the undo again.
  UndoStep again;
  again.entries.resize(step.entries.size());
  for (size_t i = 0; i < step.entries.size(); ++i) {
    if (!Capture(step.entries[i], again.entries[i])) again.redoable = false;
    Restore(step.entries[i]);
  }
  {
    DocumentState& s = State();
    std::lock_guard guard(s.undoLock);
    s.undo.push_back(std::move(again));
  }
  SetChanged();
  return true;
}

} // namespace cinema
