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

Vector3D UnitOrZero(const Vector& v) {
  const Float l = v.GetLength();
  return l > 0 ? K(v / l) : Vector3D();
}

Float ProjectorAspect(const BaseObject* op) {
  const BaseContainer* bc = op->GetDataInstance();
  const Int32 w = bc ? bc->GetInt32(PROJ_OUT_RES_X) : 0, h = bc ? bc->GetInt32(PROJ_OUT_RES_Y) : 0;
  return w >= 1 && h >= 1 ? Float(w) / Float(h) : 16.0 / 9.0;
}

void FreeTag(BaseTag* tag) {
  tag->Remove();
  BaseTag::Free(tag);
}

// A node's identity beyond its address: freed and newly made objects may share one.
UInt64 Identity(const BaseList2D* node) { return node ? node->GetGUID() : 0; }

} // namespace

struct LightMappingSync::State {
  struct ProjectorState {
    UInt64 identity = 0;  // of the mapping camera it is kept for
    UInt64 projectorSig = 0;
    UInt64 tagSig = 0;
    std::unordered_set<BaseObject*> reached;
    std::unordered_set<BaseObject*> pending;
    Int32 quietPasses = 0;
  };
  struct ReceiverState {
    UInt64 identity = 0;
    UInt64 sig = 0;
    UInt64 seenInPass = 0;
    Vector3D corners[8];
  };
  struct Entry {
    BaseObject* projector = nullptr;
    BaseObject* camera = nullptr;
    BaseMaterial* material = nullptr;
    Float aspect = 16.0 / 9.0;
    Bool usesCamMap = false;
    kestrune::BeamFrustum frustum;
    UInt64 projectorSig = 0;
    UInt64 tagSig = 0;
    BaseTag* templateTag = nullptr;
    ProjectorState* state = nullptr;
  };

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
  Bool fullPass = true;
  Bool transparencyWarned = false;
  BaseDocument* removalDocument = nullptr;

  Bool AnyPending() const {
    for (const auto& [camera, s] : projectorStates)
      if (!s.pending.empty()) return true;
    return false;
  }
  void FreeTemplates() {
    for (Entry& e : entries) BaseTag::Free(e.templateTag);
  }
};

LightMappingSync::LightMappingSync() : _state(std::make_unique<State>()) {}
LightMappingSync::~LightMappingSync() = default;

BaseDocument* LightMappingSync::RemovalDocument() const { return _state->removalDocument; }
void LightMappingSync::ClearRemovalDocument() { _state->removalDocument = nullptr; }

void LightMappingSync::UpdateLightProjectors(BaseDocument* doc, Bool& changed) {
  State& s = *_state;
  if (!doc) return;
  s.projectors = BwCollectProjectors(doc);
  // 1. The highest order so far.
  Int32 highest = 0;
  for (BaseObject* op : s.projectors)
    if (const BaseContainer* bc = op->GetDataInstance()) highest = std::max(highest, bc->GetInt32(PROJ_LIGHT_ORDER));
  // 2. A projector that becomes selected takes the next order; orders saturate rather
  // than wrap (a file may hold the largest one).
  std::unordered_set<UInt64> selection;
  for (BaseObject* op : s.projectors) {
    if (!op->GetBit(BIT_ACTIVE)) continue;
    const UInt64 id = Identity(op);
    selection.insert(id);
    BaseContainer* bc = op->GetDataInstance();
    if (s.previousSelection.count(id) || !bc) continue;
    if (highest < std::numeric_limits<Int32>::max()) ++highest;
    bc->SetInt32(PROJ_LIGHT_ORDER, highest);
  }
  s.previousSelection = std::move(selection);
  // 3.-4. Highest order first; equal orders keep document order, so the grant does not
  // change from pass to pass.
  std::vector<std::pair<Int32, BaseObject*>> ranked;
  for (BaseObject* op : s.projectors)
    if (const BaseContainer* bc = op->GetDataInstance(); bc && bc->GetInt32(PROJ_LIGHT_ORDER) >= 1)
      ranked.emplace_back(bc->GetInt32(PROJ_LIGHT_ORDER), op);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // 5. Machines within the budget; one that would overflow is skipped, later smaller ones may fit.
  std::unordered_set<BaseObject*> granted;
  const Int32 budget = ProjectorLightProjectorsPref();
  if (budget >= 1) {
    Int32 sum = 0;
    for (const auto& [order, op] : ranked) {
      const Int32 machines = std::max(1, ProjectorBuiltMachineCount(op));
      if (sum + machines <= budget) {
        granted.insert(op);
        sum += machines;
      }
      if (sum >= budget) break;
    }
  }
  // 6. Write only the flags that change.
  for (BaseObject* op : s.projectors) {
    BaseContainer* bc = op->GetDataInstance();
    if (!bc) continue;
    const Bool holds = granted.count(op) != 0;
    if (bc->GetBool(PROJ_HOLDS_LIGHT, false) == holds) continue;
    bc->SetBool(PROJ_HOLDS_LIGHT, holds);
    op->SetDirty(DIRTYFLAGS::DATA);
    ProjectorSyncSlideAppearance(op);
    changed = true;
  }
  // 7. Views that would hide the camera-mapped projections behind the real lights.
  if (granted.empty()) return;
  for (Int32 i = 0; i < doc->GetBaseDrawCount(); ++i) {
    BaseDraw* bd = doc->GetBaseDraw(i);
    BaseContainer* vc = bd ? bd->GetDataInstance() : nullptr;
    // The view's "High Quality Transparency": with it on, a real light hides every
    // camera-mapped projection.
    if (!vc || vc->GetInt32(VIEW_HQ_TRANSPARENCY) == 0) continue;
    vc->SetInt32(VIEW_HQ_TRANSPARENCY, 0);
    changed = true;
    if (!s.transparencyWarned) {
      s.transparencyWarned = true;
      maxon::ApplicationOutput("Projector: \"High Quality Transparency\" turned off in the viewport -- with it on, "
                               "the projectors that keep their light hide every camera-mapped projection.");
    }
  }
}

Bool LightMappingSync::SyncCameraMapping(BaseDocument* doc) { return Pass(doc, false); }

Bool LightMappingSync::SyncRenderCopy(BaseDocument* copy) {
  if (!copy) return false;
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

Bool LightMappingSync::Pass(BaseDocument* doc, Bool forRender) {
  State& s = *_state;
  if (!doc) return false;
  Bool changed = false;
  using Entry = State::Entry;
  using ProjectorState = State::ProjectorState;

  // 1. Projectors and the light budget.
  if (forRender) s.projectors = BwCollectProjectors(doc);
  else UpdateLightProjectors(doc, changed);

  // 2. One entry per mapping camera.
  s.FreeTemplates();
  s.entries.clear();
  std::vector<std::pair<Int32, BaseObject*>> cached;
  std::vector<std::pair<BaseObject*, BaseObject*>> mapped;
  for (BaseObject* op : s.projectors) {
    CamMapCacheCameras(op->GetCache(), cached);
    if (cached.empty()) continue;
    CamMapCamerasFor(op, cached, mapped, changed);
    const Bool uses = BwProjectorEmits(op) && ProjectorUsesCamMap(op);
    const Float aspect = ProjectorAspect(op);
    for (const auto& [camera, source] : mapped) {
      Entry e;
      e.projector = op;
      e.camera = camera;
      e.usesCamMap = uses;
      e.aspect = aspect;
      const Matrix m = camera->GetMg();
      const BaseContainer* cc = camera->GetDataInstance();
      const Float aperture = cc->GetFloat(CAMERA_APERTURE);
      const Float focal = std::max(cc->GetFloat(CAMERA_FOCAL_LENGTH), 1e-6);
      const Float ox = cc->GetFloat(CAMERA_FILM_OFFSET_X), oy = cc->GetFloat(CAMERA_FILM_OFFSET_Y);
      const Float sx = aperture / focal, sy = sx / aspect;
      // Half the picture plus 2 % of it, plus the film offset, on both sides.
      const Float hx = sx * (std::abs(ox) + 0.52), hy = sy * (std::abs(oy) + 0.52);
      e.frustum = kestrune::MakeBeamFrustum(K(m.off), UnitOrZero(m.v1), UnitOrZero(m.v2), UnitOrZero(m.v3), -hx, hx,
                                            -hy, hy, 0);
      UInt64 h = CamMapMix(kCamMapSigSeed, CamMapBits(static_cast<const void*>(camera)));
      h = CamMapMix(h, uses ? 1 : 2);
      for (const Vector& v : {m.off, m.v1, m.v2, m.v3})
        for (Float c : {v.x, v.y, v.z}) h = CamMapMix(h, CamMapBits(c));
      for (Float c : {sx, sy, ox, oy}) h = CamMapMix(h, CamMapBits(c));
      e.projectorSig = h;
      s.entries.push_back(e);
    }
  }

  // 3. Materials: the projector's slide material, made when it is missing.
  for (Entry& e : s.entries) {
    BaseContainer* bc = e.projector->GetDataInstance();
    if (bc) {
      auto* material = static_cast<BaseMaterial*>(bc->GetLink(PROJ_SLIDE_MATERIAL, doc, Mbase));
      if (!material) {
        EnsureProjectorSlideMaterial(e.projector);
        material = static_cast<BaseMaterial*>(bc->GetLink(PROJ_SLIDE_MATERIAL, doc, Mbase));
      }
      e.material = material;
    }
    UInt64 h = CamMapBits(static_cast<const void*>(e.material));
    h = CamMapMix(h, CamMapBits(static_cast<const void*>(e.camera)));
    e.tagSig = CamMapMix(h, CamMapBits(e.aspect));
  }

  // 4. Another document: nothing kept applies.
  const UInt64 docIdentity = Identity(doc);
  if (doc != s.lastDocument || docIdentity != s.lastDocumentIdentity) {
    s.receivers.clear();
    s.projectorStates.clear();
  }

  // 5. Candidates and receivers.
  s.refresh.clear();
  s.candidateList.clear();
  s.receiverList.clear();
  CamMapCollect(doc->GetFirstObject(), s.candidateList, s.receiverList);

  // 6. Receivers whose signature changed get their drawn box again; the states of objects
  // that are no longer receivers go.
  const UInt64 pass = ++s.passNumber;
  s.changedReceivers.clear();
  for (BaseObject* op : s.receiverList) {
    const UInt64 sig = CamMapReceiverSig(op);
    const UInt64 id = Identity(op);
    auto [it, fresh] = s.receivers.try_emplace(op);
    State::ReceiverState& rs = it->second;
    rs.seenInPass = pass;
    if (!fresh && rs.sig == sig && rs.identity == id) continue;
    rs.identity = id;
    rs.sig = sig;
    CamMapDrawnBounds(op, rs.corners);
    s.changedReceivers.push_back(op);
  }
  const auto isReceiver = [&](BaseObject* op) { return s.receivers.count(op) != 0; };
  const size_t dropped = std::erase_if(s.receivers, [&](const auto& kv) { return kv.second.seenInPass != pass; });
  // What is no longer a receiver may be gone: the reach sets keep only living receivers.
  if (dropped > 0)
    for (auto& [camera, ps] : s.projectorStates) {
      std::erase_if(ps.reached, [&](BaseObject* o) { return !isReceiver(o); });
      std::erase_if(ps.pending, [&](BaseObject* o) { return !isReceiver(o); });
    }

  // 7. What each camera's beam may reach.
  std::unordered_set<BaseObject*> seen;
  for (Entry& e : s.entries) {
    seen.insert(e.camera);
    const UInt64 camId = Identity(e.camera);
    auto found = s.projectorStates.find(e.camera);
    const Bool existed = found != s.projectorStates.end() && found->second.identity == camId;
    ProjectorState& ps = s.projectorStates[e.camera];
    if (!existed) ps = ProjectorState();
    ps.identity = camId;
    e.state = &ps;
    if (existed && ps.tagSig != e.tagSig) s.refresh.insert(ps.reached.begin(), ps.reached.end());
    ps.tagSig = e.tagSig;
    if (existed && ps.projectorSig == e.projectorSig) {
      // Still: pending receivers are let go on the second unchanged pass.
      if (ps.quietPasses++ >= 1 && !ps.pending.empty()) {
        s.refresh.insert(ps.pending.begin(), ps.pending.end());
        ps.pending.clear();
      }
      for (BaseObject* op : s.changedReceivers) {
        const Bool may = e.usesCamMap && kestrune::BeamMayReach(e.frustum, s.receivers[op].corners);
        const Bool in = ps.reached.count(op) != 0;
        if (may && !in) {
          ps.reached.insert(op);
          s.refresh.insert(op);
        } else if (!may && in) {
          ps.reached.erase(op);
          s.refresh.insert(op);
        }
      }
    } else {
      ps.projectorSig = e.projectorSig;
      ps.quietPasses = 0;
      std::unordered_set<BaseObject*> old = std::move(ps.reached);
      ps.reached.clear();
      if (e.usesCamMap)
        for (BaseObject* op : s.receiverList)
          if (kestrune::BeamMayReach(e.frustum, s.receivers[op].corners)) ps.reached.insert(op);
      for (BaseObject* op : old)
        if (!ps.reached.count(op)) ps.pending.insert(op);
      for (BaseObject* op : ps.reached) {
        ps.pending.erase(op);
        if (!old.count(op)) s.refresh.insert(op);
      }
    }
  }

  // 8. Cameras no longer seen: their receivers are revisited.
  for (auto it = s.projectorStates.begin(); it != s.projectorStates.end();) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    s.refresh.insert(it->second.reached.begin(), it->second.reached.end());
    it = s.projectorStates.erase(it);
  }

  // 9. Full or incremental.
  const Bool full = doc != s.lastDocument || docIdentity != s.lastDocumentIdentity || s.fullPass;
  s.fullPass = false;
  if (!full && !changed && s.refresh.empty()) {
    s.FreeTemplates();
    s.entries.clear();
    return s.AnyPending();
  }

  // 10.-11. Tags: keep, update or delete what is marked, then add what is missing. Only
  // objects still in the document are visited, in document order.
  s.processed.clear();
  if (!full)
    for (BaseObject* op : s.candidateList)
      if (s.refresh.count(op)) s.processed.push_back(op);
  const std::vector<BaseObject*>& visit = full ? s.candidateList : s.processed;
  std::unordered_map<BaseObject*, size_t> entryOf;
  for (size_t i = 0; i < s.entries.size(); ++i) entryOf[s.entries[i].camera] = i;
  // Per object: the entries whose tag stayed on it (at most one each).
  std::vector<UChar> kept(s.entries.size());
  std::vector<BaseTag*> doomed;
  for (BaseObject* op : visit) {
    const Bool receiver = isReceiver(op);
    std::fill(kept.begin(), kept.end(), UChar(0));
    doomed.clear();
    for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) {
      if (tag->GetType() != Ttexture || !CamMapMarked(tag)) continue;
      BaseContainer* tc = tag->GetDataInstance();
      auto* camera = static_cast<BaseObject*>(tc->GetLink(TEXTURETAG_CAMERA, doc, Obase));
      auto it = camera ? entryOf.find(camera) : entryOf.end();
      Bool stays = it != entryOf.end() && receiver;
      if (stays) {
        const Entry& e = s.entries[it->second];
        stays = e.usesCamMap && e.state && !kept[it->second] &&
                (e.state->reached.count(op) || e.state->pending.count(op));
      }
      if (!stays) {
        doomed.push_back(tag);
        continue;
      }
      kept[it->second] = 1;
      const Entry& e = s.entries[it->second];
      if (CamMapSetFloat(tag, TEXTURETAG_ASPECT, e.aspect)) changed = true;
      if (e.material && tc->GetLink(TEXTURETAG_MATERIAL, doc) != e.material) {
        tc->SetLink(TEXTURETAG_MATERIAL, e.material);
        changed = true;
      }
    }
    for (BaseTag* tag : doomed) {
      FreeTag(tag);
      changed = true;
    }
    if (!receiver) continue;

    // 11. New tags, copies of one template per entry.
    for (size_t i = 0; i < s.entries.size(); ++i) {
      Entry& e = s.entries[i];
      if (!e.usesCamMap || !e.state || !e.material || kept[i] || !e.state->reached.count(op)) continue;
      if (!e.templateTag) {
        e.templateTag = BaseTag::Alloc(Ttexture);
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
        CamMapMark(e.templateTag);
      }
      auto* tag = static_cast<BaseTag*>(e.templateTag->GetClone(COPYFLAGS::NONE));
      if (!tag) continue;
      CamMapMark(tag);
      BaseTag* last = op->GetFirstTag();
      while (last && last->GetNext()) last = last->GetNext();
      op->InsertTag(tag, last);
      kept[i] = 1;
      changed = true;
    }
  }
  s.FreeTemplates();

  // 12. The tags just added or removed are no change of their receiver.
  for (BaseObject* op : visit)
    if (auto it = s.receivers.find(op); it != s.receivers.end()) it->second.sig = CamMapReceiverSig(op);

  // 13.
  s.lastDocument = doc;
  s.lastDocumentIdentity = docIdentity;
  s.entries.clear();
  if (changed) {
    if (!forRender) EventAdd();
    return true;
  }
  return s.AnyPending();
}

namespace {

Int32 RemoveIn(BaseObject* op) {
  Int32 count = 0;
  while (op) {
    BaseObject* next = op->GetNext();
    if (op->GetType() == Ocamera && CamMapMarked(op)) {
      op->Remove();
      BaseObject::Free(op);
      ++count;
    } else {
      for (BaseTag* tag = op->GetFirstTag(); tag;) {
        BaseTag* after = tag->GetNext();
        if (tag->GetType() == Ttexture && CamMapMarked(tag)) {
          FreeTag(tag);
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
  s.removalDocument = doc;
  if (count > 0) EventAdd();
}

} // namespace cinema
