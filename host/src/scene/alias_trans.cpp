// Translation of links in copies: a copied link that points at an original copied in
// the same operation is made to point at that copy.
#include <cinema/execution.h>
#include <cinema/objects.h>
#include <cinema/scene.h>

#include "node_access.h"
#include "link_token.h"

namespace cinema {

AliasTrans* AliasTrans::Alloc() { return new (std::nothrow) AliasTrans(); }

void AliasTrans::Free(AliasTrans*& trn) {
  delete trn;
  trn = nullptr;
}

Bool AliasTrans::Init(const BaseDocument* doc) {
  (void)doc;
  _pairs.clear();
  return true;
}

// The tokens are kept beside the address so that GetCopy can tell when either node has gone.
// Recording an original again replaces its earlier copy.
void AliasTrans::Record(const BaseList2D* original, BaseList2D* copy) {
  if (original && copy) _pairs[original] = Pair{NodeAccess::Token(*original), NodeAccess::Token(*copy)};
}

BaseList2D* AliasTrans::GetCopy(const BaseList2D* original) const {
  auto it = _pairs.find(original);
  // The address may have been taken by another node since the original was freed.
  if (it == _pairs.end() || it->second.original->node.load() != original) return nullptr;
  // Null when the copy itself has been freed since it was recorded.
  return it->second.copy->node.load();
}

namespace {

// Rewrites the links of one container in place, going down into nested ones. With prune, a link
// whose live target was not copied is dropped; without it, that link keeps its target. Links
// already dead stay as they are.
void TranslateContainer(BaseContainer& bc, const AliasTrans& trn, bool prune) {
  for (Int32 i = 0; i < bc.GetCount(); ++i) {
    GeData* d = bc.GetDataPointer(bc.GetIndexId(i));
    if (!d) continue;
    if (d->GetType() == DA_CONTAINER && d->GetContainer()) {
      // The nested container is translated as a copy and then written back.
      BaseContainer sub = *d->GetContainer();
      TranslateContainer(sub, trn, prune);
      d->SetContainer(sub);
    } else if (auto* list = static_cast<InExcludeData*>(d->GetCustomDataType(CUSTOMDATATYPE_INEXCLUDE_LIST))) {
      auto& entries = list->Entries();
      for (size_t k = 0; k < entries.size();) {
        BaseList2D* target = entries[k].link.ForceGetLink();
        BaseList2D* copy = target ? trn.GetCopy(target) : nullptr;
        if (copy) {
          entries[k].link.SetLink(copy);
          entries[k].marker = copy->GetMarker();
        } else if (prune && target) {
          // k stays put, as the next entry has moved into this place.
          entries.erase(entries.begin() + Int(k));
          continue;
        }
        ++k;
      }
    } else if (d->GetType() == DA_ALIASLINK && d->GetBaseLink()) {
      BaseList2D* target = d->GetBaseLink()->ForceGetLink();
      if (!target) continue;
      BaseLink link;
      // When pruning without a copy, link stays empty and replaces the old one below.
      if (BaseList2D* copy = trn.GetCopy(target)) link.SetLink(copy);
      else if (!prune) continue;
      d->SetBaseLink(link);
    }
  }
}

} // namespace

// Run this after all copies are recorded: a link may point at an original that was copied later
// than its holder.
void AliasTrans::Translate(Bool prune) {
  for (const auto& [original, pair] : _pairs) {
    BaseList2D* copy = pair.copy->node.load();
    if (!copy) continue;
    TranslateContainer(*copy->GetDataInstance(), *this, prune);
  }
}

} // namespace cinema
