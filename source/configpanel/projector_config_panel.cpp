/*
 * Runs the one process-wide panel that edits a projector through a snapshot, current_, instead of
 * touching the object with each edit. Binding a projector seeds the snapshot and a baseline, the
 * layout is built from the snapshot, and user input goes through Command into handlers that update
 * it; Apply is the command that calls ApplyToNode. The database and custom modes each have their
 * own content group, and only the group of the current mode is filled. Whenever a group is
 * rebuilt, its gadgets are first read into the snapshot if their values must survive, then
 * flushed, built again and refilled. The picker lists, eye areas, header and card are members that
 * the layout attaches, so they must outlive the gadgets showing them.
 */
#include "configpanel/projector_config_panel.h"

#include "ground/plugin_ids.h"
#include "settings/projector_params.h"
#include "database/shared_projector_database.h"

#include <cinema/dialogs.h>

#include <ProjectorDatabase.h>

#include <algorithm>
#include <memory>
#include <string>

namespace cinema {

namespace {

constexpr Int32 kBorderTitled = 5;
constexpr Int32 kScrollFlags = SCROLLGROUP_AUTOVERT | SCROLLGROUP_VERT;
constexpr Int32 kFillTop = BFH_SCALEFIT | BFV_TOP;
constexpr Int32 kFillAll = BFH_SCALEFIT | BFV_SCALEFIT;
constexpr Int32 kLeftTall = BFH_LEFT | BFV_SCALEFIT;

// Both lists are built once, on the first call, from kEyeRows: index 0 holds the eyes of the
// database mode, index 1 those of the custom mode.
const std::vector<Int32>& EyeSet(bool custom) {
  static const std::vector<Int32> sets[2] = {
      [] {
        std::vector<Int32> v;
        for (const PanelEyeRow& r : kEyeRows)
          if (!r.custom) v.push_back(r.eye);
        return v;
      }(),
      [] {
        std::vector<Int32> v;
        for (const PanelEyeRow& r : kEyeRows)
          if (r.custom) v.push_back(r.eye);
        return v;
      }(),
  };
  return sets[custom ? 1 : 0];
}

// The group ids must stay consecutive from EYE_GROUP_BODY to EYE_GROUP_FRAME, and no single row's
// eye may fall between them, or a click on it would be taken for a group's.
bool IsGroupEye(Int32 id) { return id >= EYE_GROUP_BODY && id <= EYE_GROUP_FRAME; }

// The process-wide panel. It is freed at the end of the plug-in's activity, before the
// host's own state goes.
std::unique_ptr<ProjectorQuickConfigDialog>& PanelSlot() {
  static std::unique_ptr<ProjectorQuickConfigDialog> panel;
  return panel;
}

} // namespace

// ---------------------------------------------------------------- lifecycle

ProjectorQuickConfigDialog::ProjectorQuickConfigDialog() {
  globalEye_.dialog = this;
  globalEye_.eyeId = EYE_GLOBAL;
  SeedSnapshotFromNodeImpl();
  MarkBaselineFromSnapshot();
}

ProjectorQuickConfigDialog::~ProjectorQuickConfigDialog() = default;

// Creates the panel on first use and again after FreeProjectorQuickConfigDialog, so a reference
// obtained earlier must not be kept across that call.
ProjectorQuickConfigDialog& GetProjectorQuickConfigDialog() {
  auto& slot = PanelSlot();
  if (!slot) slot = std::make_unique<ProjectorQuickConfigDialog>();
  return *slot;
}

void FreeProjectorQuickConfigDialog() { PanelSlot().reset(); }

// A null projector means the current selection. A projector that is already bound is not bound
// again, since Bind seeds the snapshot afresh and would drop edits not yet applied. Binding comes
// before Open so that the layout is built from the right snapshot.
Bool OpenProjectorQuickConfigDialog(BaseObject* projector) {
  ProjectorQuickConfigDialog& panel = GetProjectorQuickConfigDialog();
  if (!projector)
    panel.RefreshFromActiveSelection();
  else if (projector != panel.BoundProjector())
    panel.Bind(projector);
  if (panel.IsOpen()) return true;
  return panel.Open(DLG_TYPE::ASYNC, ID_PROJECTOR_CONFIG_COMMAND, -2, -2, 380, 360, 0);
}

Bool RestoreProjectorQuickConfigDialogLayout(void* secret) {
  ProjectorQuickConfigDialog& panel = GetProjectorQuickConfigDialog();
  if (panel.IsOpen()) return true;
  panel.RefreshFromActiveSelection();
  return panel.RestoreLayout(ID_PROJECTOR_CONFIG_COMMAND, 0, secret);
}

// Gives null when nothing is linked, when the linked object is gone, or when the link leads to
// something other than a projector generator. Callers ask again each time instead of keeping the
// pointer, as the object can be deleted between two messages.
BaseObject* ProjectorQuickConfigDialog::BoundProjector() const {
  BaseList2D* node = bound_.ForceGetLink();
  auto* op = dynamic_cast<BaseObject*>(node);
  return op && op->GetType() == ID_PROJECTOR_GENERATOR ? op : nullptr;
}

// The link is set first, then the snapshot, the baseline and the gadgets follow in that order,
// each step using the result of the one before. Null unbinds and clears hadBinding_.
void ProjectorQuickConfigDialog::Bind(BaseObject* projector) {
  bound_.SetLink(projector);
  hadBinding_ = projector != nullptr;
  SeedSnapshotFromNodeImpl();
  MarkBaselineFromSnapshot();
  RebuildUiFromSnapshot();
}

void ProjectorQuickConfigDialog::RefreshFromActiveSelection() {
  BaseObject* candidate = nullptr;
  if (BaseDocument* doc = GetActiveDocument())
    if (BaseObject* active = doc->GetActiveObject(); active && active->GetType() == ID_PROJECTOR_GENERATOR)
      candidate = active;
  // A bound projector that was freed since counts as a change even when nothing is selected.
  const BaseObject* bound = BoundProjector();
  // When the bound projector is deleted and nothing is selected, both pointers are null and equal,
  // and only hadBinding_ reveals the change. Bind(nullptr) then clears that flag, so the rebuild
  // happens once and not on every later event.
  if (candidate != bound || (hadBinding_ && !bound)) Bind(candidate);
  UpdateBoundNodeLabel();
}

std::vector<BaseObject*> ProjectorQuickConfigDialog::CollectSelectedProjectors() const {
  std::vector<BaseObject*> out;
  BaseDocument* doc = GetActiveDocument();
  if (!doc) return out;
  for (BaseObject* op : doc->GetActiveObjects(GETACTIVEOBJECTFLAGS::NONE))
    if (op && op->GetType() == ID_PROJECTOR_GENERATOR) out.push_back(op);
  return out;
}

// ---------------------------------------------------------------- host entry points

Bool ProjectorQuickConfigDialog::CreateLayout() {
  // While this is false, ApplyModeVisibility sends no layout updates and the header and card
  // refreshes return early, because the groups and areas they address are not there yet.
  layoutBuilt_ = false;
  SetTitle(String("Projector Configuration"));

  AddUserArea(CFG_HEADER, BFH_SCALEFIT, 0, 40);
  AttachUserArea(header_, CFG_HEADER, USERAREAFLAGS::COREMESSAGE);

  GroupBegin(CFG_TYPE_ROWS, BFH_SCALEFIT, 2, 0, String(), 0);
  AddStaticText(0, BFH_LEFT, 0, 0, String("Type:"), 0);
  AddComboBox(CFG_TYPE, BFH_SCALEFIT);
  AddChild(CFG_TYPE, 0, String("From database"));
  AddChild(CFG_TYPE, 1, String("Custom"));
  AddStaticText(CFG_BRAND_LABEL, BFH_LEFT, 0, 0, String("Brand:"), 0);
  AddComboBox(CFG_BRAND, BFH_SCALEFIT);
  AddBrandComboChildren();
  GroupEnd();
  AddSeparatorH(0, BFH_FIT);

  // The mode comes from the snapshot, not from the combo box, which gets its value later in
  // ShowSnapshot. Both content groups are created in either mode so that RebuildContent can find
  // them by id; the one not in use stays empty and hidden.
  customMode_ = current_.IntOf(CFG_TYPE) == 1;
  GroupBegin(CFG_CONTENT, kFillAll, 1, 0, String(), 0);
  GroupBegin(CFG_DB_GROUP, kFillAll, 1, 0, String(), 0);
  if (!customMode_) BuildDBContent();
  GroupEnd();
  ScrollGroupBegin(CFG_CUSTOM_SCROLL, kFillAll, kScrollFlags, 0, 300);
  GroupBegin(CFG_CUSTOM_GROUP, kFillTop, 1, 0, String(), 0);
  if (customMode_) BuildCustomContent();
  GroupEnd();
  GroupEnd();
  GroupEnd();
  ApplyModeVisibility();
  AddSeparatorH(0, BFH_FIT);

  GroupBegin(0, BFH_RIGHT, 2, 0, String(), 0);
  AddButton(CFG_APPLY, BFH_LEFT, 0, 0, String("Apply"));
  AddButton(CFG_CLOSE, BFH_LEFT, 0, 0, String("Close"));
  GroupEnd();
  layoutBuilt_ = true;
  return true;
}

Bool ProjectorQuickConfigDialog::InitValues() {
  if (!GeDialog::InitValues()) return false;
  ShowSnapshot();
  return true;
}

void ProjectorQuickConfigDialog::ShowSnapshot() {
  SetInt32(CFG_TYPE, current_.IntOf(CFG_TYPE));
  ApplySnapshot(customMode_);
  UpdateBoundNodeLabel();
  // Command ignores its input while busy_ is set, so the flag has to be down by the time the
  // gadgets have been filled, or the panel would stop reacting.
  busy_ = false;
  RefreshSpecCard();
  RefreshApplyState();
}

Bool ProjectorQuickConfigDialog::CoreMessage(Int32 id, const BaseContainer& msg) {
  // The event arrives for many document changes besides a new selection. The refresh binds again
  // only if the projector differs, so pending edits survive the others.
  if (id == EVMSG_CHANGE) RefreshFromActiveSelection();
  return GeDialog::CoreMessage(id, msg);
}

// Refreshing here also covers the plain number fields and check boxes, which have no case of their
// own in CommandImpl and go to its default branch.
Bool ProjectorQuickConfigDialog::Command(Int32 id, const BaseContainer& msg) {
  CommandImpl(id, msg);
  if (!busy_) RefreshApplyState();
  return true;
}

bool ProjectorQuickConfigDialog::CommandImpl(Int32 id, const BaseContainer& msg) {
  if (busy_) return true;
  switch (id) {
    case CFG_TYPE: OnTypeChanged(); break;
    case CFG_BRAND: OnBrandChanged(); break;
    case CFG_SERIES_LIST:
      // A message from the list that carries a different action, or none, is ignored.
      if (const auto click = widgets::ReadAction<PickerAction>(msg); click.action == PickerAction::Series)
        OnSeriesClicked(click.value);
      break;
    case CFG_MODEL_LIST:
      if (const auto click = widgets::ReadAction<PickerAction>(msg); click.action == PickerAction::Model)
        OnModelClicked(click.value);
      break;
    case CFG_OPTICS_TYPE: OnOpticsTypeChanged(); break;
    case CFG_APPLY:
      ApplyToNode();
      // The baseline is taken from the snapshot, so the gadgets have to be read into the snapshot
      // first.
      SnapshotCurrent(customMode_);
      MarkBaselineFromSnapshot();
      break;
    case CFG_CLOSE: OnClose(); break;
    default: return GeDialog::Command(id, msg);
  }
  return true;
}

void ProjectorQuickConfigDialog::OnTypeChanged() {
  Int32 c = 0;
  const bool read = GetInt32(CFG_TYPE, c);
  // The snapshot is read with the old customMode_, because the gadgets on show still belong to
  // that mode. Only then may the mode change and RebuildContent flush them. A type that can't be
  // read counts as the database mode.
  SnapshotCurrent(customMode_);
  customMode_ = read && c == 1;
  RebuildContent();
  ApplySnapshot(customMode_);
  RefreshSpecCard();
}

void ProjectorQuickConfigDialog::OnOpticsTypeChanged() {
  // The custom gadgets are about to be flushed, so their values are saved first. The new type must
  // be in the snapshot before BuildCustomContent runs, as that reads it to choose the rows;
  // ApplySnapshot then fills the new gadgets.
  SnapshotCurrent(true);
  Int32 type = 0;
  if (!GetInt32(CFG_OPTICS_TYPE, type)) type = 0;
  current_.ints[CFG_OPTICS_TYPE] = type;
  // Flushing before the build matters: BuildCustomContent destroys the eye areas, and no gadget
  // may still refer to them then.
  LayoutFlushGroup(CFG_CUSTOM_GROUP);
  BuildCustomContent();
  LayoutChanged(CFG_CUSTOM_SCROLL);
  ApplySnapshot(true);
}

// With nothing pending the panel closes at once. Otherwise a "no" leaves it open with the edits
// intact, while a "yes" reverts them before closing, because the panel object outlives its window
// and would show them again when reopened.
void ProjectorQuickConfigDialog::OnClose() {
  const Int32 n = CountPendingChanges();
  if (n > 0) {
    LogPendingChanges();
    const String question("Close without applying " + std::to_string(n) + (n == 1 ? " change?" : " changes?"));
    if (!QuestionDialog(question)) return;
    // Closing without applying throws the edits away: the panel shows the projector again.
    SeedSnapshotFromNodeImpl();
    MarkBaselineFromSnapshot();
    RebuildUiFromSnapshot();
  }
  Close();
}

// ---------------------------------------------------------------- layout

void ProjectorQuickConfigDialog::AddBrandComboChildren() {
  const std::shared_ptr<kestrune::ProjectorDatabase> db = GetSharedProjectorDatabase();
  if (!db) return;
  std::vector<const kestrune::BrandRecord*> brands;
  for (const kestrune::BrandRecord& b : db->GetBrands()) brands.push_back(&b);
  // Brands with equal labels keep their catalogue order. Each entry's id is the brand's own id, so
  // the value read from the combo box goes to PickerData::Load as it is. Without a catalogue the
  // list stays empty.
  std::stable_sort(brands.begin(), brands.end(), [](const auto* a, const auto* b) { return a->Label < b->Label; });
  for (const kestrune::BrandRecord* b : brands) AddChild(CFG_BRAND, b->IdBrand, String(b->Label));
}

void ProjectorQuickConfigDialog::BuildDBContent() {
  ResetEyeAreas();
  // Both lists draw from this one picker, so it is loaded before they are attached. Loading from
  // the snapshot brings back the brand and model chosen before a mode change.
  picker_.Load(current_.IntOf(CFG_BRAND), current_.IntOf(CFG_MODEL));
  seriesList_.data = &picker_;
  modelList_.data = &picker_;
  // Asks for the selected series to be scrolled into view, as it may lie below the visible rows.
  seriesList_.revealRow = picker_.selectedGroup;

  GroupBegin(CFG_LISTS_GROUP, kFillAll, 2, 0, String(), 0);
  GroupSpace(0, 0);
  AddUserArea(CFG_SERIES_LIST, kLeftTall);
  AttachUserArea(seriesList_, CFG_SERIES_LIST);
  seriesList_.gadgetId = CFG_SERIES_LIST;
  AddUserArea(CFG_MODEL_LIST, kFillAll);
  AttachUserArea(modelList_, CFG_MODEL_LIST);
  modelList_.gadgetId = CFG_MODEL_LIST;
  GroupEnd();

  AddUserArea(CFG_SPEC_CARD, BFH_SCALEFIT, 0, 158);
  AttachUserArea(specCard_, CFG_SPEC_CARD);
  AddSeparatorH(0, BFH_FIT);

  GroupBegin(0, BFH_SCALEFIT, 1, 0, String("Tabs visible in AM"), 0);
  GroupBorder(kBorderTitled);
  GroupBorderSpace(20, 0, 0, 10);
  AddAllEyesRow();
  const std::pair<Int32, String> tabs[] = {{1022, AmGroupLabel(PROJ_DISPLAY_GROUP, String("Display"))},
                                           {1023, AmGroupLabel(PROJ_INFO_GROUP, String("Spec"))}};
  for (const auto& [eye, label] : tabs) {
    GroupBegin(0, BFH_SCALEFIT, 2, 0, String(), 0);
    AddEyeToggle(eye);
    AddStaticText(0, BFH_LEFT, 0, 0, label, 0);
    GroupEnd();
  }
  GroupEnd();
}

// Adds the custom mode's gadgets to whichever group is open or has just been flushed. The optics
// rows depend on the type in the snapshot, so a change of type needs a full rebuild.
void ProjectorQuickConfigDialog::BuildCustomContent() {
  ResetEyeAreas();
  AddAllEyesRow();
  AddSeparatorH(0, BFH_FIT);

  const Int32 t = current_.IntOf(CFG_OPTICS_TYPE);
  opticsTypeOnShow_ = t;

  // Opens a titled group, puts an eye for the whole group on its first line and then calls rows,
  // which must leave every group it opens closed again.
  auto section = [this](const char* title, Int32 groupEye, auto&& rows) {
    GroupBegin(0, BFH_SCALEFIT, 1, 0, String(title), 0);
    GroupBorder(kBorderTitled);
    GroupBorderSpace(20, 0, 0, 10);
    GroupBegin(0, BFH_SCALEFIT, 2, 0, String(), 0);
    AddEyeToggle(groupEye);
    AddStaticText(0, BFH_LEFT, 0, 0, String("Show all"), 0);
    GroupEnd();
    rows();
    GroupEnd();
  };
  auto row = [this](Int32 eye, const char* label, auto&& editor) {
    GroupBegin(0, BFH_SCALEFIT, 3, 0, String(), 0);
    AddEyeToggle(eye);
    AddStaticText(0, BFH_LEFT, 0, 0, String(label), 0);
    editor();
    GroupEnd();
  };
  auto number = [this, &row](Int32 eye, const char* label, Int32 gadget) {
    row(eye, label, [this, gadget] { AddEditNumberArrows(gadget, BFH_SCALEFIT, 70, 0); });
  };

  section("Projector body", EYE_GROUP_BODY, [&] {
    number(1301, "Width (cm)", 1112);
    number(1302, "Height (cm)", 1113);
    number(1303, "Depth (cm)", 1114);
  });
  section("Matrix", EYE_GROUP_MATRIX, [&] {
    number(1304, "Resolution H (px)", 1121);
    number(1305, "Resolution V (px)", 1122);
    number(1306, "Brightness (lm)", 1123);
  });
  section("Optics", EYE_GROUP_OPTICS, [&] {
    row(1307, "Type", [this] {
      AddComboBox(CFG_OPTICS_TYPE, BFH_SCALEFIT);
      AddChild(CFG_OPTICS_TYPE, 0, String("Straight"));
      AddChild(CFG_OPTICS_TYPE, 1, String("90 degrees"));
      AddChild(CFG_OPTICS_TYPE, 2, String("180 degrees"));
    });
    number(1308, "Diameter (cm)", 1132);
    // The same gadget and eye serve both labels, so the number carries over when the type changes
    // from straight to angled.
    number(1309, t == 0 ? "Protrusion (cm)" : "L1 (cm)", 1133);
    number(1310, "Offset X from Center (cm)", 1134);
    number(1311, "Offset Y from Center (cm)", 1135);
    number(1312, "Max Shift Up (1 = half height)", 1136);
    number(1313, "Max Shift Down (1 = half height)", 1137);
    number(1314, "Max Shift Left (1 = half width)", 1138);
    number(1315, "Max Shift Right (1 = half width)", 1139);
    // Type 0 adds none of these three rows, type 1 adds L2 and Rotation, and type 2 adds all
    // three, which makes 11, 13 and 14 optics rows.
    if (t != 0) number(1328, "L2 (cm)", 1143);
    if (t == 2) number(1329, "L3 (cm)", 1144);
    if (t != 0) number(1330, "Rotation (deg)", 1145);
    number(1316, "Throw Ratio min", 1140);
    number(1317, "Throw Ratio max", 1141);
  });
  section("Frame", EYE_GROUP_FRAME, [&] {
    row(1318, "Enable frame", [this] { AddCheckbox(CFG_FRAME_ON, BFH_LEFT, 0, 0, String()); });
    number(1319, "Width (cm)", 1152);
    number(1320, "Height (cm)", 1153);
    number(1321, "Depth (cm)", 1154);
    number(1322, "Diameter (cm)", 1155);
  });
}

void ProjectorQuickConfigDialog::ApplyModeVisibility() {
  HideElement(CFG_DB_GROUP, customMode_);
  HideElement(CFG_BRAND_LABEL, customMode_);
  HideElement(CFG_BRAND, customMode_);
  HideElement(CFG_CUSTOM_SCROLL, !customMode_);
  if (layoutBuilt_) {
    LayoutChanged(CFG_TYPE_ROWS);
    LayoutChanged(CFG_CONTENT);
  }
}

void ProjectorQuickConfigDialog::RebuildContent() {
  if (!customMode_) {
    // The brands are read again on each return to the database mode, since the catalogue may not
    // have been available when the combo box was first filled.
    FreeChildren(CFG_BRAND);
    AddBrandComboChildren();
    LayoutChanged(CFG_BRAND);
  }
  // Both contents let go of their areas before either builder destroys the eye areas.
  LayoutFlushGroup(CFG_CUSTOM_GROUP);
  // Both modes attach globalEye_ under the same id and number their eye gadgets from the same
  // start, so the contents of the two must never be in the layout together.
  LayoutFlushGroup(CFG_DB_GROUP);
  if (!customMode_) BuildDBContent();
  LayoutChanged(CFG_DB_GROUP);
  LayoutFlushGroup(CFG_CUSTOM_GROUP);
  if (customMode_) BuildCustomContent();
  LayoutChanged(CFG_CUSTOM_SCROLL);
  ApplyModeVisibility();
}

// ---------------------------------------------------------------- pickers

void ProjectorQuickConfigDialog::OnBrandChanged() {
  Int32 brand = 0;
  if (!GetInt32(CFG_BRAND, brand)) brand = 0;
  current_.ints[CFG_BRAND] = brand;
  picker_.Load(brand, 0);
  // "All" comes first, so this is the brightest model.
  Int32 model = 0;
  for (const PickerData::Group& g : picker_.groups)
    if (!g.itemIndices.empty()) {
      model = picker_.items[size_t(g.itemIndices.front())].id;
      break;
    }
  // Covers a brand whose models form no groups, where the first item is taken directly.
  if (picker_.groups.empty() && !picker_.items.empty()) model = picker_.items.front().id;
  current_.ints[CFG_MODEL] = model;
  picker_.selectedModelId = model;
  if (model != 0)
    if (const Int32 g = picker_.GroupOfModel(model); g >= 0) picker_.selectedGroup = g;
  LayoutChanged(CFG_DB_GROUP);
  seriesList_.Redraw();
  modelList_.Redraw();
  RefreshSpecCard();
  RefreshApplyState();
}

// Changes only which models are listed; the chosen model and the card stay as they are. The range
// check rejects a row that no longer exists, for example after a switch to a brand with fewer
// series.
void ProjectorQuickConfigDialog::OnSeriesClicked(Int32 row) {
  if (row < 0 || row >= Int32(picker_.groups.size())) return;
  picker_.selectedGroup = row;
  // The old offset could lie beyond the end of a shorter list.
  modelList_.scrollX = 0;
  modelList_.scrollY = 0;
  seriesList_.Redraw();
  modelList_.Redraw();
}

// The selected group is left alone, so a model picked under "All" does not move the user to its
// series.
void ProjectorQuickConfigDialog::OnModelClicked(Int32 modelId) {
  current_.ints[CFG_MODEL] = modelId;
  picker_.selectedModelId = modelId;
  seriesList_.Redraw();
  modelList_.Redraw();
  RefreshSpecCard();
  RefreshApplyState();
}

// ---------------------------------------------------------------- eyes

const std::vector<Int32>& ProjectorQuickConfigDialog::ModeEyes() const { return EyeSet(customMode_); }

// A master eye has no stored flag: it is on only when every eye it covers is on, and an empty set
// counts as on. The global eye covers the current mode only.
bool ProjectorQuickConfigDialog::EyeState(Int32 eyeId) const {
  if (eyeId == EYE_GLOBAL) {
    const auto& set = ModeEyes();
    return std::all_of(set.begin(), set.end(), [this](Int32 e) { return current_.EyeOf(e); });
  }
  if (IsGroupEye(eyeId)) {
    const EyeSpan group = GroupEyes(eyeId);
    return std::all_of(group.begin(), group.end(), [this](Int32 e) { return current_.EyeOf(e); });
  }
  return current_.EyeOf(eyeId);
}

// A master eye that is partly on reads as off, so the first click turns everything on: with two of
// three eyes on, one click gives three and the next gives none.
void ProjectorQuickConfigDialog::OnEyeToggled(Int32 eyeId) {
  if (eyeId == EYE_GLOBAL)
    SetAllEyesGlobal(!EyeState(EYE_GLOBAL));
  else if (IsGroupEye(eyeId))
    SetGroupEyes(eyeId, !EyeState(eyeId));
  else
    current_.flags[eyeId] = !current_.EyeOf(eyeId);
  RefreshGlobalMaster();
  RefreshApplyState();
}

void ProjectorQuickConfigDialog::SetAllEyesGlobal(bool visible) {
  for (Int32 e : ModeEyes()) current_.flags[e] = visible;
}

void ProjectorQuickConfigDialog::SetGroupEyes(Int32 groupId, bool visible) {
  for (Int32 e : GroupEyes(groupId)) current_.flags[e] = visible;
  RefreshGlobalMaster();
}

// Redraws all eyes, because one changed flag can alter its own eye, its group's and the global
// one.
void ProjectorQuickConfigDialog::RefreshGlobalMaster() {
  globalEye_.Redraw();
  for (EyeArea& eye : eyeAreas_) eye.Redraw();
}

// Destroys the areas, so the layout groups holding them must have been flushed before. Starting
// the ids again is possible for the same reason.
void ProjectorQuickConfigDialog::ResetEyeAreas() {
  eyeAreas_.clear();
  nextEyeGadget_ = CFG_FIRST_EYE_GADGET;
}

void ProjectorQuickConfigDialog::AddAllEyesRow() {
  GroupBegin(0, BFH_SCALEFIT, 2, 0, String(), 0);
  AddUserArea(CFG_GLOBAL_EYE, BFH_LEFT, 20, 16);
  AttachUserArea(globalEye_, CFG_GLOBAL_EYE);
  AddStaticText(0, BFH_LEFT, 0, 0, String("Show all"), 0);
  GroupEnd();
}

void ProjectorQuickConfigDialog::AddEyeToggle(Int32 eyeId) {
  AddUserArea(nextEyeGadget_, BFH_LEFT, 20, 16);
  // The gadget keeps referring to this very object, so eyeAreas_ must not move its elements as it
  // grows.
  EyeArea& eye = eyeAreas_.emplace_back(this, eyeId);
  AttachUserArea(eye, nextEyeGadget_);
  ++nextEyeGadget_;
}

// ---------------------------------------------------------------- header and card

void ProjectorQuickConfigDialog::UpdateBoundNodeLabel() {
  if (!layoutBuilt_) return;
  if (BaseObject* op = BoundProjector()) {
    header_.name = op->GetName();
    header_.modeTag = String(current_.IntOf(CFG_TYPE) == 1 ? "Custom" : "Database");
    header_.selectionCount = Int32(CollectSelectedProjectors().size());
    header_.hasProjector = true;
  } else {
    header_.name = String();
    header_.modeTag = String();
    header_.selectionCount = 0;
    header_.hasProjector = false;
  }
  header_.Redraw();
}

void ProjectorQuickConfigDialog::RefreshSpecCard() {
  if (!layoutBuilt_ || customMode_) return;
  const Int32 model = current_.IntOf(CFG_MODEL);
  // The catalogue is not fetched when no model is chosen. The shared pointer keeps it alive while
  // the cells are read from it.
  const std::shared_ptr<kestrune::ProjectorDatabase> db =
      model > 0 ? GetSharedProjectorDatabase() : std::shared_ptr<kestrune::ProjectorDatabase>();
  auto cells = SpecCardCells(db.get(), model);
  specCard_.hasModel = cells.has_value();
  specCard_.cells = cells ? std::move(*cells) : std::vector<SpecCardCell>();
  // Counted after the cells are moved in, so it always describes the cells on show and is 0 when
  // there is no model.
  specCard_.emptyCount =
      Int32(std::count_if(specCard_.cells.begin(), specCard_.cells.end(), [](const SpecCardCell& c) { return c.value.IsEmpty(); }));
  specCard_.Redraw();
}

} // namespace cinema
