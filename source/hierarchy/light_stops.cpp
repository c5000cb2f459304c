#include "hierarchy/light_stops.h"

#include "ground/plugin_ids.h"

#include <algorithm>

namespace cinema {

bool BwIsOwnMesh(BwMeshChain chain, const BaseObject* projector) {
  return projector && std::find(chain.begin(), chain.end(), projector) != chain.end();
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
