#include "hierarchy/light_stops.h"

#include "ground/plugin_ids.h"
#include "settings/projector_id_keys.h"

#include <algorithm>

namespace cinema {
namespace {

// PLUGIN_MADE_MARK's value on what a projector's light leaves from (cameras hold 1).
constexpr Int32 kLightLeavesFrom = 2;

bool LeavesFrom(const BaseObject* op) {
  const BaseContainer* bc = op->GetDataInstance();
  return bc && bc->GetInt32(PLUGIN_MADE_MARK) == kLightLeavesFrom;
}

} // namespace

bool BwIsLightMeter(BwMeshChain chain) {
  return std::any_of(chain.begin(), chain.end(), [](const BaseObject* op) { return op && op->GetType() == ID_SONDE; });
}

bool BwIsOwnMesh(BwMeshChain chain, const BaseObject* projector) {
  if (!projector) return false;
  // A mark counts for the nearest projector above it: a projector hung under another
  // holds its own casings, not the other's.
  const BaseObject* owner = nullptr;
  for (const BaseObject* op : chain) {
    if (!op) continue;
    if (op->GetType() == ID_PROJECTOR_GENERATOR) owner = op;
    else if (owner == projector && LeavesFrom(op)) return true;
  }
  return false;
}

void BwMarkLightLeavesFrom(BaseObject* op) {
  if (BaseContainer* bc = op ? op->GetDataInstance() : nullptr) bc->SetInt32(PLUGIN_MADE_MARK, kLightLeavesFrom);
}

const BaseObject* BwNamedBy(BwMeshChain chain) {
  for (const BaseObject* op : chain)
    if (op && op->GetType() == ID_PROJECTOR_GENERATOR) return op;
  return chain.empty() ? nullptr : chain.front();
}

std::vector<BaseObject*> BwOwnCasings(BaseObject* body, BaseObject* lens, const std::vector<BaseObject*>* clones) {
  std::vector<BaseObject*> out;
  const auto add = [&](BaseObject* op) {
    if (op && std::find(out.begin(), out.end(), op) == out.end()) out.push_back(op);
  };
  add(body);
  add(lens);
  if (clones)
    for (BaseObject* op : *clones) add(op);
  return out;
}

} // namespace cinema
