// What a document keeps beside its lists: the evaluation lock, the undo steps and the
// counters of its objects' changes.
#pragma once

#include <cinema/scene.h>

#include "detail/testing_api.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cinema {

// Which file a name led to when it was read: its device and inode, whatever names it
// goes by.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct UndoEntry {
  UNDOTYPE type = UNDOTYPE::NONE;
  std::shared_ptr<LinkToken> node;
  // CHANGE: a copy of the node (of an object, without its children).
  std::unique_ptr<C4DAtom> snapshot;
  BaseContainer container;
  Int32 bits = 0;
};

struct UndoStep {
  std::vector<UndoEntry> entries;
  // A step that removed a node it had created cannot be made again.
  bool redoable = true;
};

struct DocumentState {
  // Held for a whole evaluation pass: one pass at a time per document, on any thread.
  std::recursive_mutex evaluationLock;
  // Guards undo, open and depth.
  mutable std::mutex undoLock;
  std::vector<UndoStep> undo;
  // Steps taken back, the latest last; a new step clears them.
  std::vector<UndoStep> redo;
  UndoStep open;
  Int32 depth = 0;
  // The tick of the latest change of the objects of the document's tree (generator caches
  // are seen through their generator): data, matrices, hierarchy. GetHDirty reads them
  // without walking the tree.
  std::atomic<UInt32> objectTick{0};
  std::atomic<UInt32> matrixTick{0};
  std::atomic<UInt32> hierarchyTick{0};
  // What the document's load, and the merges into it, left out of it, as the console named
  // each (the first few), and how many more: its saves name them, their files lack them too.
  std::vector<std::string> leftOut;
  Int64 leftOutMore = 0;
  // The files those loads and merges read: a save over one of them is refused, since it
  // would make the loss permanent.
  std::vector<FileIdentity> leftOutFrom;
};

// The host's own access to a document's lists.
struct DocumentAccess {
  static NodeList& Hooks(BaseDocument& doc) { return doc._hooks; }
  static DocumentState& State(const BaseDocument& doc) { return doc.State(); }
};

// The document whose object tree holds node, when node is an object of that tree (not one
// inside a generator's cache); else null.
BaseDocument* TreeDocument(const GeListNode& node);
// A change of the objects of doc's tree, of the kinds flags names, at the given tick.
void NoteObjectChange(BaseDocument* doc, HDIRTYFLAGS flags, UInt32 tick);
// A fresh tick of the host's one dirty clock.
UInt32 NextDirtyTick();

// Gives every document the host holds a hook of each registered scene hook it lacks
// (in registration order).
void AddMissingSceneHooks();

// One evaluation pass of the active document on the calling (main) thread or, for a change
// event in worker mode (see hosttest::EvaluateOnWorkerThread), on a worker while the calling
// thread waits; unless an evaluation already runs on this thread. False when none ran or
// it failed.
Bool EvaluateActiveDocument(Bool changeEvent = false);
// Whether the calling thread is inside an evaluation pass.
Bool InEvaluation();

} // namespace cinema

namespace hostdoc {
// Evaluates the active document after a change event on a worker thread while the main
// thread waits (off at start), and one such pass now.
BWHOST_TESTING_API void EvaluateOnWorkerThread(bool on);
BWHOST_TESTING_API bool EvaluatesOnWorkerThread();
BWHOST_TESTING_API bool EvaluateActiveDocument();
// Frees every document the host holds (before plug-in modules are unloaded).
BWHOST_TESTING_API void FreeAllDocuments();
} // namespace hostdoc
