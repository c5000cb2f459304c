// The throw-ratio scale gadget: the custom GUI that shows a TrScaleData record (the
// lens's throw-ratio range, the projector's ratio, a stack's lenses) and takes drags
// and typed values.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

class iCustomGui;
class CustomGuiData;

iCustomGui* NewTrScaleGui(const BaseContainer& settings, CustomGuiData* plugin);

} // namespace cinema
