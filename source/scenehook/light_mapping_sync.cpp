/*
 * Decides which projectors keep a real light within a budget, and keeps the texture tags that show
 * the other slides through mapping cameras in step with the scene. A pass makes one entry per
 * mapping camera, compares signatures with those of the pass before, finds which receivers each
 * beam may reach, and then corrects the marked tags on the objects concerned. Signatures and reach
 * sets live on in State between passes, while entries and object lists are rebuilt. The steps in
 * Pass must keep their order, since later ones read what earlier ones left in State.
 */
#include "scenehook/light_mapping_sync.h"

#include "scenehook/mapping_cameras.h"

#include "ground/plugin_ids.h"
#include "projector/projector_services.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "hierarchy/projector_scene_queries.h"
#include "materials/slide_material.h"

#include <cinema/basedraw.h>
#include <maxon/output.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace cinema {

namespace {

using kestrune::Vector3D;

Vector3D K(const Vector& v) { return {v.x, v.y, v.z}; }

// An axis of zero length stays zero instead of being divided by its length.
Vector3D UnitOrZero(const Vector& v) {
  const Float l = v.GetLength();
  return l > 0 ? K(v / l) : Vector3D();
}

// Both resolutions must be at least 1, otherwise 16:9 is assumed. An output of 1920 by 1200 gives
// 1.6.
Float ProjectorAspect(const BaseObject* op) {
  const BaseContainer* bc = op->GetDataInstance();
  const Int32 w = bc ? bc->GetInt32(PROJ_OUT_RES_X) : 0, h = bc ? bc->GetInt32(PROJ_OUT_RES_Y) : 0;
  return w >= 1 && h >= 1 ? Float(w) / Float(h) : 16.0 / 9.0;
}

// A node's identity beyond its address: freed and newly made objects may share one.
UInt64 Identity(const BaseList2D* node) { return node ? node->GetGUID() : 0; }

} // namespace

// What one pass leaves for the next. Object pointers kept from an earlier pass serve as keys to
// compare and look up; the objects themselves are reached through the lists collected in the
// current pass.
struct LightMappingSync::State {
  // What is known of one camera's beam. An object in reached should carry the camera's tag. One in
  // pending has left the beam but keeps its tag until the camera has been still for a while,
  // counted in quietPasses.
  struct ProjectorState {
    UInt64 identity = 0;  // of the mapping camera it is kept for
    UInt64 projectorSig = 0;
    UInt64 tagSig = 0;
    std::unordered_set<BaseObject*> reached;
    std::unordered_set<BaseObject*> pending;
    Int32 quietPasses = 0;
  };
  // The corners are kept so that a camera that moves can be tested against receivers that did not
  // change, without working out their boxes again.
  struct ReceiverState {
    UInt64 identity = 0;
    UInt64 sig = 0;
    UInt64 seenInPass = 0;
    Vector3D corners[8];
  };
  // One mapping camera within one pass. The two signatures split its inputs: projectorSig covers
  // where the beam goes, tagSig what is written into a tag.
  struct Entry {
    BaseObject* projector = nullptr;
    BaseObject* camera = nullptr;
    BaseMaterial* material = nullptr;
    Float aspect = 16.0 / 9.0;
    Bool usesCamMap = false;
    kestrune::BeamSides frustum;
    UInt64 projectorSig = 0;
    UInt64 tagSig = 0;
    HostPtr<BaseTag> templateTag;  // made on the first tag the entry adds in a pass
    // Points into projectorStates. Elements of an unordered_map keep their address when others are
    // added, and ForgetUnseenCameras erases states that no entry points to.
    ProjectorState* state = nullptr;
  };
  using EntryIndex = std::unordered_map<BaseObject*, size_t>;  // by mapping camera

  std::vector<BaseObject*> projectors;
  std::unordered_set<UInt64> previousSelection;  // identities of the projectors selected last time
  std::vector<Entry> entries;
  std::unordered_map<BaseObject*, ReceiverState> receivers;
  std::unordered_map<BaseObject*, ProjectorState> projectorStates;  // by mapping camera
  std::vector<BaseObject*> candidateList;
  std::vector<BaseObject*> receiverList;
  std::vector<BaseObject*> changedReceivers;
  std::unordered_set<BaseObject*> refresh;
  std::vector<BaseObject*> processed;
  BaseDocument* lastDocument = nullptr;
  UInt64 lastDocumentIdentity = 0;
  UInt64 passNumber = 0;
  // Makes the next pass visit every candidate. It starts true because nothing is known yet of tags
  // already in the scene, for instance from a loaded file.
  Bool fullPass = true;
  Bool transparencyWarned = false;
  BaseDocument* removalDocument = nullptr;

  // Pending tags are released by later passes, so a true result has to reach the caller as a wish
  // for another one.
  Bool AnyPending() const {
    for (const auto& [camera, s] : projectorStates)
      if (!s.pending.empty()) return true;
    return false;
  }
  Bool IsReceiver(BaseObject* op) const { return receivers.count(op) != 0; }

  // The steps of the light budget, in their order.
  void OrderNewSelection();
  std::unordered_set<BaseObject*> GrantLights() const;
  void WriteLightFlags(const std::unordered_set<BaseObject*>& granted, Bool& changed);
  void ShowMappingBesideLights(BaseDocument* doc, Bool& changed);

  // The steps of a camera-mapping pass, in their order.
  void MakeEntries(Bool& changed);
  void FindMaterials(BaseDocument* doc);
  Bool SameDocument(BaseDocument* doc) const;
  void ForgetDocument();
  void CollectReceivers(BaseDocument* doc);
  void ReviewReceivers();
  void ReviewReach();
  void ForgetUnseenCameras();
  const std::vector<BaseObject*>& ObjectsToVisit(Bool full);
  void UpdateTags(BaseDocument* doc, const std::vector<BaseObject*>& visit, Bool& changed);
  void RecordReceiverSigs(const std::vector<BaseObject*>& visit);
  void EndPass(BaseDocument* doc);

private:
  static Entry MakeEntry(BaseObject* projector, BaseObject* camera, Bool uses, Float aspect);
  void ReviewStillCamera(const Entry& e, ProjectorState& ps);
  void ReviewMovedCamera(const Entry& e, ProjectorState& ps);
  void ReviewMarkedTags(BaseDocument* doc, BaseObject* op, Bool receiver, const EntryIndex& entryOf,
                        std::vector<UChar>& kept, Bool& changed);
  void AddMissingTags(BaseObject* op, std::vector<UChar>& kept, Bool& changed);
};

LightMappingSync::LightMappingSync() : _state(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it.
LightMappingSync::~LightMappingSync() = default;

BaseDocument* LightMappingSync::RemovalDocument() const { return _state->removalDocument; }
void LightMappingSync::ClearRemovalDocument() { _state->removalDocument = nullptr; }

// Orders are handed out before lights are granted, so a projector just selected competes with its
// new order in the same pass. The view setting is left alone when no light is granted.
void LightMappingSync::UpdateLightProjectors(BaseDocument* doc, Bool& changed) {
  State& s = *_state;
  if (!doc) return;
  s.projectors = BwCollectProjectors(doc);
  s.OrderNewSelection();
  const std::unordered_set<BaseObject*> granted = s.GrantLights();
  s.WriteLightFlags(granted, changed);
  if (!granted.empty()) s.ShowMappingBesideLights(doc, changed);
}

// A projector that becomes selected takes the next order above the highest so far; orders
// saturate rather than wrap (a file may hold the largest one).
void LightMappingSync::State::OrderNewSelection() {
  // Starting at 0 makes the first selected projector take order 1, which leaves 0 to those never
  // selected. With orders 0, 3 and 5, selecting the first one gives it 6.
  Int32 highest = 0;
  for (BaseObject* op : projectors)
    if (const BaseContainer* bc = op->GetDataInstance()) highest = std::max(highest, bc->GetInt32(PROJ_LIGHT_ORDER));
  std::unordered_set<UInt64> selection;
  for (BaseObject* op : projectors) {
    if (!op->GetBit(BIT_ACTIVE)) continue;
    const UInt64 id = Identity(op);
    selection.insert(id);
    BaseContainer* bc = op->GetDataInstance();
    // A projector that merely stays selected keeps its order. One that is deselected for a pass
    // and then selected again moves to the top.
    if (previousSelection.count(id) || !bc) continue;
    if (highest < std::numeric_limits<Int32>::max()) ++highest;
    bc->SetInt32(PROJ_LIGHT_ORDER, highest);
  }
  previousSelection = std::move(selection);
}

// Highest order first; equal orders keep document order, so the grant does not change from
// pass to pass. Machines within the budget; one that would overflow is skipped, later
// smaller ones may fit.
std::unordered_set<BaseObject*> LightMappingSync::State::GrantLights() const {
  // Orders below 1 are left out, so a projector that has never been selected gets no light,
  // however large the budget.
  std::vector<std::pair<Int32, BaseObject*>> ranked;
  for (BaseObject* op : projectors)
    if (const BaseContainer* bc = op->GetDataInstance(); bc && bc->GetInt32(PROJ_LIGHT_ORDER) >= 1)
      ranked.emplace_back(bc->GetInt32(PROJ_LIGHT_ORDER), op);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::unordered_set<BaseObject*> granted;
  const Int32 budget = ProjectorLightProjectorsPref();
  if (budget < 1) return granted;
  Int32 sum = 0;
  for (const auto& [order, op] : ranked) {
    // A projector with nothing built yet still counts as one machine, so it cannot be granted for
    // nothing.
    const Int32 machines = std::max(1, ProjectorBuiltMachineCount(op));
    // With a budget of 4 and machines 3, 2, 1 in rank order, the first is granted, the second
    // would make 5 and is passed over, and the third fills the budget.
    if (sum + machines <= budget) {
      granted.insert(op);
      sum += machines;
    }
    if (sum >= budget) break;
  }
  return granted;
}

// Writes only the flags that change.
void LightMappingSync::State::WriteLightFlags(const std::unordered_set<BaseObject*>& granted, Bool& changed) {
  for (BaseObject* op : projectors) {
    BaseContainer* bc = op->GetDataInstance();
    if (!bc) continue;
    const Bool holds = granted.count(op) != 0;
    // Unchanged flags must not mark the object dirty: the input signature in CameraMappingJobs
    // watches the dirty count, and each pass would otherwise ask for the next.
    if (bc->GetBool(PROJ_HOLDS_LIGHT, false) == holds) continue;
    bc->SetBool(PROJ_HOLDS_LIGHT, holds);
    // The container was written directly, so the object has to be marked by hand. The slide is
    // updated after the flag because its look depends on it.
    op->SetDirty(DIRTYFLAGS::DATA);
    ProjectorSyncSlideAppearance(op);
    changed = true;
  }
}

// The view's "High Quality Transparency": with it on, a real light hides every
// camera-mapped projection, so the views turn it off.
void LightMappingSync::State::ShowMappingBesideLights(BaseDocument* doc, Bool& changed) {
  for (Int32 i = 0; i < doc->GetBaseDrawCount(); ++i) {
    BaseDraw* bd = doc->GetBaseDraw(i);
    BaseContainer* vc = bd ? bd->GetDataInstance() : nullptr;
    // Views where the setting is off or absent are not touched and do not count as a change.
    if (!vc || vc->GetInt32(VIEW_HQ_TRANSPARENCY) == 0) continue;
    vc->SetInt32(VIEW_HQ_TRANSPARENCY, 0);
    changed = true;
    // Said once for the life of this object, even if the setting is switched on and off again
    // later.
    if (!transparencyWarned) {
      transparencyWarned = true;
      maxon::ApplicationOutput("Projector: \"High Quality Transparency\" turned off in the viewport -- with it on, "
                               "the projectors that keep their light hide every camera-mapped projection.");
    }
  }
}

// A true result means that something changed or tags are still pending, and that another pass is
// wanted.
Bool LightMappingSync::SyncCameraMapping(BaseDocument* doc) { return Pass(doc, false); }

// Sets the flag on each projector regardless of the budget. Slide materials are not updated here;
// with camera mapping on, SyncRenderCopy does that from these flags, so the grant has to come
// first to show in them.
void LightMappingSync::GrantEveryLight(BaseDocument* copy) {
  if (!copy) return;
  for (BaseObject* op : BwCollectProjectors(copy)) {
    BaseContainer* bc = op->GetDataInstance();
    if (!bc || bc->GetBool(PROJ_HOLDS_LIGHT, false)) continue;
    bc->SetBool(PROJ_HOLDS_LIGHT, true);
    op->SetDirty(DIRTYFLAGS::DATA);
  }
}

Bool LightMappingSync::SyncRenderCopy(BaseDocument* copy) {
  if (!copy) return false;
  // With the preference off, the copy is cleared of marked cameras and tags, and the result says
  // whether there were any.
  if (!ProjectorCamMapPref()) {
    Int32 count = 0;
    RemoveCameraMappingIn(copy->GetFirstObject(), count);
    return count > 0;
  }
  // The slide materials follow the real-light flags as the copy holds them: a slide shown
  // through camera mapping glows, one carried by a light filters it.
  for (BaseObject* op : BwCollectProjectors(copy)) ProjectorSyncSlideAppearance(op);
  return Pass(copy, true);
}

// For a render the budget is not applied and the light flags stay as the copy holds them; no event
// is sent for the copy either.
Bool LightMappingSync::Pass(BaseDocument* doc, Bool forRender) {
  State& s = *_state;
  if (!doc) return false;
  Bool changed = false;
  // Projectors and the light budget.
  if (forRender) s.projectors = BwCollectProjectors(doc);
  else UpdateLightProjectors(doc, changed);
  s.MakeEntries(changed);
  s.FindMaterials(doc);
  // Compared before EndPass stores the new document. What is kept is dropped before the review
  // steps, so they do not match objects of one document against states of another.
  const Bool sameDocument = s.SameDocument(doc);
  if (!sameDocument) s.ForgetDocument();
  s.CollectReceivers(doc);
  s.ReviewReceivers();
  s.ReviewReach();
  s.ForgetUnseenCameras();
  // Full or incremental.
  const Bool full = !sameDocument || s.fullPass;
  s.fullPass = false;
  // A change made earlier in the pass goes on to the tags even when no object asks for a refresh.
  // Otherwise the pass ends here without looking at a single tag.
  if (!full && !changed && s.refresh.empty()) {
    s.entries.clear();
    return s.AnyPending();
  }
  // A reference to one of the lists in State, which stay as they are until the pass ends.
  const std::vector<BaseObject*>& visit = s.ObjectsToVisit(full);
  s.UpdateTags(doc, visit, changed);
  // Has to follow the tag update, since it stores the signatures as the new tags have left them.
  s.RecordReceiverSigs(visit);
  s.EndPass(doc);
  if (changed) {
    if (!forRender) EventAdd();
    return true;
  }
  return s.AnyPending();
}

// One entry per mapping camera.
void LightMappingSync::State::MakeEntries(Bool& changed) {
  entries.clear();
  std::vector<std::pair<Int32, BaseObject*>> cached;
  std::vector<std::pair<BaseObject*, BaseObject*>> mapped;
  for (BaseObject* op : projectors) {
    CamMapCacheCameras(op->GetCache(), cached);
    // A projector without cameras in its cache gets no entry. Its earlier mapping cameras then
    // count as unseen, and their receivers are visited again.
    if (cached.empty()) continue;
    CamMapCamerasFor(op, cached, mapped, changed);
    // A projector that does not use camera mapping still gets its entries. The flag is part of the
    // signature, so switching it off counts as a move, and the reach comes out empty.
    const Bool uses = BwProjectorEmits(op) && ProjectorUsesCamMap(op);
    const Float aspect = ProjectorAspect(op);
    for (const auto& [camera, source] : mapped) entries.push_back(MakeEntry(op, camera, uses, aspect));
  }
}

LightMappingSync::State::Entry LightMappingSync::State::MakeEntry(BaseObject* projector, BaseObject* camera,
                                                                  Bool uses, Float aspect) {
  Entry e;
  e.projector = projector;
  e.camera = camera;
  e.usesCamMap = uses;
  e.aspect = aspect;
  const Matrix m = camera->GetMg();
  const BaseContainer* cc = camera->GetDataInstance();
  const Float aperture = cc->GetFloat(CAMERA_APERTURE);
  // The lower bound keeps a focal length of zero from being a divisor below.
  const Float focal = std::max(cc->GetFloat(CAMERA_FOCAL_LENGTH), 1e-6);
  const Float ox = cc->GetFloat(CAMERA_FILM_OFFSET_X), oy = cc->GetFloat(CAMERA_FILM_OFFSET_Y);
  // Picture width and height at distance 1. An aperture of 36 with a focal length of 24 gives sx =
  // 1.5, and at 16:9 sy = 0.84375. A film offset ox of 0.1 then makes hx = 1.5 * 0.62 = 0.93.
  const Float sx = aperture / focal, sy = sx / aspect;
  // Half the picture plus 2 % of it, plus the film offset, on both sides.
  const Float hx = sx * (std::abs(ox) + 0.52), hy = sy * (std::abs(oy) + 0.52);
  e.frustum = kestrune::BeamSides::OfCamera(K(m.off), UnitOrZero(m.v1), UnitOrZero(m.v2), UnitOrZero(m.v3), -hx, hx,
                                            -hy, hy, 0);
  // Any change in the camera's place, axes, picture size, film offset or use gives another
  // signature and a full look at the receivers. The aspect is included through sy.
  UInt64 h = HashMix(kCamMapSigSeed, CamMapBits(static_cast<const void*>(camera)));
  h = HashMix(h, uses ? 1 : 2);
  for (const Vector& v : {m.off, m.v1, m.v2, m.v3})
    for (Float c : {v.x, v.y, v.z}) h = HashMix(h, CamMapBits(c));
  for (Float c : {sx, sy, ox, oy}) h = HashMix(h, CamMapBits(c));
  e.projectorSig = h;
  return e;
}

// Materials: the projector's slide material, made when it is missing.
void LightMappingSync::State::FindMaterials(BaseDocument* doc) {
  for (Entry& e : entries) {
    BaseContainer* bc = e.projector->GetDataInstance();
    if (bc) {
      auto* material = static_cast<BaseMaterial*>(bc->GetLink(PROJ_SLIDE_MATERIAL, doc, Mbase));
      if (!material) {
        // The link is read again afterwards because the material has just been made. If there
        // still is none, the entry stays without a material and AddMissingTags passes it over.
        EnsureProjectorSlideMaterial(e.projector);
        material = static_cast<BaseMaterial*>(bc->GetLink(PROJ_SLIDE_MATERIAL, doc, Mbase));
      }
      e.material = material;
    }
    // Computed once the material is settled, from the three things a tag holds of its entry:
    // material, camera and aspect.
    UInt64 h = CamMapBits(static_cast<const void*>(e.material));
    h = HashMix(h, CamMapBits(static_cast<const void*>(e.camera)));
    e.tagSig = HashMix(h, CamMapBits(e.aspect));
  }
}

Bool LightMappingSync::State::SameDocument(BaseDocument* doc) const {
  return doc == lastDocument && Identity(doc) == lastDocumentIdentity;
}

// Another document: nothing kept applies.
void LightMappingSync::State::ForgetDocument() {
  // The remembered selection stays: it holds identities, not pointers, and the light budget has
  // already used it in this pass.
  receivers.clear();
  projectorStates.clear();
}

void LightMappingSync::State::CollectReceivers(BaseDocument* doc) {
  // Cleared before the review steps, which each add the objects whose tags need another look.
  refresh.clear();
  candidateList.clear();
  receiverList.clear();
  CamMapCollect(doc->GetFirstObject(), candidateList, receiverList);
}

// Receivers whose signature changed get their drawn box again; the states of objects that
// are no longer receivers go.
void LightMappingSync::State::ReviewReceivers() {
  // Each receiver met is stamped with the pass number, and whatever carries an older stamp
  // afterwards was not met and is dropped.
  const UInt64 pass = ++passNumber;
  changedReceivers.clear();
  for (BaseObject* op : receiverList) {
    const UInt64 sig = CamMapReceiverSig(op);
    const UInt64 id = Identity(op);
    auto [it, fresh] = receivers.try_emplace(op);
    ReceiverState& rs = it->second;
    rs.seenInPass = pass;
    // The identity is compared too, so a new object at a freed address is not taken for the old
    // one even if the signatures agree.
    if (!fresh && rs.sig == sig && rs.identity == id) continue;
    rs.identity = id;
    rs.sig = sig;
    CamMapDrawnBounds(op, rs.corners);
    changedReceivers.push_back(op);
  }
  const size_t dropped = std::erase_if(receivers, [&](const auto& kv) { return kv.second.seenInPass != pass; });
  // What is no longer a receiver may be gone: the reach sets keep only living receivers.
  if (dropped > 0)
    for (auto& [camera, ps] : projectorStates) {
      std::erase_if(ps.reached, [&](BaseObject* o) { return !IsReceiver(o); });
      std::erase_if(ps.pending, [&](BaseObject* o) { return !IsReceiver(o); });
    }
}

// What each camera's beam may reach.
void LightMappingSync::State::ReviewReach() {
  for (Entry& e : entries) {
    const UInt64 camId = Identity(e.camera);
    auto found = projectorStates.find(e.camera);
    const Bool existed = found != projectorStates.end() && found->second.identity == camId;
    ProjectorState& ps = projectorStates[e.camera];
    // A camera that is new, or new at an old address, starts with empty sets and so takes the path
    // of a moved camera.
    if (!existed) ps = ProjectorState();
    ps.identity = camId;
    e.state = &ps;
    // Material, camera or aspect changed while the reach may be the same, so the objects that
    // already carry the tag have to be visited to get the new values.
    if (existed && ps.tagSig != e.tagSig) refresh.insert(ps.reached.begin(), ps.reached.end());
    ps.tagSig = e.tagSig;
    if (existed && ps.projectorSig == e.projectorSig) ReviewStillCamera(e, ps);
    else ReviewMovedCamera(e, ps);
  }
}

// Only the changed receivers are looked at again; pending receivers are let go on the
// second unchanged pass.
void LightMappingSync::State::ReviewStillCamera(const Entry& e, ProjectorState& ps) {
  // The count is tested before it goes up. After a move it is 0, so the first still pass finds 0
  // and waits, and the second finds 1 and lets the pending tags go.
  if (ps.quietPasses++ >= 1 && !ps.pending.empty()) {
    refresh.insert(ps.pending.begin(), ps.pending.end());
    ps.pending.clear();
  }
  for (BaseObject* op : changedReceivers) {
    // The corners are already up to date, because ReviewReceivers has run before this in the pass.
    const Bool may = e.usesCamMap && kestrune::BeamMayReach(e.frustum, receivers[op].corners, 8);
    const Bool in = ps.reached.count(op) != 0;
    if (may && !in) {
      ps.reached.insert(op);
      refresh.insert(op);
    } else if (!may && in) {
      // A receiver that itself moved out of a still beam loses its tag in this pass, without
      // waiting in pending.
      ps.reached.erase(op);
      refresh.insert(op);
    }
  }
}

// Every receiver is looked at again; what the beam left stays pending for a while.
void LightMappingSync::State::ReviewMovedCamera(const Entry& e, ProjectorState& ps) {
  ps.projectorSig = e.projectorSig;
  ps.quietPasses = 0;
  std::unordered_set<BaseObject*> old = std::move(ps.reached);
  // A moved-from set is valid but not certain to be empty, so it is cleared before it is filled
  // again.
  ps.reached.clear();
  if (e.usesCamMap)
    for (BaseObject* op : receiverList)
      if (kestrune::BeamMayReach(e.frustum, receivers[op].corners, 8)) ps.reached.insert(op);
  // These are not put in refresh, so their tags stay while the camera is being moved. Sweeping a
  // beam over objects then does not delete and remake tags at each step.
  for (BaseObject* op : old)
    if (!ps.reached.count(op)) ps.pending.insert(op);
  for (BaseObject* op : ps.reached) {
    // An object back in the beam still has its tag. It is visited all the same, and
    // ReviewMarkedTags keeps that tag, so no second one is added.
    ps.pending.erase(op);
    if (!old.count(op)) refresh.insert(op);
  }
}

// Cameras no longer seen: their receivers are revisited.
void LightMappingSync::State::ForgetUnseenCameras() {
  std::unordered_set<BaseObject*> seen;
  for (const Entry& e : entries) seen.insert(e.camera);
  for (auto it = projectorStates.begin(); it != projectorStates.end();) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    // Taken over before the state is erased, because with the camera gone nothing else remembers
    // which objects carried its tags.
    refresh.insert(it->second.reached.begin(), it->second.reached.end());
    it = projectorStates.erase(it);
  }
}

// Only objects still in the document are visited, in document order.
const std::vector<BaseObject*>& LightMappingSync::State::ObjectsToVisit(Bool full) {
  processed.clear();
  if (full) return candidateList;
  // The refresh set has no order and may hold objects that have since gone. Walking the candidates
  // and looking them up in it settles both.
  for (BaseObject* op : candidateList)
    if (refresh.count(op)) processed.push_back(op);
  return processed;
}

// Tags: keep, update or delete what is marked, then add what is missing.
void LightMappingSync::State::UpdateTags(BaseDocument* doc, const std::vector<BaseObject*>& visit, Bool& changed) {
  EntryIndex entryOf;
  // A tag knows its camera and not its entry, so the index leads from one to the other.
  for (size_t i = 0; i < entries.size(); ++i) entryOf[entries[i].camera] = i;
  // Per object: the entries whose tag stayed on it (at most one each).
  std::vector<UChar> kept(entries.size());
  for (BaseObject* op : visit) {
    const Bool receiver = IsReceiver(op);
    std::fill(kept.begin(), kept.end(), UChar(0));
    ReviewMarkedTags(doc, op, receiver, entryOf, kept, changed);
    if (receiver) AddMissingTags(op, kept, changed);
  }
  // The objects received copies, so the templates themselves are released here.
  for (Entry& e : entries) e.templateTag.reset();
}

void LightMappingSync::State::ReviewMarkedTags(BaseDocument* doc, BaseObject* op, Bool receiver,
                                               const EntryIndex& entryOf, std::vector<UChar>& kept, Bool& changed) {
  // Tags to delete are gathered first, as taking one out during the walk would break the chain
  // that GetNext follows.
  std::vector<BaseTag*> doomed;
  for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) {
    // Texture tags without the mark are not ours to change and are passed over.
    if (tag->GetType() != Ttexture || !CamMapMarked(tag)) continue;
    BaseContainer* tc = tag->GetDataInstance();
    auto* camera = static_cast<BaseObject*>(tc->GetLink(TEXTURETAG_CAMERA, doc, Obase));
    auto it = camera ? entryOf.find(camera) : entryOf.end();
    Bool stays = it != entryOf.end() && receiver;
    if (stays) {
      const Entry& e = entries[it->second];
      // The kept test lets the first tag of a camera stay and sends a duplicate on the same object
      // away. A pending object keeps its tag here but would not get a new one.
      stays = e.usesCamMap && e.state && !kept[it->second] && (e.state->reached.count(op) || e.state->pending.count(op));
    }
    if (!stays) {
      doomed.push_back(tag);
      continue;
    }
    kept[it->second] = 1;
    const Entry& e = entries[it->second];
    if (CamMapSetFloat(tag, TEXTURETAG_ASPECT, e.aspect)) changed = true;
    // Compared before writing, so a pass that finds the right material does not report a change
    // and ask for another.
    if (e.material && tc->GetLink(TEXTURETAG_MATERIAL, doc) != e.material) {
      tc->SetLink(TEXTURETAG_MATERIAL, e.material);
      changed = true;
    }
  }
  for (BaseTag* tag : doomed) {
    TakeOut(tag).reset();
    changed = true;
  }
}

// New tags, copies of one template per entry.
void LightMappingSync::State::AddMissingTags(BaseObject* op, std::vector<UChar>& kept, Bool& changed) {
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    // New tags go to reached objects alone, and not where the review above kept one.
    if (!e.usesCamMap || !e.state || !e.material || kept[i] || !e.state->reached.count(op)) continue;
    if (!e.templateTag) {
      e.templateTag.reset(BaseTag::Alloc(Ttexture));
      // Without memory for the template the entry is skipped on this object and tried again on the
      // next.
      if (!e.templateTag) continue;
      BaseContainer* tc = e.templateTag->GetDataInstance();
      tc->SetLink(TEXTURETAG_MATERIAL, e.material);
      tc->SetInt32(TEXTURETAG_PROJECTION, TEXTURETAG_PROJECTION_CAMERAMAP);
      tc->SetLink(TEXTURETAG_CAMERA, e.camera);
      tc->SetInt32(TEXTURETAG_TILE, 1);
      tc->SetInt32(TEXTURETAG_SEAMLESS, 0);
      tc->SetInt32(TEXTURETAG_SIDE, 1);
      tc->SetFloat(TEXTURETAG_LENGTH_U, 1.0);
      tc->SetFloat(TEXTURETAG_ASPECT, e.aspect);
      CamMapMark(e.templateTag.get());
    }
    auto* tag = static_cast<BaseTag*>(e.templateTag->GetClone(COPYFLAGS::NONE));
    if (!tag) continue;
    // Later passes and the removal recognise a tag by its mark, so the copy is marked itself.
    CamMapMark(tag);
    // Appended after the last tag, because in Cinema 4D a texture tag further right lies over
    // those before it.
    BaseTag* last = op->GetFirstTag();
    while (last && last->GetNext()) last = last->GetNext();
    op->InsertTag(tag, last);
    kept[i] = 1;
    changed = true;
  }
}

// The tags just added or removed are no change of their receiver.
void LightMappingSync::State::RecordReceiverSigs(const std::vector<BaseObject*>& visit) {
  // Looked up with find, since a visited candidate need not be a receiver and must not gain an
  // entry here.
  for (BaseObject* op : visit)
    if (auto it = receivers.find(op); it != receivers.end()) it->second.sig = CamMapReceiverSig(op);
}

void LightMappingSync::State::EndPass(BaseDocument* doc) {
  lastDocument = doc;
  lastDocumentIdentity = Identity(doc);
  entries.clear();
}

namespace {

// Walks siblings in a loop and children by recursion, and returns how many marked cameras and tags
// were deleted. The next object is fetched first, because the current one may be freed. A marked
// camera is removed whole, without a look at its tags or children.
Int32 RemoveIn(BaseObject* op) {
  Int32 count = 0;
  while (op) {
    BaseObject* next = op->GetNext();
    if (op->GetType() == Ocamera && CamMapMarked(op)) {
      TakeOut(op).reset();
      ++count;
    } else {
      for (BaseTag* tag = op->GetFirstTag(); tag;) {
        BaseTag* after = tag->GetNext();
        if (tag->GetType() == Ttexture && CamMapMarked(tag)) {
          TakeOut(tag).reset();
          ++count;
        }
        tag = after;
      }
      count += RemoveIn(op->GetDown());
    }
    op = next;
  }
  return count;
}

} // namespace

void LightMappingSync::RemoveCameraMappingIn(BaseObject* first, Int32& count) { count += RemoveIn(first); }

// Deletes what camera mapping left and forgets what was learnt about the scene, so that the next
// sync starts with a full pass.
void LightMappingSync::RemoveCameraMapping(BaseDocument* doc) {
  State& s = *_state;
  if (!doc) return;
  Int32 count = 0;
  RemoveCameraMappingIn(doc->GetFirstObject(), count);
  for (BaseObject* op : BwCollectProjectors(doc)) ProjectorSyncSlideAppearance(op);
  s.receivers.clear();
  s.projectorStates.clear();
  s.previousSelection.clear();
  s.fullPass = true;
  s.lastDocument = nullptr;
  s.lastDocumentIdentity = 0;
  // Remembered so that CameraMappingJobs::Wanted does not queue the removal again for the same
  // document while the preference stays off.
  s.removalDocument = doc;
  if (count > 0) EventAdd();
}

} // namespace cinema
