// The host's own access to nodes, objects and evaluation lists: what the host keeps in them
// that no plug-in may touch.
#pragma once

#include <cinema/baselist.h>
#include <cinema/execution.h>
#include <cinema/scene.h>

#include <memory>
#include <vector>

namespace cinema {

struct NodeAccess {
  static NodeList* List(const GeListNode& node) { return node.GetList(); }
  static void SetNodeData(GeListNode& node, NodeData* data) { node.SetNodeData(data); }
  // The token links to the node hold.
  static std::shared_ptr<LinkToken> Token(const BaseList2D& node) { return node._token; }
  static void SetCache(BaseObject& op, BaseObject* cache) { op.SetCache(cache); }
  static void MarkBuilt(BaseObject& op, BUILDFLAGS flags) { op.MarkBuilt(flags); }
  static void Record(AliasTrans& trn, const BaseList2D* original, BaseList2D* copy) { trn.Record(original, copy); }
  static const std::vector<PriorityList::Entry>& Entries(const PriorityList& list) { return list._entries; }
};

} // namespace cinema
