// The info sheet: the datasheet of a database projector's model, lens and stacking frame
// as the Attribute Manager shows it (parameter 6100). What it shows is looked up in the
// projector database whenever the sheet rebuilds; the content builder below is pure so
// that it can be checked against a database without a window.
#pragma once

#include "optics/gadget_data.h"

#include <string>
#include <vector>

namespace kestrune {
class ProjectorDatabase;
}

namespace cinema {

class iCustomGui;
class CustomGuiData;

namespace infosheet {

// A value left empty is drawn "N.C" (not communicated).
struct Cell {
  std::string label;
  std::string value;
};
struct Section {
  std::string title;
  std::vector<Cell> cells;
};
struct Sheet {
  std::string title, subtitle;          // model; brand - series
  std::string sideTitle, sideSubtitle;  // "Frame" and the frame's name, or empty
  std::string message = "No model selected.";  // shown when there are no sections
  std::vector<Section> sections;
};

// What the rebuild reads besides the database.
struct Inputs {
  InfoSheetData ids;
  bool mixed = false;          // the selected projectors hold different models
  bool lightLoss = false;      // the lens light-loss preference
  double liveRatio = 0.0;      // throw ratio of the selected projectors of this model and lens
  bool liveRatioMixed = false;  // ... when they differ
};

Sheet Build(const kestrune::ProjectorDatabase* db, const Inputs& in);
// The sheet's height in the manager: a short box for a message, else header, sections and
// their rows of two cells.
int ContentHeight(const Sheet& sheet, bool mixed);

// The formatters of the values (empty when not given).
std::string Num(double v, const char* format);
std::string IntNum(int v, const char* suffix);
std::string Pair(double a, double b, const char* format);
std::string ImageRatio(double ratioH, double ratioV, int matrixH, int matrixV);
std::string Power(double strike, double normal, double eco);
// The lens's light loss at throw ratio live between its wide (W) and tele (T) ends.
std::string LossAtThrow(double w, double t, double ratioMin, double ratioMax, double live);

} // namespace infosheet

iCustomGui* NewInfoSheetGui(const BaseContainer& settings, CustomGuiData* plugin);

} // namespace cinema
