// The modal drags the projector scene hook starts in a view: the lens-shift tile drag, the
// body drag and the drag that moves or scales a viewport overlay. Each holds the main thread
// in the editor window's drag loop until the button is up or the drag is cancelled, redraws
// the active view after every step that moved, and leaves one undo step (or the saved
// preferences) behind; a cancelled drag leaves everything as it was.
//
// Main thread only. Each answers false when it could not start, so that the caller lets
// the event go on, and true once its drag loop ran.
#pragma once

#include <cinema/cinema.h>

#include "settings/projector_prefs.h"

#include <functional>

namespace cinema {

// Drags the lens shift of projector's lens-shift tile from the press in msg (INPUT_X,
// INPUT_Y). changed, when given, is true afterwards only when a new shift was kept.
bool RunMatrixShiftDrag(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg,
                        BaseObject* projector, bool* changed = nullptr);

// Moves projector by its body from the press in msg; ctrl: the press had Ctrl (the drag
// leaves a copy behind, and a Ctrl click without motion deselects the projector).
bool RunProjectorBodyDrag(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg,
                          BaseObject* projector, bool ctrl);

using OverlayPlacementGet = std::function<OverlayPlacement()>;
using OverlayPlacementSet = std::function<void(const OverlayPlacement&)>;
using OverlayPlaceRangeOf = std::function<OverlayPlaceRange(BaseDraw*, const OverlayPlacement&)>;

// Moves (scale false) or scales an overlay whose placement the three functions read, store
// and turn into pixels; the preferences are saved when the placement changed.
bool RunOverlayPlaceDrag(BaseDraw* bd, EditorWindow* win, const BaseContainer& msg, bool scale,
                         const OverlayPlacementGet& getPlacement, const OverlayPlacementSet& setPlacement,
                         const OverlayPlaceRangeOf& rangeOf);

} // namespace cinema
