// What windows, tools, the scene hook's mouse input and the drag loops do to Custom
// Projectors in a view, without knowing the projector's internals: a handle armed, which
// projector's lens-shift tile, overlay or body lies under a pixel, pixels turned into lens
// shift, the shift read and written with the reach clamp, and a body drag armed and stepped.
//
// Each checks that the object is a Custom Projector with node data before touching it;
// otherwise it answers false, none, gain 1, or does nothing, and writes nothing. The
// projector's node keeps the drag state; nothing here keeps state between calls.
// Main thread only.
#pragma once

#include <cinema/cinema.h>

// The overlay's place range (ProjectorIcOverlayPlaceRange, viewport_overlays.h) and its
// hit test (ProjectorPickIcOverlayPlace, projector_heads_up.h) belong to this set too.
#include "viewport/viewport_overlays.h"

namespace cinema {

// ---- arming a handle from a window, a tool or the scene hook ----
// The lens-shift drag begins: the tile is drawn highlighted and the current shift
// (2009, 2010) is kept as the drag's start.
void ProjectorArmMatrixHandleHighlight(BaseObject* op);
// Prepares a drag of the target: the origin moves onto it and the lens is pinned.
void ProjectorAimAtTarget(BaseObject* op);
// Prepares a drag of the whole rig (lens and target together) by its middle.
void ProjectorArmRigHandle(BaseObject* op);

// ---- the lens-shift tile and the body in a view ----

// The lens shift (image widths, y up) that puts the image centre under pixel (x, y) of
// the projector's image-circle overlay in bd.
bool ProjectorScreenToMatrixShift(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, double& sx, double& sy);
// How much of the pointer's motion a tile drag applies: 1, or less (never below 0.02) when
// the shift's reach is under 10 pixels on screen, so that a tiny reach stays controllable.
double ProjectorMatrixShiftDragGain(BaseObject* op, BaseDraw* bd);
// The stored shift 2009 and 2010.
bool ProjectorGetMatrixShift(BaseObject* op, double& x, double& y);
// Stores the holdable shift nearest to (x, y); full also rebuilds the projector, else only
// the parameters change (a light step of a slow drag).
void ProjectorSetMatrixShiftClamped(BaseObject* op, double x, double y, bool full);
// Zero shift, rebuilt; the caller records the undo step.
bool ProjectorResetMatrixShift(BaseObject* op);

// The projector whose lens-shift tile lies under (x, y); hovering only, nothing is armed.
BaseObject* ProjectorPickMatrixTile(BaseDocument* doc, BaseDraw* bd, Int32 x, Int32 y);
// The one selected projector when (x, y) lies on its body or within 150 pixels of its
// origin on screen; none with no or several objects selected.
BaseObject* ProjectorPickActiveBody(BaseDocument* doc, BaseDraw* bd, Int32 x, Int32 y);
// Arms a body drag from the press at (x, y): ctrl leaves a copy behind once it moves.
bool ProjectorArmBodyDrag(BaseObject* op, bool ctrl, BaseDraw* bd, double x, double y);
// One step of an armed body drag with the pointer at (x, y).
bool ProjectorBodyDragFrame(BaseObject* op, BaseDraw* bd, double x, double y, bool shift);

} // namespace cinema
