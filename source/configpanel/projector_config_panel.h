// The Projector Configuration panel: one floating window per process in which the user
// edits one Custom Projector, either as a catalogue projector (brand, series, model) or as
// a custom one (body, matrix, optics and frame typed in), and which fields show in the
// Attribute Manager. Edits stay in the panel until Apply writes them into the selected
// projectors (one undo step); Close asks before dropping them.
//
// The panel is bound to the active Custom Projector, or to the projector whose button
// opened it, and follows the selection on every change event. Main thread only.
#pragma once

#include "configpanel/config_panel_areas.h"
#include "configpanel/config_panel_values.h"
#include "configpanel/config_picker.h"

#include <cinema/gedialog.h>

#include <deque>
#include <vector>

namespace cinema {

// The panel's drawn areas live in a base that is destroyed after the window: the window
// lets go of every area it holds before the areas themselves go.
struct ConfigPanelAreas {
  ConfigHeaderArea header_;
  std::deque<EyeArea> eyeAreas_;  // addresses stay put while more are appended
  EyeArea globalEye_;
  SpecCardArea specCard_;
  SeriesListArea seriesList_;
  ModelListArea modelList_;
};

class ProjectorQuickConfigDialog : private ConfigPanelAreas, public GeDialog {
public:
  ProjectorQuickConfigDialog();
  ~ProjectorQuickConfigDialog() override;

  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override;
  Bool Command(Int32 id, const BaseContainer& msg) override;

  // ---- binding ----
  BaseObject* BoundProjector() const;
  // Binds projector (or nothing) and shows it, dropping pending edits of another one.
  void Bind(BaseObject* projector);
  void RefreshFromActiveSelection();
  std::vector<BaseObject*> CollectSelectedProjectors() const;

  // ---- layout ----
  void AddBrandComboChildren();
  void BuildDBContent();
  void BuildCustomContent();
  void ApplyModeVisibility();
  void RebuildContent();

  // ---- pickers ----
  void OnBrandChanged();
  void OnSeriesClicked(Int32 row);
  void OnModelClicked(Int32 modelId);

  // ---- eyes ----
  bool EyeState(Int32 eyeId) const;
  void OnEyeToggled(Int32 eyeId);
  void SetAllEyesGlobal(bool visible);
  void SetGroupEyes(Int32 groupId, bool visible);
  void RefreshGlobalMaster();
  void ResetEyeAreas();
  void AddAllEyesRow();
  void AddEyeToggle(Int32 eyeId);

  // ---- snapshots ----
  void SeedSnapshotFromNodeImpl();
  void MarkBaselineFromSnapshot() { baseline_ = current_; }
  void SnapshotCurrent(bool custom);
  void ApplySnapshot(bool custom);
  void RebuildUiFromSnapshot();
  // Shows the current snapshot in the widgets and refreshes the card and the Apply button.
  void ShowSnapshot();
  Int32 CountPendingChanges() const;
  void RefreshApplyState();
  void LogPendingChanges() const;
  void ApplyToNode();
  void WriteToNode(BaseObject* target);

  // ---- header and card ----
  void UpdateBoundNodeLabel();
  void RefreshSpecCard();

  // For tests and the eye areas.
  const PanelSnapshot& Current() const { return current_; }
  const PanelSnapshot& Baseline() const { return baseline_; }
  bool CustomMode() const { return customMode_; }
  bool Busy() const { return busy_; }
  const ConfigHeaderArea& Header() const { return header_; }
  const SpecCardArea& SpecCard() const { return specCard_; }
  const PickerData& Picker() const { return picker_; }

private:
  bool CommandImpl(Int32 id, const BaseContainer& msg);
  void OnTypeChanged();
  void OnOpticsTypeChanged();
  void OnClose();
  // Reads a widget as the counting and logging rules see it.
  bool ReadCustomRow(const PanelWidgetRow& row, double& f, Int32& i, bool& b) const;
  bool RowOnShow(const PanelWidgetRow& row) const;
  const std::vector<Int32>& ModeEyes() const;

  BaseLink bound_;
  bool hadBinding_ = false;  // a projector was bound: a dead link then means "unbound"
  bool layoutBuilt_ = false;
  bool busy_ = true;
  bool customMode_ = false;
  Int32 opticsTypeOnShow_ = 0;
  Int32 nextEyeGadget_ = CFG_FIRST_EYE_GADGET;
  PickerData picker_;
  PanelSnapshot current_;
  PanelSnapshot baseline_;
};

// Opens the panel (made on first use), bound to projector, or to the selection when null.
Bool OpenProjectorQuickConfigDialog(BaseObject* projector);
// Opens the panel as a saved window layout holds it.
Bool RestoreProjectorQuickConfigDialogLayout(void* secret);
// The panel, made on first use.
ProjectorQuickConfigDialog& GetProjectorQuickConfigDialog();
// Closes and destroys the panel before the host goes away (end of activity).
void FreeProjectorQuickConfigDialog();

} // namespace cinema
