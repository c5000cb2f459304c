// The headless Attribute Manager: descriptions merged over a selection, edits written
// back through the nodes so that their SetDParameter and message 19 run.
#include "host_testing_am.h"

#include <cinema/customgui.h>

#include <algorithm>

namespace hosttest {

using namespace cinema;

namespace {

// The node's description: what its node data declares, on top of its registered
// resource when the node data does not load one itself.
Description Describe(const BaseList2D* node) {
  Description desc;
  DESCFLAGS_DESC flags = DESCFLAGS_DESC::NONE;
  if (const NodeData* data = node->GetNodeData()) {
    // A refusal gives an empty description. Rows then finds no parameter common to all nodes, so
    // the whole selection shows none.
    if (!data->GetDDescription(node, &desc, flags)) return Description();
  }
  if ((Int32(flags) & Int32(DESCFLAGS_DESC::LOADED)) == 0 && !desc.IsLoaded()) desc.LoadDescription(node->GetType());
  return desc;
}

// A node without node data counts as enabled. Otherwise the node data decides, given the value
// just read.
bool Enabled(const BaseList2D* node, const DescriptionParameter& p, const GeData& value) {
  const NodeData* data = node->GetNodeData();
  return !data || data->GetDEnabling(node, DescID(p.id), value, DESCFLAGS_ENABLE::NONE, &p.settings);
}

} // namespace

// The manager's window: one sub-dialog per custom GUI, stacked in parameter order.
class AmWindow : public GeDialog {
public:
  explicit AmWindow(AttributeManager& am) : _am(am) {}
  Bool CreateLayout() override {
    SetTitle(String("Attributes"));
    // Group 1 starts empty, so that Fill can flush and refill it without touching the rest of the
    // layout.
    GroupBegin(1, BFH_SCALEFIT | BFV_TOP, 1, 0, String(), 0);
    GroupEnd();
    return true;
  }
  // Rebuilds the group from the manager's current list, so a GUI taken off that list is no longer
  // attached afterwards. Each sub-dialog gets its parameter's ID, which lets Command pass the ID
  // straight on as the parameter to edit.
  void Fill() {
    LayoutFlushGroup(1);
    for (const auto& g : _am._guis) {
      AddSubDialog(g.id, BFH_SCALEFIT, 0, 0);
      AttachSubDialog(g.gui, g.id);
    }
    LayoutChanged(1);
  }
  Bool Command(Int32 id, const BaseContainer& msg) override {
    _am.GuiMessage(id, msg);
    return true;
  }

private:
  AttributeManager& _am;
};

// SetSelection or ShowActiveObjects picks the nodes, then ShowGuis makes the GUIs and their
// window. Edits arrive through Edit, directly or by way of GuiMessage. The document may be null,
// in which case undo and evaluation are left out.
AttributeManager::AttributeManager(BaseDocument* doc) : _doc(doc) {}

AttributeManager::~AttributeManager() {
  // A drag that never got its final edit would otherwise leave the undo step open in the document.
  if (_dragOpen && _doc) _doc->EndUndo();
  if (_window) _window->Close();
  while (!_guis.empty()) FreeGui(_guis.back().id);
}

void AttributeManager::FreeGui(Int32 id) {
  // The order matters: the entry leaves the list, the window is refilled without it, and only then
  // does the plug-in that allocated the GUI free it. The entry is copied first because erase
  // destroys it. An unknown ID does nothing.
  auto it = std::find_if(_guis.begin(), _guis.end(), [id](const LiveGui& g) { return g.id == id; });
  if (it == _guis.end()) return;
  LiveGui g = *it;
  _guis.erase(it);
  if (_window) _window->Fill();  // detach before the GUI goes
  g.plugin->Free(g.gui, nullptr);
  _freed.push_back(id);
}

// Brings the live GUIs in line with the rows. GUIs of shown parameters are kept, missing ones are
// allocated, and all of them get current values at the end.
void AttributeManager::ShowGuis() {
  std::vector<Row> rows = Rows();
  // GUIs of parameters no longer shown go first.
  std::vector<Int32> gone;
  // The IDs are collected first because FreeGui erases from _guis, which would invalidate this
  // loop.
  for (const LiveGui& g : _guis) {
    auto row = std::find_if(rows.begin(), rows.end(), [&g](const Row& r) { return r.id == g.id; });
    if (row == rows.end() || row->hidden) gone.push_back(g.id);
  }
  for (Int32 id : gone) FreeGui(id);
  bool added = false;
  for (const Row& r : rows) {
    if (r.hidden || Gui(r.id)) continue;
    const Int32 guiId = r.settings.GetInt32(DESC_CUSTOMGUI);
    // An ID of 0 means the parameter asks for no custom GUI. Rows whose plug-in is not found or
    // allocates nothing go without one and are tried again on the next call.
    CustomGuiData* plugin = guiId ? FindCustomGuiPlugin(guiId) : nullptr;
    if (!plugin) continue;
    iCustomGui* gui = plugin->Alloc(r.settings);
    if (!gui) continue;
    _guis.push_back({r.id, gui, plugin});
    added = true;
  }
  if (!_window) {
    _window = std::make_unique<AmWindow>(*this);
    _window->Open(DLG_TYPE::ASYNC, 0, 0, 0, 380, 0);
    // A new window has to be filled even when no GUI was added in this call.
    added = true;
  }
  if (added || !gone.empty()) _window->Fill();
  RefreshGuis();
}

void AttributeManager::RefreshGuis() {
  // SetData runs plug-in code that may change _guis, so the loop walks a copy. Comparing with Gui
  // below skips an entry that was freed or replaced meanwhile.
  std::vector<LiveGui> guis = _guis;
  for (const LiveGui& g : guis) {
    std::optional<Row> row = Find(g.id);
    if (!row) continue;
    if (Gui(g.id) == g.gui) g.gui->SetData(TriState<GeData>(row->value, row->mixed));
  }
}

iCustomGui* AttributeManager::Gui(Int32 id) const {
  for (const LiveGui& g : _guis)
    if (g.id == id) return g.gui;
  return nullptr;
}

GeDialog* AttributeManager::Window() const { return _window.get(); }

// Turns an action message with a value into an edit and ignores the rest. All GUIs are refreshed
// afterwards, since a node may adjust the value or change other parameters in response.
void AttributeManager::GuiMessage(Int32 id, const BaseContainer& msg) {
  if (msg.GetId() != BFM_ACTION) return;
  const GeData* value = msg.GetDataPointer(BFM_ACTION_VALUE);
  if (!value) return;
  const GeData v = *value;  // the GUI may change its message while the nodes react
  Edit(id, v, msg.GetBool(BFM_ACTION_INDRAG));
  RefreshGuis();
}

void AttributeManager::SetSelection(const std::vector<BaseList2D*>& nodes) {
  // The open undo step recorded the old nodes only, so it can't go on for a new selection.
  if (_dragOpen && _doc) _doc->EndUndo();
  _dragOpen = false;
  _nodes.clear();
  for (BaseList2D* n : nodes) {
    // The first node that is not null sets the type, and nodes of other types are left out. Types
    // A, B, A keep the two A nodes.
    if (!n || (!_nodes.empty() && n->GetType() != _nodes.front().ForceGetLink()->GetType())) continue;
    BaseLink link;
    link.SetLink(n);
    _nodes.push_back(link);
  }
}

void AttributeManager::ShowActiveObjects() {
  std::vector<BaseList2D*> nodes;
  if (_doc)
    for (BaseObject* op : _doc->GetActiveObjects()) nodes.push_back(op);
  SetSelection(nodes);
}

// As the host's change event does: the document is evaluated before the rows are asked
// for again, so what they show follows from the edit.
void AttributeManager::Reevaluate() {
  EventAdd();
  if (_doc) _doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
}

// Returns links and not pointers, so that Edit and Press can ask again before each node whether it
// still exists.
std::vector<BaseLink> AttributeManager::Live() const {
  std::vector<BaseLink> live;
  for (const BaseLink& l : _nodes)
    if (l.ForceGetLink()) live.push_back(l);
  return live;
}

// Asks the nodes afresh on each call, so rows held from before an edit are out of date.
std::vector<AttributeManager::Row> AttributeManager::Rows() const {
  std::vector<Row> rows;
  const std::vector<BaseLink> live = Live();
  if (live.empty()) return rows;
  std::vector<Description> descs;
  for (const BaseLink& l : live) descs.push_back(Describe(l.ForceGetLink()));
  // The first node's order; only parameters every node describes.
  for (const DescriptionParameter& p : descs.front().GetParameters()) {
    bool common = true;
    for (const Description& d : descs) common = common && d.Find(p.id);
    if (!common) continue;
    Row row;
    row.id = p.id;
    row.parent = p.parent;
    row.dtype = p.dtype;
    row.name = p.settings.GetString(DESC_NAME, p.label);
    row.settings = p.settings;
    // One node that hides the parameter is enough to hide the row, while the row is enabled only
    // if every node enables it.
    for (const Description& d : descs) row.hidden = row.hidden || d.Find(p.id)->settings.GetBool(DESC_HIDE);
    if (p.dtype != DTYPE_GROUP) {
      for (size_t i = 0; i < live.size(); ++i) {
        GeData v;
        live[i].ForceGetLink()->GetParameter(DescID(p.id), v, DESCFLAGS_GET::NONE);
        // The row shows the first node's value. Values 5, 5 and 7 give 5 with mixed set.
        if (i == 0) row.value = v;
        else if (v != row.value) row.mixed = true;
        row.enabled = row.enabled && Enabled(live[i].ForceGetLink(), *descs[i].Find(p.id), v);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<AttributeManager::Row> AttributeManager::Find(Int32 id) const {
  // The temporary list lives until the loop ends, so the matching row can be moved out of it.
  for (Row& r : Rows())
    if (r.id == id) return std::move(r);
  return std::nullopt;
}

// Writes the value to each live node within one undo step. Calls with dragging true, true, false
// record the nodes once, before the first write, and close the step after the third, so a single
// undo takes back the whole drag. One refusal makes the result false, but the other nodes keep the
// new value.
bool AttributeManager::Edit(Int32 id, const GeData& value, bool dragging) {
  const std::vector<BaseLink> live = Live();
  if (live.empty()) return false;
  if (_doc && !_dragOpen) {
    _doc->StartUndo();
    for (const BaseLink& l : live) _doc->AddUndo(UNDOTYPE::CHANGE, l.ForceGetLink());
    _dragOpen = true;
  }
  bool ok = true;
  const DescID descId(id);
  for (const BaseLink& l : live) {
    BaseList2D* node = l.ForceGetLink();
    if (!node) continue;  // freed by an earlier node's reaction
    if (!node->SetParameter(descId, value, DESCFLAGS_SET::USERINTERACTION)) {
      ok = false;
      continue;
    }
    // The message takes a pointer to the ID, so each node gets its own copy and can't alter the
    // one used for the next node.
    DescID sent = descId;
    node->Message(MSG_DESCRIPTION_POSTSETPARAMETER, &sent);
  }
  if (!dragging) {
    if (_doc) _doc->EndUndo();
    _dragOpen = false;
  }
  Reevaluate();
  return ok;
}

bool AttributeManager::Press(Int32 id) {
  const std::vector<BaseLink> live = Live();
  bool ok = !live.empty();
  for (const BaseLink& l : live) {
    BaseList2D* node = l.ForceGetLink();
    if (!node) continue;
    DescriptionCommand command;
    command._descId = DescID(id);
    // Message stands before ok, so a node still gets the command after an earlier one has failed.
    ok = node->Message(MSG_DESCRIPTION_COMMAND, &command) && ok;
  }
  Reevaluate();
  return ok;
}

} // namespace hosttest
