// The series and model pickers of the Projector Configuration panel: a brand's models
// ordered by brightness, grouped by series (with "All" in front), and the two drawn
// lists the user picks from. The lists post their clicks to the panel (a series row's
// index, a model's id); the panel keeps the choice. Main thread only.
#pragma once

#include "configpanel/picker_list_area.h"

#include <string>
#include <vector>

namespace kestrune {
class ProjectorDatabase;
}

namespace cinema {

struct PickerData {
  struct Item {
    Int32 id = 0;
    std::string label;
    std::string series;
    double lumens = 0.0;
  };
  struct Group {
    std::string name;
    std::string shortName;
    bool isSeries = false;
    double maxLumens = 0.0;
    std::vector<Int32> itemIndices;
  };

  std::vector<Item> items;
  std::vector<Group> groups;
  std::vector<Int32> allIndices;
  Int32 selectedGroup = 0;
  Int32 selectedModelId = 0;
  bool hasAllGroup = false;

  // Loads the brand's models from the shared catalogue.
  void Load(int brandId, int selectedModelId);
  // The same from a given catalogue (null: none).
  void LoadFrom(const kestrune::ProjectorDatabase* db, int brandId, int selectedModelId);
  void BuildGroups();
  void ShortenLabels();
  // The indices into items that the model list shows.
  std::vector<Int32>& Visible();
  // The first group (after "All") holding the model, or -1.
  Int32 GroupOfModel(Int32 modelId) const;
  Int32 SeriesCount() const;
};

class SeriesListArea : public PickerListArea {
public:
  ~SeriesListArea() override = default;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;
  Bool InputEvent(const BaseContainer& msg) override;

  PickerData* data = nullptr;
};

class ModelListArea : public PickerListArea {
public:
  ~ModelListArea() override = default;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;
  Bool InputEvent(const BaseContainer& msg) override;

  PickerData* data = nullptr;
};

} // namespace cinema
