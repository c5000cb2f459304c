/*
 * Keeps a projector's switches, flat colour and group name in its own container, and the
 * document's group list in the scene hook's. Solo acts indirectly: BwReconcileSolo turns the solo
 * switches into a mute flag on each projector, and BwDarkReason reads that flag alone, so a change
 * of solo shows in the light only after a reconciliation. Asked for on another thread, that work
 * goes to the main thread as object links, guarded by one atomic flag. Groups are merged from the
 * stored list and the names the projectors carry, so a name in use appears even when it was never
 * listed.
 */
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_values.h"

#include "ground/host_ptr.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"

#include <algorithm>
#include <atomic>

namespace cinema {
namespace {

// Keys inside one entry of the stored group list; lists already written are read back through
// them.
constexpr Int32 kGroupName = 1;
constexpr Int32 kGroupCollapsed = 2;

std::string HookStr(const String& s) { return s.GetUtf8(); }

// What a switch counts as while nothing is stored. This must agree with the fallbacks in
// BwReadSwitches, or BwSetSwitch would take a real change for none.
bool SwitchDefault(int id) { return id == BW_SWITCH_ACTIVE || id == BW_SWITCH_LAMP || id == BW_SWITCH_SLIDE; }

// Siblings go by loop and children by recursion, so stack depth follows the nesting, not the
// number of objects. Projectors are searched too, so one nested under another is found.
void Collect(BaseObject* op, std::vector<BaseObject*>& out) {
  for (; op; op = op->GetNext()) {
    if (op->GetType() == ID_PROJECTOR_GENERATOR) out.push_back(op);
    Collect(op->GetDown(), out);
  }
}

BaseContainer* HookData(BaseDocument* doc) {
  if (!doc) return nullptr;
  BaseSceneHook* hook = doc->FindSceneHook(ID_PROJECTOR_SCENEHOOK);
  return hook ? hook->GetDataInstance() : nullptr;
}

// At most one reconciliation waits in the main thread's queue.
std::atomic<bool> g_soloJobPending{false};

// The answer is false on every path, since no mute has changed yet when it returns. The job reads
// the switches when it runs, so changes made to its projectors in the meantime count.
bool PostSoloReconciliation(const std::vector<BaseObject*>& projectors) {
  if (g_soloJobPending.exchange(true)) return false;
  // Links, not pointers: the objects may be gone when the job runs.
  auto links = std::make_shared<std::vector<std::shared_ptr<BaseLink>>>();
  for (BaseObject* op : projectors) {
    BaseLink* link = BaseLink::Alloc();
    if (!link) continue;
    link->SetLink(op);
    links->push_back(std::shared_ptr<BaseLink>(link, HostFree<BaseLink>()));
  }
  auto posted = maxon::ExecuteOnMainThread([links] {
    // Cleared before the switches are read, so that a request arriving during the work posts a new
    // job instead of being dropped.
    g_soloJobPending.store(false);
    std::vector<BaseObject*> alive;
    for (const auto& link : *links)
      if (auto* op = static_cast<BaseObject*>(link->ForceGetLink())) alive.push_back(op);
    // The mutes it changed show only after another pass and a redraw.
    if (BwReconcileSolo(alive)) EventAdd();
  });
  // Without a posted job nothing else would clear the flag, and every later request would be
  // turned away.
  if (!posted) g_soloJobPending.store(false);
  return false;
}

} // namespace

BwSwitches BwReadSwitches(const BaseObject* op) {
  BwSwitches s;
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return s;
  s.active = bc->GetBool(BW_SWITCH_ACTIVE, true);
  s.lamp = bc->GetBool(BW_SWITCH_LAMP, true);
  s.slide = bc->GetBool(BW_SWITCH_SLIDE, true);
  s.locked = bc->GetBool(BW_SWITCH_LOCKED, false);
  s.solo = bc->GetBool(BW_SWITCH_SOLO, false);
  s.mutedBySolo = bc->GetBool(BW_MUTED_BY_SOLO, false);
  const Vector c = ProjectorVector(bc, BW_SLIDE_OFF_COLOUR, BW_SLIDE_OFF_DEFAULT);
  s.colour[0] = c.x;
  s.colour[1] = c.y;
  s.colour[2] = c.z;
  s.group = HookStr(bc->GetString(BW_GROUP_NAME));
  s.screenWidth = ProjectorFloat(bc, PROJ_IMAGE_WIDTH, 0.0);
  s.banking = ProjectorFloat(bc, PROJ_BANKING, 0.0);
  s.freeTarget = bc->GetBool(PROJ_FREE_TARGET, false);
  return s;
}

// The pointer is tested here because BwDarkReason answers null for a missing object as well.
bool BwProjectorEmits(const BaseObject* op) { return op && !BwDarkReason(op); }

// The order of the tests picks the reason: a projector both switched off and muted says "switched
// off".
const char* BwDarkReason(const BaseObject* op) {
  if (!op) return nullptr;
  if (!op->GetDeformMode()) return "generator off";
  const BaseContainer* bc = op->GetDataInstance();
  if (!bc) return nullptr;
  if (!bc->GetBool(BW_SWITCH_ACTIVE, true)) return "switched off";
  if (!bc->GetBool(BW_SWITCH_LAMP, true)) return "lamp off";
  if (bc->GetBool(BW_MUTED_BY_SOLO, false)) return "muted by another projector's solo";
  return nullptr;
}

// Looks at the projector's own switch alone: one that is muted by solo or has its generator off
// still counts as active.
bool BwProjectorIsActive(const BaseObject* op) {
  if (!op) return false;
  const BaseContainer* bc = op->GetDataInstance();
  return bc ? bc->GetBool(BW_SWITCH_ACTIVE, true) : true;
}

void BwSetSwitch(BaseObject* op, int id, bool value) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  // An unchanged value returns early and causes no rebuild. Setting a never stored lamp switch to
  // true stores nothing, as true is its default.
  if (bc->GetBool(id, SwitchDefault(id)) == value) return;
  bc->SetBool(id, value);
  // Lock and solo change no picture: solo acts through 9107.
  if (id != BW_SWITCH_LOCKED && id != BW_SWITCH_SOLO) op->SetDirty(DIRTYFLAGS::DATA);
}

// Goes through SetParameter, not the container, so the object's own parameter handling takes part.
void BwSetReal(BaseObject* op, int id, double value) {
  if (!op || !op->GetDataInstance()) return;
  op->SetParameter(DescID(id), GeData(value), DESCFLAGS_SET::NONE);
}

void BwSetColor(BaseObject* op, const Vector& colour) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  const Vector stored = ProjectorVector(bc, BW_SLIDE_OFF_COLOUR, BW_SLIDE_OFF_DEFAULT);
  if (stored.x == colour.x && stored.y == colour.y && stored.z == colour.z) return;
  bc->SetVector(BW_SLIDE_OFF_COLOUR, colour);
  op->SetDirty(DIRTYFLAGS::DATA);
}

// An empty name takes the projector out of its group, since BwReadGroups skips empty names.
void BwSetGroup(BaseObject* op, const std::string& group) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  bc->SetString(BW_GROUP_NAME, String(group));
}

std::vector<BaseObject*> BwCollectProjectors(BaseDocument* doc) {
  std::vector<BaseObject*> out;
  if (doc) Collect(doc->GetFirstObject(), out);
  return out;
}

bool BwReconcileSolo(BaseDocument* doc) {
  if (!doc) return false;
  return BwReconcileSolo(BwCollectProjectors(doc));
}

// Needs all projectors at once, because one solo decides for the rest: with A, B and C and solo on
// B, A and C are muted; when B's solo goes off, both are freed.
bool BwReconcileSolo(const std::vector<BaseObject*>& projectors) {
  if (projectors.empty()) return false;
  if (!GeIsMainThread()) return PostSoloReconciliation(projectors);
  bool solo = false;
  for (const BaseObject* op : projectors)
    if (op && op->GetDataInstance() && op->GetDataInstance()->GetBool(BW_SWITCH_SOLO, false)) solo = true;
  bool changed = false;
  for (BaseObject* op : projectors) {
    BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
    if (!bc) continue;
    const bool muted = bc->GetBool(BW_MUTED_BY_SOLO, false);
    const bool wanted = solo ? !bc->GetBool(BW_SWITCH_SOLO, false) : false;
    // Writing only differences makes a repeated call return false and dirty nothing.
    if (muted == wanted) continue;
    bc->SetBool(BW_MUTED_BY_SOLO, wanted);
    op->SetDirty(DIRTYFLAGS::DATA);
    changed = true;
  }
  return changed;
}

std::vector<BwGroup> BwReadGroups(BaseDocument* doc) {
  std::vector<BwGroup> groups;
  if (!doc) return groups;
  if (const BaseContainer* hook = HookData(doc)) {
    if (const BaseContainer* list = hook->GetContainerInstance(BW_GROUP_LIST)) {
      // Entries are numbered from 0 without gaps, and the first missing one ends the list.
      for (Int32 i = 0;; ++i) {
        const BaseContainer* entry = list->GetContainerInstance(i);
        if (!entry) break;
        BwGroup g{HookStr(entry->GetString(kGroupName)), entry->GetBool(kGroupCollapsed, false)};
        // A name listed twice is one group, where it is first listed.
        const bool listed =
            std::any_of(groups.begin(), groups.end(), [&](const BwGroup& other) { return other.name == g.name; });
        if (!g.name.empty() && !listed) groups.push_back(std::move(g));
      }
    }
  }
  // Names found only on projectors follow the stored ones, uncollapsed; they are not written back
  // to the hook.
  for (const BaseObject* op : BwCollectProjectors(doc)) {
    const BaseContainer* bc = op->GetDataInstance();
    const std::string name = bc ? HookStr(bc->GetString(BW_GROUP_NAME)) : std::string();
    if (name.empty()) continue;
    bool known = false;
    for (const BwGroup& g : groups) known = known || g.name == name;
    if (!known) groups.push_back({name, false});
  }
  return groups;
}

// Replaces the whole list. A group left out comes back in BwReadGroups while a projector still
// carries its name.
void BwWriteGroups(BaseDocument* doc, const std::vector<BwGroup>& groups) {
  BaseContainer* hook = HookData(doc);
  if (!hook) return;
  BaseContainer list(-1);
  Int32 index = 0;
  for (const BwGroup& g : groups) {
    if (g.name.empty()) continue;
    BaseContainer entry(-1);
    entry.SetString(kGroupName, String(g.name));
    entry.SetBool(kGroupCollapsed, g.collapsed);
    // The index advances only for groups that are kept, so skipped names leave no gap to stop the
    // reader.
    list.SetContainer(index++, entry);
  }
  hook->SetContainer(BW_GROUP_LIST, list);
  doc->SetChanged();
}

// With "Stage" and "Stage.1" taken, the answer for "Stage" is "Stage.2".
std::string BwUniqueGroupName(BaseDocument* doc, const std::string& base) {
  const std::vector<BwGroup> groups = BwReadGroups(doc);
  const std::string stem = base.empty() ? "Group" : base;
  auto taken = [&](const std::string& name) {
    for (const BwGroup& g : groups)
      if (g.name == name) return true;
    return false;
  };
  if (!taken(stem)) return stem;
  for (int n = 1; n <= 999; ++n) {
    const std::string candidate = stem + "." + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
  return stem;
}

} // namespace cinema
