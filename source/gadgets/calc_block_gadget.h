// The calculation block: which of screen width, distance, pixel size and illuminance
// drives the projector, the value asked for, and the four quantities as the scene has
// them and as they would be if the asked value were met (parameter 2015). The texts of
// its cells are pure functions of the record.
#pragma once

#include "optics/gadget_data.h"

#include <string>

namespace cinema {

class iCustomGui;
class CustomGuiData;

namespace calcblock {

// Quantities: 0 screen width, 1 distance from target, 2 pixel size, 3 illuminance.
const char* QtyLabel(int q);
const char* TabLabel(int q);
// A driving input outside 1..4 (an old or damaged record) counts as the screen width.
int ValidMode(int mode);
// Column 0: the quantity's asked-for value; 1: the throw distance; 2: the scene's value.
std::string ValueFor(const CalcBlockData& d, int column, int q);
// The "TO HONOUR IT" cell of quantity q; empty while the distance drives.
std::string Honour(const CalcBlockData& d, int q);
// The quantities in table order: the driving one first.
void RowOrder(int mode, int order[4]);

} // namespace calcblock

iCustomGui* NewCalcBlockGui(const BaseContainer& settings, CustomGuiData* plugin);

} // namespace cinema
