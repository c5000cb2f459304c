/*
 * Carries the panel's fields between a projector's container and a PanelSnapshot, driven by the
 * kCustomWidgets and kEyeRows tables. SeedSnapshot reads the container into the snapshot and
 * WriteSnapshot takes the same rows back. Shift limits go through ConvertShiftLimit both ways, so
 * percentages and fractions end in one form. The functions hold no state of their own.
 */
#include "configpanel/config_panel_values.h"

#include "settings/projector_params.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include <algorithm>

namespace cinema {

// The spans point into constant tables, so they stay valid for the whole run.
EyeSpan GroupEyes(Int32 groupId) {
  switch (groupId) {
    case EYE_GROUP_BODY: return {kGrpChassisEyes.data(), kGrpChassisEyes.size()};
    case EYE_GROUP_MATRIX: return {kGrpMatriceEyes.data(), kGrpMatriceEyes.size()};
    case EYE_GROUP_OPTICS: return {kGrpOptiqueEyes.data(), kGrpOptiqueEyes.size()};
    case EYE_GROUP_FRAME: return {kGrpFrameEyes.data(), kGrpFrameEyes.size()};
    default: return {};
  }
}

// Looks up with find, because inserting a default would make two otherwise equal snapshots compare
// as different.
double PanelSnapshot::FloatOf(const PanelWidgetRow& row) const {
  const auto it = floats.find(row.widget);
  return it != floats.end() ? it->second : row.floatDefault;
}

Int32 PanelSnapshot::IntOf(const PanelWidgetRow& row) const {
  const auto it = ints.find(row.widget);
  return it != ints.end() ? it->second : row.intDefault;
}

bool PanelSnapshot::FlagOf(const PanelWidgetRow& row) const {
  const auto it = flags.find(row.widget);
  return it != flags.end() ? it->second : row.boolDefault;
}

Int32 PanelSnapshot::IntOf(Int32 key) const {
  const auto it = ints.find(key);
  return it != ints.end() ? it->second : 0;
}

bool PanelSnapshot::EyeOf(Int32 eyeId) const {
  const auto it = flags.find(eyeId);
  return it == flags.end() || it->second;
}

// 50 becomes 0.5 and -3 becomes 0, while 1.5 and exactly 10 stay as they are.
double ConvertShiftLimit(double value) {
  if (value < 0.0) return 0.0;
  return value > 10.0 ? value / 100.0 : value;
}

// Relies on the four shift limit rows having consecutive widget ids.
bool IsShiftLimitWidget(Int32 widget) { return widget >= 1136 && widget <= 1139; }

// Type 0 hides all three rows, type 1 shows 1143 and 1145, and type 2 adds 1144.
bool CustomRowShown(Int32 widget, Int32 opticsTypeOnShow) {
  switch (widget) {
    case 1143:
    case 1145: return opticsTypeOnShow != 0;
    case 1144: return opticsTypeOnShow == 2;
    default: return true;
  }
}

Int32 EyeMask(const PanelSnapshot& s) {
  UInt32 mask = 0;
  // Eyes without a bit are stored in switches of their own. With only eyes 1020 and 1301 visible
  // the mask is 1 + 16 = 17.
  for (const PanelEyeRow& row : kEyeRows)
    if (row.bit != 0 && s.EyeOf(row.eye)) mask |= UInt32(row.bit);
  return Int32(mask);
}

void SeedSnapshot(PanelSnapshot& s, const BaseContainer* bc) {
  // Nothing bound: nothing of the projector bound before stays, every field its default.
  if (!bc) s = PanelSnapshot();
  for (const PanelEyeRow& row : kEyeRows) s.flags[row.eye] = true;
  if (!bc) {
    s.ints[CFG_TYPE] = 0;
    return;
  }
  const Int32 source = bc->GetInt32(PROJ_SOURCE_MODE);
  // A source mode other than 0 or 1 is shown as 0.
  s.ints[CFG_TYPE] = source == 0 || source == 1 ? source : 0;

  Int32 mask = bc->GetInt32(PROJ_CUSTOM_FIELD_MASK);
  // A mask of 0 is read as unset, which makes every eye that has a bit visible.
  if (mask == 0) mask = 0x7FFFFFFF;
  for (const PanelEyeRow& row : kEyeRows)
    s.flags[row.eye] = row.bit != 0 ? (mask & row.bit) != 0 : bc->GetBool(row.switchParam, true);

  s.ints[CFG_BRAND] = bc->GetInt32(PROJ_BRAND_ID);
  s.ints[CFG_MODEL] = bc->GetInt32(PROJ_MODEL_ID);

  for (const PanelWidgetRow& row : kCustomWidgets) {
    switch (row.kind) {
      case PANEL_KIND_INT: {
        const Int32 v = bc->GetInt32(row.param);
        // A stored 0 counts as unset, so a horizontal resolution of 0 shows as 1920.
        s.ints[row.widget] = v != 0 ? v : row.intDefault;
        break;
      }
      case PANEL_KIND_FLOAT: {
        // For a shift limit 0 is a real value, no shift, and is kept; in other float rows it gives
        // way to the default, so 0 lumens shows as 5000.
        const double v = ProjectorFloat(bc, row.param);
        if (IsShiftLimitWidget(row.widget))
          s.floats[row.widget] = ConvertShiftLimit(v);
        else
          s.floats[row.widget] = v != 0.0 ? v : row.floatDefault;
        break;
      }
      case PANEL_KIND_BOOL: {
        // A frame chosen from the catalogue is no custom frame.
        s.flags[row.widget] = UsesCustomFrame(*bc);
        break;
      }
      default: break;
    }
  }
}

Int32 WriteSnapshot(const PanelSnapshot& s, bool custom, BaseContainer& bc) {
  // Read before the next line overwrites it: the old mode is both the answer and the test at the
  // end.
  const Int32 old = bc.GetInt32(PROJ_SOURCE_MODE);
  bc.SetInt32(PROJ_SOURCE_MODE, s.IntOf(CFG_TYPE));
  if (custom) {
    for (const PanelWidgetRow& row : kCustomWidgets) {
      switch (row.kind) {
        case PANEL_KIND_INT: bc.SetInt32(row.param, s.IntOf(row)); break;
        case PANEL_KIND_FLOAT: {
          const double v = s.FloatOf(row);
          bc.SetFloat(row.param, IsShiftLimitWidget(row.widget) ? ConvertShiftLimit(v) : v);
          break;
        }
        case PANEL_KIND_BOOL:
          // The flag is saved as a frame choice rather than in the row's own parameter, which is
          // set to false.
          bc.SetInt32(PROJ_FRAME_CHOICE, s.FlagOf(row) ? FRAME_CHOICE_CUSTOM : FRAME_CHOICE_NONE);
          bc.SetBool(PROJ_CUSTOM_FRAME, false);
          break;
        default: break;
      }
    }
  } else {
    // A brand or model of 0 is not written, so the container keeps the one it has.
    if (const Int32 brand = s.IntOf(CFG_BRAND)) bc.SetInt32(PROJ_BRAND_ID, brand);
    if (const Int32 model = s.IntOf(CFG_MODEL)) bc.SetInt32(PROJ_MODEL_ID, model);
  }
  bc.SetInt32(PROJ_CUSTOM_FIELD_MASK, EyeMask(s));
  for (const PanelEyeRow& row : kEyeRows)
    if (row.bit == 0) bc.SetBool(row.switchParam, s.EyeOf(row.eye));
  // Only the switch into custom mode turns this off; applying again while already custom leaves
  // the setting alone.
  if (custom && old != 1) bc.SetBool(PROJ_SHOW_THROW_RANGE, false);
  return old;
}

} // namespace cinema
