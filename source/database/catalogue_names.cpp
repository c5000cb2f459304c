/*
 * Turns catalogue ids into display text that needs no null check by the caller: a null database or
 * an id without a record yields the number itself, as in "model #7".
 */
#include "database/catalogue_names.h"

namespace cinema {

std::string CatalogueModelLabel(const kestrune::ProjectorRecord* model) {
  if (!model) return {};
  return !model->Label.empty() ? model->Label : model->Ref;
}

std::string CatalogueModelName(const kestrune::ProjectorDatabase* db, Int32 modelId) {
  const kestrune::ProjectorRecord* p = db ? db->GetProjectorById(modelId) : nullptr;
  if (!p) return "model #" + std::to_string(modelId);
  const kestrune::BrandRecord* b = db->GetBrandById(p->IdBrand);
  const std::string model = CatalogueModelLabel(p);
  return b && !b->Label.empty() ? b->Label + " " + model : model;
}

std::string CatalogueLensName(const kestrune::ProjectorDatabase* db, Int32 lensId) {
  // Ids of 0 or below skip the lookup, so 0 reads "#0".
  const kestrune::LensRecord* l = db && lensId > 0 ? db->GetLensById(lensId) : nullptr;
  if (!l) return "#" + std::to_string(lensId);
  return !l->Label.empty() ? l->Label : !l->Ref.empty() ? l->Ref : "#" + std::to_string(lensId);
}

}  // namespace cinema
