/*
 * Builds a projector object completely, then inserts it in one undo step. Settings are written
 * while the object is still outside the document, so its first evaluation already sees them. New
 * materials are found by comparing the document's list with a snapshot taken before the insertion.
 */
#include "catalog/projector_insert.h"

#include "ground/host_ptr.h"
#include "ground/plugin_registrations.h"
#include "projector/projector_services.h"
#include "records/projector_autoname.h"
#include "projector/projector_view_services.h"
#include "settings/projector_params.h"
#include "settings/projector_settings.h"

#include <set>

namespace cinema {

namespace {

void SayWhy(const char* why) {
  MessageDialog(String(std::string("The projector could not be added: ") + why));
}

// Pointers serve as identity here, good while the materials stay alive during the insertion.
std::set<BaseMaterial*> Materials(BaseDocument* doc) {
  std::set<BaseMaterial*> out;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) out.insert(m);
  return out;
}

// Materials that appeared since before: recorded as new, so that the step's undo
// removes them with the projector.
void RecordNewMaterials(BaseDocument* doc, std::set<BaseMaterial*>& known) {
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext())
    if (known.insert(m).second) doc->AddUndo(UNDOTYPE::NEWOBJ, m);
}

} // namespace

BaseObject* InsertDatabaseProjector(BaseDocument* doc, const DatabaseProjectorChoice& choice) {
  if (!doc) {
    SayWhy("there is no document to add it to.");
    return nullptr;
  }
  if (choice.projectorId <= 0) {
    SayWhy("no projector was chosen.");
    return nullptr;
  }
  // Owns the object until release, so the early returns free it.
  HostPtr<BaseObject> made(BaseObject::Alloc(ID_PROJECTOR_GENERATOR));
  BaseObject* op = made.get();
  if (!op) {
    SayWhy("the Custom Projector object is not available.");
    return nullptr;
  }
  const String name(choice.name.empty() ? std::string("Projector") : choice.name);
  op->SetName(name);
  EnsureProjectorProtectionTag(op);
  BaseContainer* data = op->GetDataInstance();
  data->SetInt32(PROJ_SOURCE_MODE, 0);
  data->SetInt32(PROJ_PLACEMENT_MARKER, 1);
  data->SetInt32(PROJ_BRAND_ID, choice.brandId);
  data->SetInt32(PROJ_MODEL_ID, choice.projectorId);
  ProjectorSettingsWriter out(*data);
  // Without a lens or ratio the object's own value is left untouched rather than overwritten with
  // 0.
  if (choice.lensId > 0) out.LensId(choice.lensId);
  if (choice.throwRatio > 0.0) out.ThrowRatio(choice.throwRatio);
  data->SetInt32(PROJ_CUSTOM_FIELD_MASK, kAllCustomFields);
  data->SetString(PROJ_AUTO_NAME, name);

  // One step holds the projector and every material made for it, also those its first
  // evaluation makes.
  std::set<BaseMaterial*> known = Materials(doc);
  doc->StartUndo();
  doc->InsertObject(op, nullptr, nullptr, false);
  // The insertion is judged by its result. The undo step is already open here and must be closed
  // before leaving.
  if (op->GetDocument() != doc) {
    doc->EndUndo();
    made.reset();
    SayWhy("the document did not take it.");
    return nullptr;
  }
  made.release();  // the document owns it from here
  doc->AddUndo(UNDOTYPE::NEWOBJ, op);
  EnsureProjectorSlideMaterial(op);
  // Each pass adds its finds to known, so the second records only what ExecutePasses made. Both
  // must come before EndUndo.
  RecordNewMaterials(doc, known);
  doc->SetActiveObject(op, SELECTION_NEW);
  doc->ExecutePasses(nullptr, false, true, true, BUILDFLAGS::NONE);
  RecordNewMaterials(doc, known);
  doc->EndUndo();
  ProjectorArmRigHandle(op);
  EventAdd();
  return op;
}

} // namespace cinema
