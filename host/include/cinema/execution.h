// Evaluation of a document: the thread an evaluation runs on, the priority list that
// node plug-ins add themselves to, what a generator learns about the build, the
// translation of links in copies, and the kinds of undo step.
#pragma once

#include <cinema/baselist.h>
#include <cinema/shading.h>

#include <map>
#include <memory>
#include <vector>

namespace cinema {

class BaseObject;

// Build flags of a pass: an editor pass has none, a render pass 2 or 4 (mask 6).
enum class BUILDFLAGS : Int32 { NONE = 0, INTERNALRENDERER = 2, EXTERNALRENDERER = 4 };
constexpr BUILDFLAGS operator|(BUILDFLAGS a, BUILDFLAGS b) { return BUILDFLAGS(Int32(a) | Int32(b)); }
constexpr Int32 BUILDFLAGS_RENDER_MASK = 6;

// Priorities of the evaluation: entries below the generator stage run before it,
// the others after it.
enum : Int32 { EXECUTIONPRIORITY_INITIAL = 1000, EXECUTIONPRIORITY_GENERATOR = 5000 };

enum class EXECUTIONFLAGS : Int32;

// Filled by AddToExecution; the host runs each entry's Execute at its priority.
class BWHOST_API PriorityList {
public:
  void Add(GeListNode* node, Int32 priority, EXECUTIONFLAGS flags);
  struct Entry {
    GeListNode* node;
    Int32 priority;
    EXECUTIONFLAGS flags;
  };
private:
  std::vector<Entry> _entries;  // in the order they were added
  friend struct NodeAccess;
};

// What a generator is told while it builds its cache.
class BWHOST_API HierarchyHelp {
public:
  HierarchyHelp(BaseDocument* doc, BUILDFLAGS flags, BaseThread* thread) : _doc(doc), _flags(flags), _thread(thread) {}
  BaseDocument* GetDocument() const { return _doc; }
  BUILDFLAGS GetBuildFlags() const { return _flags; }
  BaseThread* GetThread() const { return _thread; }
private:
  BaseDocument* _doc;
  BUILDFLAGS _flags;
  BaseThread* _thread;
};

// Pairs of originals and copies made while it is handed to GetClone; Translate then
// points the copies' container links at the copies of their targets.
class BWHOST_API AliasTrans {
public:
  static AliasTrans* Alloc();
  static void Free(AliasTrans*& trn);
  Bool Init(const BaseDocument* doc);
  // The copy made of original, or null.
  BaseList2D* GetCopy(const BaseList2D* original) const;
  // Re-points links; with prune, links to nodes without a living copy are cleared.
  void Translate(Bool prune);
private:
  // Called by every node copied with this translation.
  void Record(const BaseList2D* original, BaseList2D* copy);
  friend struct NodeAccess;
  struct Pair {
    std::shared_ptr<LinkToken> original;
    std::shared_ptr<LinkToken> copy;
  };
  std::map<const BaseList2D*, Pair> _pairs;
};

// Kinds of undo step.
enum class UNDOTYPE : Int32 {
  NONE = 0,
  // The node's own state: name, container, bits, node data (and, of objects, matrix and tags).
  CHANGE = 40,
  // The container only.
  CHANGE_SMALL = 41,
  // A node just inserted: undoing removes and frees it.
  NEWOBJ = 44,
  // The node's bits (selection).
  BITS = 48,
};

} // namespace cinema
