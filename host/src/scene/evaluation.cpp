// Evaluation passes: Execute by priority around the generator stage, then every
// generator asked for its objects (generators inside caches included).
#include <cinema/general.h>
#include <cinema/objects.h>
#include <cinema/plugins.h>
#include <cinema/polygon.h>
#include <maxon/output.h>

#include "node_access.h"
#include "../plugin/registry.h"
#include "document_state.h"
#include "system/system_state.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace cinema {

void PriorityList::Add(GeListNode* node, Int32 priority, EXECUTIONFLAGS flags) {
  if (node) _entries.push_back({node, priority, flags});
}

namespace {

Int32 ObjectInfo(const BaseObject* op) {
  hostreg::NodePlugin plugin;
  return hostreg::FindNodePlugin(Obase, op->GetType(), plugin) ? plugin.info : 0;
}

template <typename F>
void WalkObjects(BaseObject* op, F&& f) {
  while (op) {
    // The next one is taken first: f may move op elsewhere.
    BaseObject* next = op->GetNext();
    f(op);
    WalkObjects(op->GetDown(), f);
    op = next;
  }
}

// An entry to run, held by a link: an Execute may free the node of a later entry.
struct Job {
  BaseLink node;
  Int32 priority;
  EXECUTIONFLAGS flags;
};

bool RunJob(const Job& job, BaseDocument* doc, BaseThread* bt, EXECUTIONFLAGS pass) {
  BaseList2D* node = job.node.ForceGetLink();
  if (!node) return true;
  const EXECUTIONFLAGS flags = job.flags | pass;
  if (auto* op = dynamic_cast<BaseObject*>(node)) {
    auto* data = op->GetNodeData<ObjectData>();
    return !data || data->Execute(op, doc, bt, job.priority, flags) == EXECUTIONRESULT::OK;
  }
  if (auto* hook = dynamic_cast<BaseSceneHook*>(node)) {
    auto* data = hook->GetNodeData<SceneHookData>();
    return !data || data->Execute(hook, doc, bt, job.priority, flags) == EXECUTIONRESULT::OK;
  }
  return true;
}

bool Within(const BaseObject* node, const BaseObject* root) {
  for (const BaseObject* n = node; n; n = n->GetUp())
    if (n == root) return true;
  return false;
}

// Builds the cache of every generator from op on, and of the generators in those caches.
// The host's cube as a mesh: six outward-facing quads, each mapped whole (UVW 0..1).
BaseObject* CubeMesh(const BaseObject* cube) {
  const Vector size = cube->GetDataInstance()->GetVector(PRIM_CUBE_LEN, Vector(200.0));
  const Vector h(std::abs(size.x) / 2, std::abs(size.y) / 2, std::abs(size.z) / 2);
  PolygonObject* mesh = PolygonObject::Alloc(8, 6);
  UVWTag* uvw = UVWTag::Alloc(6);
  if (!mesh || !uvw) {
    BaseObject* m = mesh;
    BaseObject::Free(m);
    BaseTag* t = uvw;
    BaseTag::Free(t);
    return nullptr;
  }
  Vector* p = mesh->GetPointW();
  for (Int32 i = 0; i < 8; ++i) p[i] = Vector(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
  // Each face's normal, (b - a) x (d - a), points outward.
  const CPolygon faces[6] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  for (Int32 i = 0; i < 6; ++i) {
    mesh->GetPolygonW()[i] = faces[i];
    uvw->SetSlow(i, UVWStruct{Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)});
  }
  mesh->InsertTag(uvw);
  mesh->SetName(cube->GetName());
  return mesh;
}

bool BuildCaches(BaseObject* op, BaseDocument* doc, const HierarchyHelp& hh, BaseThread* bt) {
  for (; op; op = op->GetNext()) {
    if (bt && bt->TestBreak()) return false;
    if (op->GetType() == Ocube && op->CheckCache(&hh)) {
      if (BaseObject* mesh = CubeMesh(op)) {
        NodeAccess::SetCache(*op, mesh);
        op->SetDirty(DIRTYFLAGS::CACHE);
      }
      NodeAccess::MarkBuilt(*op, hh.GetBuildFlags());
    }
    auto* data = op->GetNodeData<ObjectData>();
    if (data && (ObjectInfo(op) & OBJECT_GENERATOR) != 0 && !op->GetDeformMode()) {
      // Switched off: nothing generated is left; switched on again it builds anew.
      if (op->GetCache()) {
        NodeAccess::SetCache(*op, nullptr);
        op->SetDirty(DIRTYFLAGS::CACHE);
      }
    } else if (data && (ObjectInfo(op) & OBJECT_GENERATOR) != 0) {
      data->CheckDirty(op, doc);
      // Asked on every pass: the generator judges reuse itself (CheckCache, its own
      // tests) and hands back its old cache to keep it.
      BaseObject* old = op->GetCache();
      BaseObject* built = data->GetVirtualObjects(op, &hh);
      // A root must stand free or come out of the old cache; anything else belongs
      // to someone else and is left where it is.
      const bool usable = !built || built == old || (built->GetUp() == nullptr && NodeAccess::List(*built) == nullptr) ||
                          (old && Within(built, old));
      if (usable && built != old) {
        NodeAccess::SetCache(*op, built);
        op->SetDirty(DIRTYFLAGS::CACHE);
      }
      // This call is the reference of the next CheckCache, whatever it decided.
      NodeAccess::MarkBuilt(*op, hh.GetBuildFlags());
      if (!BuildCaches(op->GetCache(), doc, hh, bt)) return false;
    }
    if (!BuildCaches(op->GetDown(), doc, hh, bt)) return false;
  }
  return true;
}

} // namespace

namespace {
thread_local int t_evaluationDepth = 0;
struct EvaluationScope {
  EvaluationScope() { ++t_evaluationDepth; }
  ~EvaluationScope() { --t_evaluationDepth; }
};
} // namespace

Bool InEvaluation() { return t_evaluationDepth > 0; }

Bool BaseDocument::ExecutePasses(BaseThread* bt, Bool animation, Bool expressions, Bool caches, BUILDFLAGS flags) {
  (void)animation;
  std::lock_guard guard(State().evaluationLock);
  const EvaluationScope scope;
  try {
    PriorityList list;
    if (expressions) {
      WalkObjects(GetFirstObject(), [&](BaseObject* op) {
        if ((ObjectInfo(op) & OBJECT_CALL_ADDEXECUTION) == 0) return;
        if (auto* data = op->GetNodeData<ObjectData>()) data->AddToExecution(op, &list);
      });
      for (BaseSceneHook* hook = GetFirstSceneHook(); hook; hook = hook->GetNext())
        if (auto* data = hook->GetNodeData<SceneHookData>()) data->AddToExecution(hook, &list);
    }
    std::vector<Job> jobs;
    for (const auto& e : NodeAccess::Entries(list)) {
      Job job{BaseLink(), e.priority, e.flags};
      job.node.SetLink(e.node);
      jobs.push_back(job);
    }
    // Equal priorities keep the order in which they were added (document order).
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.priority < b.priority; });

    bool ok = true;
    const EXECUTIONFLAGS pass =
        (Int32(flags) & BUILDFLAGS_RENDER_MASK) != 0 ? EXECUTIONFLAGS::RENDER : EXECUTIONFLAGS::NONE;
    auto run = [&](bool beforeGenerators) {
      for (const Job& job : jobs) {
        if ((job.priority < EXECUTIONPRIORITY_GENERATOR) != beforeGenerators) continue;
        if (bt && bt->TestBreak()) return false;
        if (!RunJob(job, this, bt, pass)) ok = false;
      }
      return true;
    };
    if (!run(true)) return false;
    if (caches) {
      const HierarchyHelp hh(this, flags, bt);
      if (!BuildCaches(GetFirstObject(), this, hh, bt)) return false;
    }
    if (!run(false)) return false;
    return ok;
  } catch (...) {
    hostconsole::SayCaughtFailure("Evaluation stopped");
    return false;
  }
}

} // namespace cinema
