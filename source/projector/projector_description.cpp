// The Custom Projector's page in the Attribute Manager: the static "projector" resource,
// adjusted to the projector's state each time the host asks for it. Nothing here writes
// the projector's container.
#include "projector/projector_generator.h"
#include "projector/projector_services.h"

#include "ground/plugin_ids.h"
#include "settings/projector_params.h"
#include "database/shared_projector_database.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "ProjectorDatabase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace cinema {
namespace {

// Shapes the projector's parameter page whenever the host asks for it. GetDDescription loads the
// static page, then hides, renames and adds elements according to the container and the cached
// record. For a catalogue projector it also fills the brand, model, lens and frame lists from the
// shared database. The list builders return containers of ids and labels, which Page puts into the
// description. Where two Hide calls name the same element the later one wins, so their order
// matters.
constexpr Int32 kCustomOnly[] = {
    PROJ_BODY_GROUP, PROJ_BODY_WIDTH, PROJ_BODY_HEIGHT, PROJ_BODY_DEPTH,
    PROJ_MATRIX_LIGHT_GROUP, PROJ_RES_X, PROJ_RES_Y, PROJ_LUMENS,
    PROJ_CUSTOM_GROUP, PROJ_LENS_TYPE, PROJ_LENS_DIAMETER, PROJ_LENS_L1,
    PROJ_LENS_OFFSET_X, PROJ_LENS_OFFSET_Y, PROJ_SHIFT_UP_MAX, PROJ_SHIFT_DOWN_MAX,
    PROJ_SHIFT_LEFT_MAX, PROJ_SHIFT_RIGHT_MAX, PROJ_LENS_LENGTHS_GROUP, PROJ_LENS_L2,
    PROJ_LENS_L3, PROJ_LENS_ROTATION, PROJ_TR_MIN, PROJ_TR_MAX,
    PROJ_PRESET_SAVE, PROJ_PRESET_LOAD, PROJ_PRESET_TEXT, PROJ_PRESET_FILE_TEXT};
struct FieldBit {
  Int32 id;
  Int32 bit;
};
// Ties each custom field to its bit in PROJ_CUSTOM_FIELD_MASK; a clear bit hides the field. The
// group checks in GetDDescription repeat some of these bits as numbers, so both places must change
// together.
constexpr FieldBit kFieldBits[] = {
    {PROJ_BODY_WIDTH, 16},         {PROJ_BODY_HEIGHT, 32},        {PROJ_BODY_DEPTH, 64},
    {PROJ_RES_X, 128},             {PROJ_RES_Y, 256},             {PROJ_LUMENS, 512},
    {PROJ_LENS_TYPE, 1024},        {PROJ_LENS_DIAMETER, 2048},    {PROJ_LENS_L1, 4096},
    {PROJ_LENS_OFFSET_X, 8192},    {PROJ_LENS_OFFSET_Y, 16384},   {PROJ_SHIFT_UP_MAX, 32768},
    {PROJ_SHIFT_DOWN_MAX, 65536},  {PROJ_SHIFT_LEFT_MAX, 131072}, {PROJ_SHIFT_RIGHT_MAX, 262144},
    {PROJ_TR_MIN, 524288},         {PROJ_TR_MAX, 1048576}};
constexpr Int32 kPercentUnit = 1718641524;
constexpr Int32 kLockImageOff = 300000219;
constexpr Int32 kLockImageOn = 300000218;
// The bitmap button's two images: unpressed and pressed.
enum : Int32 { kButtonImageOff = 1000, kButtonImageOn = 1001 };

// Labels sort by their bytes, whatever the letters mean.
bool ByteLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Where char is signed, the bytes of accented UTF-8 letters are negative and would sort before
    // "A". As unsigned, the byte 0xC3 is 195 and sorts after "Z", which is 90.
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// The result refers to one of the arguments, so it must be copied while they live; the list
// builders copy it into a std::string at once.
const std::string& FirstNonEmpty(const std::string& a, const std::string& b, const std::string& fallback) {
  return !a.empty() ? a : !b.empty() ? b : fallback;
}

// Borrows the host's description for the length of one call and does not own it. An id the
// description doesn't hold is skipped, so callers needn't check which elements exist.
class Page {
public:
  explicit Page(Description* d) : d_(d) {}
  void Hide(Int32 id, bool hidden) {
    if (BaseContainer* e = d_->GetParameterI(DescID(id))) e->SetBool(DESC_HIDE, hidden);
  }
  void Name(Int32 id, const std::string& text) {
    if (BaseContainer* e = d_->GetParameterI(DescID(id))) {
      e->SetString(DESC_NAME, String(text));
      // The Attribute Manager shows the short name, so changing the long one alone could leave the
      // old label on the page.
      e->SetString(DESC_SHORT_NAME, String(text));
    }
  }
  void Cycle(Int32 id, const BaseContainer& entries) {
    if (BaseContainer* e = d_->GetParameterI(DescID(id))) e->SetContainer(DESC_CYCLE, entries);
  }
  BaseContainer* Element(Int32 id) { return d_->GetParameterI(DescID(id)); }

private:
  Description* d_;
};

// A throw ratio the lens range cannot make (the lens's own range as the list shows it).
bool RangeRejects(double lo, double hi, double t) {
  // A real zoom range is applied exactly, ends included: 1.2 to 1.8 keeps 1.8 and rejects 1.81.
  if (lo > 0.0 && hi > 0.0 && hi - lo > 1e-9) return t < lo || t > hi;
  // With a single usable bound, or two equal ones, the ratio may differ by 2 percent: a 0.8 lens
  // keeps 0.81 (1.25 percent off) and rejects 0.82 (2.5 percent).
  if (lo > 0.0) return std::abs(t - lo) / lo > 0.02;
  if (hi > 0.0) return std::abs(t - hi) / hi > 0.02;
  // A lens without a positive bound has an unknown range, which is no ground for rejecting it.
  return false;
}

BaseContainer BrandList(const kestrune::ProjectorDatabase& db) {
  std::vector<const kestrune::BrandRecord*> brands;
  for (const auto& b : db.GetBrands()) brands.push_back(&b);
  // The stable sort keeps brands with equal labels in database order, so the list doesn't change
  // between requests.
  std::stable_sort(brands.begin(), brands.end(), [](auto* a, auto* b) { return ByteLess(a->Label, b->Label); });
  BaseContainer entries;
  for (auto* b : brands) entries.SetString(b->IdBrand, String(b->Label));
  return entries;
}

BaseContainer ModelList(const kestrune::ProjectorDatabase& db, Int32 brand) {
  struct ModelItem {
    Int32 id;
    std::string label;
  };
  static const std::string kFallback = "Projector";
  std::vector<ModelItem> items;
  for (const auto& p : db.GetProjectors())
    if (brand <= 0 || p.IdBrand == brand) items.push_back({p.IdProjector, FirstNonEmpty(p.Label, p.Ref, kFallback)});
  std::stable_sort(items.begin(), items.end(), [](const ModelItem& a, const ModelItem& b) {
    // Equal labels fall through to the id, which gives models of the same name a fixed order.
    if (a.label != b.label) return ByteLess(a.label, b.label);
    return a.id < b.id;
  });
  BaseContainer entries;
  for (const auto& i : items) entries.SetString(i.id, String(i.label));
  return entries;
}

BaseContainer FrameList(const kestrune::ProjectorDatabase& db, Int32 model, Int32 conflictLens) {
  struct FrameItem {
    Int32 id;
    std::string label;
  };
  static const std::string kFallback = "Frame";
  BaseContainer entries;
  entries.SetString(FRAME_CHOICE_NONE, String("No frame"));
  entries.SetString(FRAME_CHOICE_CUSTOM, String("Custom frame"));
  // Without a model there are no accessories to look up, so the two fixed choices are the whole
  // list.
  if (model < 1) return entries;
  std::vector<FrameItem> items;
  for (const auto* link : db.GetAccessoriesForProjector(model)) {
    const auto* accessory = db.GetAccessoryById(link->IdAccessory);
    const auto* frame = db.GetAccessoryFrame(link->IdAccessory);
    // An accessory without a frame record is not a frame and stays out of the list.
    if (!accessory || !frame) continue;
    std::string label = FirstNonEmpty(accessory->Label, accessory->Ref, kFallback);
    if (const auto* type = db.GetFrameTypeById(frame->IdFrameType); type && !type->Label.empty())
      label += " (" + type->Label + ")";
    // The warning joins the label before the sort and so takes part in it. A label can read "Rack
    // (Truss) -- collides with the lens".
    if (conflictLens > 0) {
      const int conflict = db.GetAccessoryConflict(model, conflictLens, accessory->IdAccessory);
      if (conflict == 1) label += " -- shadowed by the lens";
      else if (conflict == 2) label += " -- collides with the lens";
    }
    // The offset is part of the stored choice: frame entries carry the accessory id plus
    // FRAME_CHOICE_ACCESSORY, not the bare database id.
    items.push_back({accessory->IdAccessory + FRAME_CHOICE_ACCESSORY, std::move(label)});
  }
  std::stable_sort(items.begin(), items.end(), [](const FrameItem& a, const FrameItem& b) {
    if (a.label != b.label) return ByteLess(a.label, b.label);
    return a.id < b.id;
  });
  for (const auto& i : items) entries.SetString(i.id, String(i.label));
  return entries;
}

BaseContainer LensList(const BaseContainer& bc, const kestrune::ProjectorDatabase& db,
                                const std::map<Int32, std::pair<double, double>>* ranges) {
  struct LensItem {
    Int32 id;
    std::string label;
    const kestrune::RelationRecord* relation;
  };
  static const std::string kFallback = "Lens";
  BaseContainer entries;
  entries.SetString(kNoLens, String("(auto)"));
  const Int32 model = bc.GetInt32(PROJ_MODEL_ID);
  if (model <= 0) return entries;
  std::vector<LensItem> items;
  for (const auto& r : db.GetRelations()) {
    if (r.IdProjector != model) continue;
    if (const auto* lens = db.GetLensById(r.IdLens)) items.push_back({r.IdLens, FirstNonEmpty(lens->Label, lens->Ref, kFallback), &r});
  }
  std::stable_sort(items.begin(), items.end(), [](const LensItem& a, const LensItem& b) {
    // Priority comes first, then lenses with a known commercial range before those without. Within
    // the known ones the smaller minimum leads, then the smaller maximum: 0.8 to 1.2 comes before
    // 0.8 to 1.5, and both before a lens without a range.
    const auto& ra = *a.relation;
    const auto& rb = *b.relation;
    if (ra.PriorityLensesRange != rb.PriorityLensesRange) return ra.PriorityLensesRange < rb.PriorityLensesRange;
    const bool pa = ra.CommercialRatioMin > 0.0, pb = rb.CommercialRatioMin > 0.0;
    if (pa != pb) return pa;
    // Both flags are equal at this point, so testing one is enough to know that both lenses have a
    // minimum to compare.
    if (pa) {
      if (ra.CommercialRatioMin != rb.CommercialRatioMin) return ra.CommercialRatioMin < rb.CommercialRatioMin;
      if (ra.CommercialRatioMax != rb.CommercialRatioMax) return ra.CommercialRatioMax < rb.CommercialRatioMax;
    }
    if (a.label != b.label) return ByteLess(a.label, b.label);
    return a.id < b.id;  // a stable list between redraws
  });
  const double t = ProjectorFloat(bc, PROJ_THROW_RATIO);
  // Filtering needs collected ranges, a lens that is not fixed and a meaningful throw ratio;
  // otherwise the model's lenses are all listed.
  const bool filter = ranges && !bc.GetBool(PROJ_LENS_FIXED) && t > 0.001;
  const Int32 current = bc.GetInt32(PROJ_LENS_ID);
  for (const auto& i : items) {
    // The chosen lens stays listed even when its range rejects the ratio, so that the list still
    // has an entry for the current value.
    if (filter && i.id != current) {
      const auto r = ranges->find(i.id);
      // A lens for which no range was collected is kept, since nothing shows that it can't make
      // the ratio.
      if (r != ranges->end() && RangeRejects(r->second.first, r->second.second, t)) continue;
    }
    entries.SetString(i.id, String(i.label));
  }
  return entries;
}

} // namespace

Bool ProjectorGenerator::GetDDescription(const GeListNode* node, Description* description,
                                         DESCFLAGS_DESC& flags) const {
  const auto* op = static_cast<const BaseList2D*>(node);
  if (!op || !description) return false;
  if (!description->LoadDescription(op->GetType())) return false;
  const BaseContainer* bcp = op->GetDataInstance();
  // Without a container there is no state to adjust to, and the static page stands as loaded.
  if (!bcp) return true;
  const BaseContainer& bc = *bcp;
  Page page(description);

  int on = 0, total = 0;
  CountDisplayToggles(static_cast<const BaseObject*>(op), on, total);
  page.Name(PROJ_DISPLAY_SUMMARY, std::to_string(on) + " of " + std::to_string(total) + " drawn");
  // The button offers to show everything only when nothing is drawn: with 1 of 5 drawn it reads
  // "Hide all".
  page.Name(PROJ_DISPLAY_SHOW_ALL, on == 0 ? "Show all" : "Hide all");

  const bool custom = bc.GetInt32(PROJ_SOURCE_MODE) == 1;
  const bool noModel = !custom && bc.GetInt32(PROJ_MODEL_ID) <= 0;
  const bool hideIdentity = custom || noModel;
  const bool lensFixed = bc.GetBool(PROJ_LENS_FIXED);
  // A missing mask means that no field was ever switched off. In a stored mask bits 1 and 2 are
  // forced on: 20 becomes 23, which shows the body width (16) and the display group (4) but hides
  // the resolution and lumens fields.
  const Int32 mask = bc.FindIndex(PROJ_CUSTOM_FIELD_MASK) < 0 ? kAllCustomFields
                                                              : (bc.GetInt32(PROJ_CUSTOM_FIELD_MASK) | 3);
  const bool customFrame = UsesCustomFrame(bc);

  // These stay off the page for every projector, yet their values still steer it, and the brand
  // and model lists are filled further down.
  for (Int32 id : {PROJ_SOURCE_MODE, PROJ_BRAND_ID, PROJ_MODEL_ID, PROJ_CUSTOM_FIELD_MASK}) page.Hide(id, true);
  for (Int32 id : {PROJ_LENS_ID, PROJ_LENS_CHOICE_TEXT}) page.Hide(id, hideIdentity);
  page.Hide(PROJ_LENS_COVERAGE, hideIdentity || lensFixed);
  page.Hide(PROJ_FIXED_LENS_TEXT, hideIdentity || !lensFixed);
  for (Int32 id : {PROJ_LENS_FIXED, PROJ_CATALOGUE_GROUP, PROJ_INFO_GROUP}) page.Hide(id, hideIdentity);
  for (Int32 id : {PROJ_ALWAYS_HIDDEN, PROJ_PLACEMENT_MARKER}) page.Hide(id, true);
  page.Hide(PROJ_CUSTOM_PROJECTOR_GROUP, !custom);
  if (!custom)
    for (Int32 id : kCustomOnly) page.Hide(id, true);
  page.Hide(PROJ_CATALOGUE_LENS_GROUP, hideIdentity);
  page.Hide(PROJ_THROW_GROUP, noModel);
  // Bit 4 is honoured for catalogue projectors too, not just for custom ones.
  page.Hide(PROJ_DISPLAY_GROUP, noModel || (mask & 4) == 0);
  page.Hide(PROJ_LENS_SHIFT_GROUP, false);
  page.Hide(PROJ_TR_SCALE_PARENT, hideIdentity);
  // This overrides the earlier call for the same group and adds the tab's own switch, which counts
  // as on when it was never stored.
  page.Hide(PROJ_INFO_GROUP, hideIdentity || !bc.GetBool(PROJ_SHOW_SPEC_TAB, true));
  page.Hide(PROJ_USE_THROW_FORMULAS, hideIdentity || !lensFixed);
  std::shared_ptr<const DbRuntimeData> rec = custom ? nullptr : GetCachedDbRuntimeData(&bc);
  const bool pixelShift = rec && rec->loaded && rec->quadPixelDrive;
  for (Int32 id : {PROJ_PIXEL_SHIFT_OUTPUT_TEXT, PROJ_PIXEL_SHIFT_TEXT, PROJ_PIXEL_SHIFT}) page.Hide(id, hideIdentity || !pixelShift);
  page.Hide(PROJ_BANKING, hideIdentity || bc.GetBool(PROJ_FREE_TARGET));
  // The spacing field is hidden when the vertical distance comes from another source: a custom
  // frame at least 1 high, the chosen catalogue frame, or the machine's own stack height.
  bool spacingElsewhere = customFrame && ProjectorFloat(bc, PROJ_FRAME_HEIGHT) >= 1.0;
  if (!custom && rec && rec->loaded) {
    const Int32 accessory = FrameAccessoryOf(bc.GetInt32(PROJ_FRAME_CHOICE));
    // The record's frame counts only when it is the accessory chosen in the container; the height
    // of a different frame must not hide the field.
    spacingElsewhere = spacingElsewhere ||
                       (rec->hasFrame && rec->frameAccessoryId == accessory && rec->frameStackHeight > 0.0) ||
                       rec->stackHeight > 0.0;
  }
  page.Hide(PROJ_STACK_SPACING, spacingElsewhere);
  page.Hide(PROJ_STACK_FRAME_GROUP, !customFrame);
  // The loop relies on the ids from first to last being consecutive; a line without text is hidden
  // so that it leaves no gap.
  for (Int32 id = PROJ_STACK_MACHINE_TEXT_FIRST; id <= PROJ_STACK_MACHINE_TEXT_LAST; ++id)
    page.Hide(id, bc.GetString(id).IsEmpty());
  if (custom) {
    // Lens type 0 has neither a second length nor a rotation, and only type 2 has a third. Each of
    // these also has its own switch, on by default.
    const Int32 optics = bc.GetInt32(PROJ_LENS_TYPE);
    page.Hide(PROJ_LENS_L2, optics == 0 || !bc.GetBool(PROJ_SHOW_LENS_L2, true));
    page.Hide(PROJ_LENS_L3, optics != 2 || !bc.GetBool(PROJ_SHOW_LENS_L3, true));
    page.Hide(PROJ_LENS_ROTATION, optics == 0 || !bc.GetBool(PROJ_SHOW_LENS_ROTATION, true));
    page.Hide(PROJ_LENS_LENGTHS_GROUP, true);
    for (Int32 id : {PROJ_FRAME_WIDTH, PROJ_FRAME_HEIGHT, PROJ_FRAME_DEPTH, PROJ_FRAME_BAR}) page.Hide(id, !customFrame);
    for (const FieldBit& f : kFieldBits) page.Hide(f.id, (mask & f.bit) == 0);
    // A group goes only when all its fields are hidden: a mask with 32 alone keeps the body group
    // with just the height in it.
    page.Hide(PROJ_BODY_GROUP, (mask & (16 | 32 | 64)) == 0);
    page.Hide(PROJ_MATRIX_LIGHT_GROUP, (mask & (128 | 256 | 512)) == 0);
    page.Name(PROJ_LENS_L1, optics == 0 ? "Protrusion" : "L1");
  }
  if (BaseContainer* lock = page.Element(PROJ_LENS_FIXED)) {
    lock->SetInt32(kButtonImageOff, kLockImageOff);
    lock->SetInt32(kButtonImageOn, kLockImageOn);
  }

  if (!custom) {
    // The local pointer holds the database while the lists are built, since the builders keep
    // pointers to its records during sorting.
    if (const auto db = GetSharedProjectorDatabase()) {
      page.Cycle(PROJ_BRAND_ID, BrandList(*db));
      page.Cycle(PROJ_MODEL_ID, ModelList(*db, bc.GetInt32(PROJ_BRAND_ID)));
      std::map<Int32, std::pair<double, double>> ranges;
      bool haveRanges = false;
      if (bc.GetInt32(PROJ_MODEL_ID) > 0) {
        rec = GetCachedDbRuntimeData(&bc);
        const bool loaded = rec && rec->loaded;
        // The sizes are kept at 1 or more, and 1920 by 1080 stands in while no record is loaded,
        // so the range collection gets usable pixel counts.
        const Int32 w = loaded ? std::max<Int32>(rec->nativeWidth, 1) : 1920;
        const Int32 h = loaded ? std::max<Int32>(rec->nativeHeight, 1) : 1080;
        std::vector<LensThrowRange> collected;
        // These are the same conditions under which LensList filters, so the ranges are not worked
        // out when they would go unused.
        if (!bc.GetBool(PROJ_LENS_FIXED) && ProjectorFloat(bc, PROJ_THROW_RATIO) > 0.001 &&
            CollectLensThrowRanges(&bc, ReadFlooredWidth(bc), w, h, collected)) {
          haveRanges = true;
          for (const LensThrowRange& r : collected) ranges[r.lensId] = {r.minRatio, r.maxRatio};
        }
      }
      page.Cycle(PROJ_LENS_ID, LensList(bc, *db, haveRanges ? &ranges : nullptr));
      // The stored id may be the "(auto)" entry, which names no lens, so the loaded record's lens
      // is preferred for the conflict warnings.
      const Int32 conflictLens = rec && rec->loaded ? rec->lensId : bc.GetInt32(PROJ_LENS_ID);
      page.Cycle(PROJ_FRAME_CHOICE, FrameList(*db, bc.GetInt32(PROJ_MODEL_ID), conflictLens));
    }
  }

  BaseContainer group = GetCustomDataTypeDefault(DTYPE_GROUP);
  group.SetString(DESC_NAME, String());
  group.SetInt32(DESC_COLUMNS, 1);
  group.SetBool(DESC_SCALEH, true);
  group.SetInt32(DESC_ANIMATE, 0);
  // The scale hangs under a different parent for each kind of projector, because the catalogue
  // parent is hidden for custom ones.
  const Int32 parent = custom ? PROJ_CUSTOM_GROUP : PROJ_TR_SCALE_PARENT;
  // The group is added before the scale, which names it as its parent.
  description->SetParameter(DescID(DescLevel(PROJ_TR_SCALE_GROUP, DTYPE_GROUP, op->GetType())), group, DescID(parent));
  BaseContainer scale = GetCustomDataTypeDefault(ID_TR_SCALE_DATA);
  scale.SetInt32(DESC_CUSTOMGUI, ID_THROW_RATIO_SCALE_GUI);
  scale.SetInt32(DESC_ANIMATE, 0);
  scale.SetBool(DESC_SCALEH, true);
  scale.SetBool(DESC_HIDE, false);
  description->SetParameter(DescID(DescLevel(PROJ_TR_SCALE, ID_TR_SCALE_DATA, op->GetType())), scale,
                            DescID(PROJ_TR_SCALE_GROUP));

  if (custom) {
    // These two fields are not taken from the static page but added for custom projectors on each
    // request, under the custom group.
    for (const auto& [id, label] : {std::pair{PROJ_SHIFT_H_PERCENT, "Shift H"}, std::pair{PROJ_SHIFT_V_PERCENT, "Shift V"}}) {
      BaseContainer field = GetCustomDataTypeDefault(DA_REAL);
      field.SetString(DESC_NAME, String(label));
      field.SetString(DESC_SHORT_NAME, String(label));
      field.SetInt32(DESC_CUSTOMGUI, DA_REAL);
      field.SetInt32(DESC_UNIT, kPercentUnit);
      field.SetFloat(DESC_STEP, 0.01);
      description->SetParameter(DescID(DescLevel(id, DA_REAL, op->GetType())), field, DescID(PROJ_CUSTOM_GROUP));
    }
  }

  // LOADED is added to the flags already set, telling the host that the description has been
  // filled.
  flags = DESCFLAGS_DESC(Int32(flags) | Int32(DESCFLAGS_DESC::LOADED));
  return true;
}

} // namespace cinema
