// Custom GUIs: a plug-in's own editor for one parameter, shown by the Attribute Manager
// as a sub-dialog. The manager hands it the value of the selection (flagged when the
// selected nodes differ) and takes edits back through SendParentMessage.
#pragma once

#include <cinema/gedialog.h>
#include <cinema/plugins.h>

namespace cinema {

// A value over a selection: the first node's value, and whether another node differs.
template <typename T>
class TriState {
public:
  TriState() = default;
  TriState(const T& value, Bool tri) : _value(value), _tri(tri), _set(true) {}
  // Adds one node's value; a value unlike the first makes the state mixed.
  void Add(const T& value) {
    if (!_set) {
      _value = value;
      _set = true;
    } else if (!(value == _value)) {
      _tri = true;
    }
  }
  const T& GetValue() const { return _value; }
  Bool GetTri() const { return _tri; }
  Bool IsPopulated() const { return _set; }

private:
  T _value{};
  Bool _tri = false;
  Bool _set = false;
};

class BWHOST_API iCustomGui : public SubDialog {
public:
  iCustomGui(const BaseContainer& settings, CustomGuiData* plugin) : _settings(settings), _plugin(plugin) {}
  // A value of another data type than the GUI's must leave the GUI as it was.
  virtual Bool SetData(const TriState<GeData>& value) { (void)value; return false; }
  virtual TriState<GeData> GetData() { return {}; }
  // The size the GUI asks for in the manager (0: what its layout needs).
  virtual Int32 CustomGuiWidth() { return 0; }
  virtual Int32 CustomGuiHeight() { return 0; }
  const BaseContainer& GetSettings() const { return _settings; }
  CustomGuiData* GetPlugin() const { return _plugin; }

private:
  BaseContainer _settings;
  CustomGuiData* _plugin;
};

// The handle a custom GUI's Alloc answers.
using CDialog = iCustomGui;

// The registered custom GUI with this id, or null.
BWHOST_API CustomGuiData* FindCustomGuiPlugin(Int32 id);

} // namespace cinema
