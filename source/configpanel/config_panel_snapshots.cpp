// The Projector Configuration panel's snapshots: what the widgets hold read into the
// current snapshot and shown from it, the edits pending against the baseline (counted on
// the Apply button and logged), and Apply writing the snapshot into the projectors.
#include "configpanel/projector_config_panel.h"

#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "database/shared_projector_database.h"

#include <ProjectorDatabase.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace cinema {

// Passes a null container when no projector is bound, which makes SeedSnapshot start current_
// afresh instead of keeping the last projector's values.
void ProjectorQuickConfigDialog::SeedSnapshotFromNodeImpl() {
  const BaseObject* op = BoundProjector();
  SeedSnapshot(current_, op ? op->GetDataInstance() : nullptr);
  // A projector that stores its model but not its brand shows the brand of the model's
  // record, so that the brand box and the lists show where the model is.
  const Int32 model = current_.IntOf(CFG_MODEL);
  // The derived brand goes into current_ alone; the projector's container is not written here. A
  // missing record, or one whose brand is 0 or less, leaves the brand as seeded.
  if (current_.IntOf(CFG_BRAND) <= 0 && model > 0)
    if (const auto db = GetSharedProjectorDatabase())
      if (const kestrune::ProjectorRecord* record = db->GetProjectorById(model))
        if (record->IdBrand > 0) current_.ints[CFG_BRAND] = record->IdBrand;
}

// Tests the optics type the content was built for, not the one held in the snapshot, since that
// decides which gadgets exist to be read.
bool ProjectorQuickConfigDialog::RowOnShow(const PanelWidgetRow& row) const {
  return row.widget != CFG_MODEL && CustomRowShown(row.widget, opticsTypeOnShow_);
}

// Reads the gadgets into current_; a gadget that cannot be read leaves the value already held. In
// database mode the model is not read, because it is picked in a list and has no gadget of its
// own.
void ProjectorQuickConfigDialog::SnapshotCurrent(bool custom) {
  Int32 type = 0;
  if (GetInt32(CFG_TYPE, type)) current_.ints[CFG_TYPE] = type;
  if (!custom) {
    Int32 brand = 0;
    if (GetInt32(CFG_BRAND, brand)) current_.ints[CFG_BRAND] = brand;
    return;
  }
  for (const PanelWidgetRow& row : kCustomWidgets) {
    // A row left out of the content keeps its earlier snapshot value. With optics type 0 on show,
    // widget 1144 is skipped here, yet WriteSnapshot still writes what the snapshot holds for it.
    if (!RowOnShow(row)) continue;
    switch (row.kind) {
      case PANEL_KIND_INT: {
        Int32 v = 0;
        // try_emplace adds the default only where no entry exists, so a failed read cannot
        // overwrite a value the snapshot already has.
        if (GetInt32(row.widget, v)) current_.ints[row.widget] = v;
        else current_.ints.try_emplace(row.widget, row.intDefault);
        break;
      }
      case PANEL_KIND_FLOAT: {
        Float v = 0.0;
        // Shift limits are stored as fractions: a typed 50 is held as 0.5.
        if (GetFloat(row.widget, v)) current_.floats[row.widget] = IsShiftLimitWidget(row.widget) ? ConvertShiftLimit(v) : v;
        else current_.floats.try_emplace(row.widget, row.floatDefault);
        break;
      }
      case PANEL_KIND_BOOL: {
        Bool v = false;
        if (GetBool(row.widget, v)) current_.flags[row.widget] = v;
        else current_.flags.try_emplace(row.widget, row.boolDefault);
        break;
      }
      default: break;
    }
  }
}

// The reverse of SnapshotCurrent: shows current_ in the gadgets. Custom rows go through the table
// whether or not they are on show, with table defaults for absent entries.
void ProjectorQuickConfigDialog::ApplySnapshot(bool custom) {
  if (custom) {
    for (const PanelWidgetRow& row : kCustomWidgets) {
      switch (row.kind) {
        case PANEL_KIND_INT: SetInt32(row.widget, current_.IntOf(row)); break;
        case PANEL_KIND_FLOAT: SetFloat(row.widget, current_.FloatOf(row), -1e18, 1e18, 1.0, FORMAT_FLOAT); break;
        case PANEL_KIND_BOOL: SetBool(row.widget, current_.FlagOf(row)); break;
        default: break;
      }
    }
  } else {
    SetInt32(CFG_BRAND, current_.IntOf(CFG_BRAND));
    // Load rebuilds the groups and selects the one holding the model, so it has to come before the
    // lists are redrawn.
    picker_.Load(current_.IntOf(CFG_BRAND), current_.IntOf(CFG_MODEL));
    seriesList_.Redraw();
    modelList_.Redraw();
  }
  RefreshGlobalMaster();
}

void ProjectorQuickConfigDialog::RebuildUiFromSnapshot() {
  if (!layoutBuilt_) return;
  busy_ = true;
  // The mode is taken from the snapshot before the content is rebuilt, and busy_ is already raised
  // by then.
  customMode_ = current_.IntOf(CFG_TYPE) == 1;
  RebuildContent();
  ShowSnapshot();
}

// Fills only the output that matches the row's kind and answers whether the gadget could be read.
// On a failed read, float and boolean rows give the baseline value, while an integer row leaves i
// as the caller set it.
bool ProjectorQuickConfigDialog::ReadCustomRow(const PanelWidgetRow& row, double& f, Int32& i, bool& b) const {
  switch (row.kind) {
    case PANEL_KIND_INT: return GetInt32(row.widget, i);
    case PANEL_KIND_FLOAT: {
      Float v = baseline_.FloatOf(row);
      const bool read = GetFloat(row.widget, v);
      f = IsShiftLimitWidget(row.widget) ? ConvertShiftLimit(v) : v;
      return read;
    }
    case PANEL_KIND_BOOL: {
      Bool v = baseline_.FlagOf(row);
      const bool read = GetBool(row.widget, v);
      b = v;
      return read;
    }
    default: return false;
  }
}

namespace {
// Whether a custom row's widget differs from the baseline, as counting and logging see it.
bool RowDiffers(const PanelWidgetRow& row, bool read, double f, Int32 i, bool b, const PanelSnapshot& baseline) {
  switch (row.kind) {
    // The read flag matters for integers alone: after a failed read i is still the caller's 0,
    // which could pass for an edit.
    case PANEL_KIND_INT: return read && i != baseline.IntOf(row);
    // The tolerance absorbs rounding. The value arrives converted, so a shift limit typed as 100
    // against a baseline of 1.0 is no change.
    case PANEL_KIND_FLOAT: return std::abs(f - baseline.FloatOf(row)) > 1e-6;
    case PANEL_KIND_BOOL: return b != baseline.FlagOf(row);
    default: return false;
  }
}
} // namespace

// Type, brand and custom fields are compared from the live gadgets, eyes and model from current_.
// Each eye counts by itself: a new brand, a new model and two changed eyes give 4.
Int32 ProjectorQuickConfigDialog::CountPendingChanges() const {
  if (!layoutBuilt_ || !BoundProjector()) return 0;
  Int32 n = 0;
  // Starting from the baseline makes a failed read count as no change.
  Int32 type = baseline_.IntOf(CFG_TYPE);
  GetInt32(CFG_TYPE, type);
  if (type != baseline_.IntOf(CFG_TYPE)) ++n;
  for (const PanelEyeRow& row : kEyeRows)
    if (current_.EyeOf(row.eye) != baseline_.EyeOf(row.eye)) ++n;
  if (!customMode_) {
    if (current_.IntOf(CFG_MODEL) != baseline_.IntOf(CFG_MODEL)) ++n;
    Int32 brand = 0;
    if (GetInt32(CFG_BRAND, brand) && brand != baseline_.IntOf(CFG_BRAND)) ++n;
    return n;
  }
  for (const PanelWidgetRow& row : kCustomWidgets) {
    // Rows not on show are left out, so a number on the Apply button always refers to fields the
    // user can see.
    if (!RowOnShow(row)) continue;
    double f = 0.0;
    Int32 i = 0;
    bool b = false;
    const bool read = ReadCustomRow(row, f, i, b);
    if (RowDiffers(row, read, f, i, b, baseline_)) ++n;
  }
  return n;
}

// Has to run after anything that alters a gadget, an eye or the selection, since the label and the
// enabled state are worked out afresh from them.
void ProjectorQuickConfigDialog::RefreshApplyState() {
  if (!layoutBuilt_) return;
  if (!BoundProjector()) {
    SetString(CFG_APPLY, String("Apply"));
    Enable(CFG_APPLY, false);
    return;
  }
  const Int32 n = CountPendingChanges();
  if (n > 0) {
    SetString(CFG_APPLY, String("Apply (" + std::to_string(n) + ")"));
    Enable(CFG_APPLY, true);
    return;
  }
  SetString(CFG_APPLY, String("Apply"));
  // With nothing pending, Apply still has work when two or more projectors are selected:
  // ApplyToNode writes the one snapshot into each of them, and they may differ from it.
  Enable(CFG_APPLY, CollectSelectedProjectors().size() >= 2);
}

// Runs the same tests as CountPendingChanges; a change to what counts as an edit belongs in both.
void ProjectorQuickConfigDialog::LogPendingChanges() const {
  if (!layoutBuilt_ || !BoundProjector()) return;
  std::string line = "[BW] pending:";
  Int32 type = baseline_.IntOf(CFG_TYPE);
  GetInt32(CFG_TYPE, type);
  if (type != baseline_.IntOf(CFG_TYPE)) line += " TYPE";
  for (const PanelEyeRow& row : kEyeRows)
    if (current_.EyeOf(row.eye) != baseline_.EyeOf(row.eye)) line += " eye:" + std::to_string(row.eye);
  if (!customMode_) {
    // The model row counts as a change but is not listed.
    Int32 brand = 0;
    if (GetInt32(CFG_BRAND, brand) && brand != baseline_.IntOf(CFG_BRAND))
      line += " int:" + std::to_string(CFG_BRAND) + "[" + std::to_string(baseline_.IntOf(CFG_BRAND)) + "|" +
              std::to_string(brand) + "]";
  } else {
    for (const PanelWidgetRow& row : kCustomWidgets) {
      if (!RowOnShow(row)) continue;
      double f = 0.0;
      Int32 i = 0;
      bool b = false;
      const bool read = ReadCustomRow(row, f, i, b);
      if (!RowDiffers(row, read, f, i, b, baseline_)) continue;
      switch (row.kind) {
        case PANEL_KIND_INT:
          // Baseline first, then the present value: a width changed from 1920 to 3840 logs as
          // int:1121[1920|3840].
          line += " int:" + std::to_string(row.widget) + "[" + std::to_string(baseline_.IntOf(row)) + "|" +
                  std::to_string(i) + "]";
          break;
        case PANEL_KIND_FLOAT: {
          char buffer[96];
          // snprintf cuts an overlong value to the buffer and still terminates it.
          std::snprintf(buffer, sizeof buffer, " flt:%d[%.6f|%.6f]", int(row.widget), baseline_.FloatOf(row), f);
          line += buffer;
          break;
        }
        case PANEL_KIND_BOOL: line += " bool:" + std::to_string(row.widget); break;
        default: break;
      }
    }
  }
  maxon::ApplicationOutput(String("@"), String(line));
}

// Writes to all selected projectors, or to the bound one when none is selected. Without a document
// the values are still written, but no undo step is recorded.
void ProjectorQuickConfigDialog::ApplyToNode() {
  std::vector<BaseObject*> targets = CollectSelectedProjectors();
  if (targets.empty())
    if (BaseObject* bound = BoundProjector()) targets.push_back(bound);
  if (targets.empty()) return;
  // One undo step takes every target back to what it held before.
  BaseDocument* doc = targets.front()->GetDocument();
  if (doc) doc->StartUndo();
  for (BaseObject* target : targets) {
    const BaseContainer* bc = target->GetDataInstance();
    BaseContainer before;
    // The old model id must be taken before WriteToNode replaces it; it travels with the message
    // so that the receiver can compare.
    before.SetInt32(PROJ_MODEL_ID, bc ? bc->GetInt32(PROJ_MODEL_ID) : 0);
    // The undo entry records the object as it is at this call, so it has to precede the write.
    // Only targets in the first target's document join the step.
    if (doc && target->GetDocument() == doc) doc->AddUndo(UNDOTYPE::CHANGE, target);
    WriteToNode(target);
    target->Message(MSG_PROJECTOR_CHANGED, &before);
  }
  if (doc) doc->EndUndo();
}

// Reads the gadgets again for each target, so the latest typed values are written. The mode comes
// from the type gadget; if that cannot be read, the brand and model branch is taken.
void ProjectorQuickConfigDialog::WriteToNode(BaseObject* target) {
  if (!target) return;
  BaseContainer* bc = target->GetDataInstance();
  if (!bc) return;
  Int32 type = 0;
  const bool custom = GetInt32(CFG_TYPE, type) && type == 1;
  SnapshotCurrent(custom);
  WriteSnapshot(current_, custom, *bc);
}

} // namespace cinema
