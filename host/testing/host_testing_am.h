// A headless Attribute Manager: shows the parameters a selection of nodes has in common
// and writes the user's edits back through the nodes' own SetParameter. Main thread only.
#pragma once

#include <cinema/cinema.h>

#include <optional>
#include <vector>

namespace hosttest {

class AttributeManager {
public:
  struct Row {
    cinema::Int32 id = 0;
    cinema::Int32 parent = 0;
    cinema::Int32 dtype = 0;
    cinema::String name;
    cinema::BaseContainer settings;
    bool hidden = false;
    // Enabled only when every selected node says so.
    bool enabled = true;
    // The first node's value; mixed when another node's value differs.
    cinema::GeData value;
    bool mixed = false;
  };

  explicit AttributeManager(cinema::BaseDocument* doc) : _doc(doc) {}
  ~AttributeManager();
  AttributeManager(const AttributeManager&) = delete;
  AttributeManager& operator=(const AttributeManager&) = delete;

  // Shows these nodes (all of one type; nodes of other types than the first are left out).
  void SetSelection(const std::vector<cinema::BaseList2D*>& nodes);
  // Shows the document's selected objects.
  void ShowActiveObjects();
  // The rows as the nodes describe them now (descriptions asked for again each time).
  std::vector<Row> Rows() const;
  // The row of parameter id as it is now, if the nodes describe it.
  std::optional<Row> Find(cinema::Int32 id) const;
  // A user edit of parameter id on every shown node, followed by message 19 to each. While
  // dragging is true the edits of one drag form a single undo step, closed by the first
  // edit with dragging false. False when a node refused the value.
  bool Edit(cinema::Int32 id, const cinema::GeData& value, bool dragging = false);
  // Presses button id: message 18 to every shown node.
  bool Press(cinema::Int32 id);
  // Edits and presses are followed by one evaluation of the document.

private:
  void Reevaluate();
  std::vector<cinema::BaseLink> Live() const;
  cinema::BaseDocument* _doc;
  std::vector<cinema::BaseLink> _nodes;
  bool _dragOpen = false;
};

} // namespace hosttest
