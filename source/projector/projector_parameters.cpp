// Parameter access of the Custom Projector: the test-card section forwarded to the slide's
// Test Pattern shader, the lens shift shown in its display convention, the two slide
// settings older documents lack, and which parameters can be edited in the current state.
#include "projector/projector_generator.h"

#include "settings/projector_params.h"
#include "settings/projector_settings.h"
#include "materials/slide_material.h"
#include "settings/projector_values.h"
#include "shader/testpattern_shader.h"

#include "LensShiftReach.h"

#include <algorithm>
#include <cmath>

namespace cinema {
namespace {

// The same bit serves both flag types: MarkHandled sets it for reads and for writes, which tells
// the host that the parameter was dealt with here.
constexpr Int32 kParameterHandled = 2;

bool IsCardId(Int32 id) { return id >= PROJ_TEST_CARD_FIRST && id <= PROJ_TEST_CARD_LAST; }

// Two ids per axis lead to one stored shift: both horizontal ids read and write PROJ_SHIFT_X, both
// vertical ones PROJ_SHIFT_Y. The out value is written even when the result is false, so it means
// something only after true.
bool IsShiftId(Int32 id, bool& horizontal) {
  horizontal = id == PROJ_SHIFT_X || id == PROJ_SHIFT_H_PERCENT;
  return horizontal || id == PROJ_SHIFT_Y || id == PROJ_SHIFT_V_PERCENT;
}

// Null without a document, when the link is empty or leads to something other than a material, or
// when no shader of this type is found. Only the material's own shader list is walked, not shaders
// nested below another.
BaseShader* SlideShaderOf(const BaseContainer& bc, const BaseDocument* doc) {
  auto* material = doc ? dynamic_cast<BaseMaterial*>(bc.GetLink(PROJ_SLIDE_MATERIAL, doc)) : nullptr;
  if (!material) return nullptr;
  for (BaseShader* sh = material->GetFirstShader(); sh; sh = sh->GetNext())
    if (sh->GetType() == ID_TESTPATTERN_SHADER) return sh;
  return nullptr;
}

// Stored shift times this is what the user sees.
double ShiftScale(const BaseContainer& bc, bool horizontal) {
  // The scale depends on the picture's resolution, so the same stored shift can be shown as
  // another number after the source mode or a resolution changes.
  const bool custom = bc.GetInt32(PROJ_SOURCE_MODE) == 1;
  const double w = bc.GetInt32(custom ? PROJ_RES_X : PROJ_OUT_RES_X);
  const double h = bc.GetInt32(custom ? PROJ_RES_Y : PROJ_OUT_RES_Y);
  return kestrune::ShiftDisplayScale(horizontal, w, h);
}

// The bit is added to those already set, so whatever the host passed in the flags survives.
template <typename Flags> void MarkHandled(Flags& flags) { flags = Flags(Int32(flags) | kParameterHandled); }

} // namespace

Bool ProjectorGenerator::GetDParameter(const GeListNode* node, const DescID& id, GeData& t_data,
                                       DESCFLAGS_GET& flags) const {
  if (id.GetDepth() == 0) return ObjectData::GetDParameter(node, id, t_data, flags);
  const Int32 first = id[0].id;
  const auto* op = static_cast<const BaseList2D*>(node);
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;

  if (IsCardId(first)) {
    const BaseDocument* doc = op ? op->GetDocument() : nullptr;
    // Until a slide shader can be found the card fields show the shader's defaults, so they can be
    // read before any slide material exists.
    const BaseContainer* source = &TestPatternShaderDefaults();
    if (bc && doc) {
      if (const BaseShader* sh = SlideShaderOf(*bc, doc)) {
        source = sh->GetDataInstance();
        if (!source) {
          MarkHandled(flags);
          return true;
        }
      }
    }
    // Card ids are the shader's own ids moved up by a fixed offset; taking it away gives the
    // shader's id, here as in SetDParameter. A value the container lacks is returned as empty
    // data.
    const GeData* value = source->GetDataPointer(first - PROJ_TEST_CARD_OFFSET);
    t_data = value ? *value : GeData();
    MarkHandled(flags);
    return true;
  }
  if (first == PROJ_SHOW_SLIDE) {
    // The default must stay the same as in GetDEnabling, or a document without this setting would
    // show the slide as on while its fields are greyed out.
    t_data = GeData(bc ? bc->GetBool(PROJ_SHOW_SLIDE, true) : true);
    MarkHandled(flags);
    return true;
  }
  if (first == PROJ_SLIDE_INTENSITY) {
    // The clamp applies to the value handed out; the container keeps what it holds.
    t_data = GeData(bc ? std::clamp(ProjectorFloat(bc, PROJ_SLIDE_INTENSITY, 1.0), 0.0, 1.0) : 1.0);
    MarkHandled(flags);
    return true;
  }
  bool horizontal = false;
  if (IsShiftId(first, horizontal) && bc) {
    const double stored = ProjectorFloat(bc, horizontal ? PROJ_SHIFT_X : PROJ_SHIFT_Y);
    // Only the shown number is cut to the step. The container keeps the full value, so reading
    // does not wear the shift down.
    t_data = GeData(kestrune::TruncShiftTowardZero(ShiftScale(*bc, horizontal) * stored, 0.0001));
    MarkHandled(flags);
    return true;
  }
  return ObjectData::GetDParameter(node, id, t_data, flags);
}

// Returning false reports that nothing was taken; true with the flag marked means the write was
// dealt with, even if it changed nothing.
Bool ProjectorGenerator::SetDParameter(GeListNode* node, const DescID& id, const GeData& t_data,
                                       DESCFLAGS_SET& flags) {
  if (id.GetDepth() == 0) return ObjectData::SetDParameter(node, id, t_data, flags);
  const Int32 first = id[0].id;
  auto* op = static_cast<BaseObject*>(node);
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;

  if (IsCardId(first)) {
    // A value the slide cannot take yet is not reported as stored: the host keeps nothing
    // for these ids, so the caller must learn that the write went nowhere.
    BaseDocument* doc = op ? op->GetDocument() : nullptr;
    BaseShader* sh = bc && doc ? SlideShaderOf(*bc, doc) : nullptr;
    // Materials are made on the main thread only; elsewhere the write waits for the build.
    if (!sh && bc && doc && GeIsMainThread() && EnsureSlideMaterialForProjector(op, doc)) sh = SlideShaderOf(*bc, doc);
    if (!sh) return false;
    sh->SetParameter(DescID(first - PROJ_TEST_CARD_OFFSET), t_data, DESCFLAGS_SET::NONE);
    sh->Message(MSG_UPDATE);
    if (BaseList2D* material = bc->GetLink(PROJ_SLIDE_MATERIAL, doc)) material->Message(MSG_UPDATE);
    // The card shown is the whole slide: its texts and size follow the projector too.
    if (GeIsMainThread()) RefreshSlideMaterialForProjector(op, doc);
    MarkHandled(flags);
    return true;
  }
  if (first == ID_BASELIST_NAME && op) {
    // A name is text: anything else is refused and the name kept, as for any object.
    if (t_data.GetType() != DA_STRING) return false;
    // The slide material carries the projector's name: it follows a rename at once.
    op->SetName(t_data.GetString());
    MarkHandled(flags);
    RefreshSlideMaterialForProjector(op, op->GetDocument());
    return true;
  }
  bool horizontal = false;
  if (IsShiftId(first, horizontal) && bc) {
    // The order matters: stored shifts are migrated before any is read, the records or the custom
    // outline are brought up to date next, and the probes are refreshed from them before the clamp
    // below uses them.
    MigrateCustomShiftConvention(bc);
    if (bc->GetInt32(PROJ_SOURCE_MODE) == 1) RebuildCustomIcDrawState(bc);
    else GetCachedDbRuntimeData(bc);
    RefreshStackShiftProbes(bc);
    double v = t_data.GetFloat();
    const double scale = ShiftScale(*bc, horizontal);
    // The inverse of the scaling in GetDParameter: with a scale of 2, a typed 0.5 becomes 0.25 and
    // reads back as 0.5. A scale near zero leaves the value as typed instead of dividing by it.
    if (scale > 1e-9) v /= scale;
    if (bc->GetInt32(PROJ_SOURCE_MODE) == 1) {
      const ShiftTravel t = CustomShiftTravelRaw(bc);
      // Travel is given as distances from the centre, so left and down are negated for the lower
      // bound: with 0.1 to the left, a wanted -0.2 becomes -0.1.
      v = horizontal ? std::clamp(v, -t.left, t.right) : std::clamp(v, -t.down, t.up);
    }
    const auto outline = GetRecordCache().GetIcDrawState();
    // With no outline to clamp against, only the edited axis is written.
    if (!outline || outline->icOutline.empty()) {
      bc->SetFloat(horizontal ? PROJ_SHIFT_X : PROJ_SHIFT_Y, v);
    } else {
      // The limit on one axis can depend on the other, so the clamp gets the stored pair plus the
      // wanted value, and both results are written back.
      const auto [x, y] =
          ClampMatrixShiftAxisFollow(horizontal, ProjectorFloat(bc, PROJ_SHIFT_X), ProjectorFloat(bc, PROJ_SHIFT_Y), v);
      bc->SetFloat(PROJ_SHIFT_X, x);
      bc->SetFloat(PROJ_SHIFT_Y, y);
    }
    MarkHandled(flags);
    return true;
  }
  if (first == PROJ_CALC_BLOCK) {
    // Applied as the input it is, never stored: the optics rewrite the block.
    const auto* block = static_cast<const CalcBlockData*>(t_data.GetCustomDataType(ID_CALC_BLOCK_DATA));
    if (!bc || !block) return false;
    // The mode is stored first because ApplyCalcBlockInput reads it from the container to choose
    // which of the block's inputs to apply. A changed mode marks the object dirty even when that
    // input then changes nothing.
    if (bc->GetInt32(PROJ_DRIVING_INPUT) != block->mode) {
      bc->SetInt32(PROJ_DRIVING_INPUT, block->mode);
      op->SetDirty(DIRTYFLAGS::DESCRIPTION);
      op->SetDirty(DIRTYFLAGS::DATA);
    }
    if (ApplyCalcBlockInput(bc, *block, op)) op->SetDirty(DIRTYFLAGS::DATA);
    MarkHandled(flags);
    return true;
  }
  if (first == PROJ_TR_SCALE) {
    const auto* sent = static_cast<const TrScaleData*>(t_data.GetCustomDataType(ID_TR_SCALE_DATA));
    if (!bc || !sent) return false;
    const auto* held = static_cast<const TrScaleData*>(bc->GetCustomDataType(PROJ_TR_SCALE, ID_TR_SCALE_DATA));
    // The held block decides whether the ratio may be edited; the sent one is asked only when none
    // is held. A locked ratio is left alone, yet the write still counts as handled.
    if ((held ? held : sent)->editable != 0) {
      // Zero and negative ratios are raised to 0.001, so a sent 0 is stored as 0.001.
      const double r = std::max(sent->throwRatio, 0.001);
      if (std::abs(r - ProjectorFloat(bc, PROJ_THROW_RATIO)) > 1e-9) {
        bc->SetFloat(PROJ_THROW_RATIO, r);
        op->SetDirty(DIRTYFLAGS::DATA);
      }
    }
    MarkHandled(flags);
    return true;
  }
  return ObjectData::SetDParameter(node, id, t_data, flags);
}

Bool ProjectorGenerator::GetDEnabling(const GeListNode* node, const DescID& id, const GeData& t_data,
                                      DESCFLAGS_ENABLE flags, const BaseContainer* itemdesc) const {
  const Int32 first = id.GetDepth() > 0 ? id[0].id : 0;
  const auto* op = static_cast<const BaseList2D*>(node);
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;

  // These two card ids are exempt from the slide rules below and stay editable with the slide
  // hidden or a file chosen.
  const bool card = IsCardId(first) && first != 41901 && first != 41910;
  if ((first == PROJ_SLIDE_FILE || card) && bc) {
    if (!bc->GetBool(PROJ_SHOW_SLIDE, true)) return false;
    // A chosen file greys out the card fields but not the file field itself, so the file can still
    // be cleared.
    if (first != PROJ_SLIDE_FILE && bc->GetFilename(PROJ_SLIDE_FILE).IsPopulated()) return false;
  }
  switch (first) {
    case PROJ_STACK_ROWS:
    case PROJ_STACK_COLUMNS:
    case PROJ_STACK_SPACING:
    case PROJ_STACK_GAP:
    case PROJ_STACK_DRAWING:
      // A missing container counts as stacking switched off.
      if (!bc || !bc->GetBool(PROJ_STACK_ON)) return false;
      break;
    case PROJ_LENS_ID:
      if (bc && bc->GetInt32(PROJ_MODEL_ID) <= 0) return false;
      break;
    case PROJ_SHOW_BANKING_RING:
      // This answer is final, as is the one for the throw ratio: the host's own check is not
      // asked, unlike the cases that break.
      if (bc) return !bc->GetBool(PROJ_FREE_TARGET);
      break;
    case PROJ_THROW_RATIO:
      if (bc) return ThrowRatioEditable(*bc);
      break;
    default: break;
  }
  return ObjectData::GetDEnabling(node, id, t_data, flags, itemdesc);
}

} // namespace cinema
