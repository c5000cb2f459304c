// The Custom Projector's object pass in a view, element by element, and the drawing
// resources it shares (made once per process). Each element draws from the picture the
// pass worked out and keeps nothing between draws.
#pragma once

#include <cinema/cinema.h>

#include "optics/optics_result.h"
#include "optics/projector_optics.h"

#include <vector>

namespace cinema {

// A 4 x 4 white tile at 30 % opacity, the fill of image planes; null when it could not be
// made. Made once per process.
BaseBitmap* ScreenFillTile();

// The beam's fade along its length for an intensity in [0, 1] (one bitmap per 1 %), 4 x 256
// white pixels whose alpha follows the preferences' ramp from the lens (top row) to the
// picture; null when it cannot be made.
BaseBitmap* BeamFadeRamp(BaseDocument* doc, double intensity);

// A rotation (zero offset) whose +Z axis points along direction, +Y toward up.
Matrix BuildLookAtMatrixPlusZ(const Vector& direction, const Vector& up);

// The picture as one draw of the view shows it, in the beam's frame M: the image at the
// distance d (the aim point's when one is followed), its centre at (cx, cy).
struct DrawnPicture {
  const ProjectorSettings& settings;
  const OpticsResult& optics;
  const BaseContainer* bc = nullptr;
  const DbRuntimeData* records = nullptr;
  BaseDocument* doc = nullptr;
  bool activeView = false;
  double W = 0, halfW = 0, halfH = 0;  // cm
  double ox = 0, oy = 0;               // the picture's offset, image widths
  double tr = 0, D0 = 0, d = 0;        // the ratio, the throw it makes, the distance drawn at
  double cx = 0, cy = 0;
  Matrix mg, M, inverseM;
  bool aims = false;  // an aim point is followed
  Vector aimPoint;
};

// What the beam's drawing leaves for the gauge: whether the lenses were collected.
struct BeamLook {
  bool lensesCollected = false;
};

// What the beam's drawing needs of the optics beyond the picture: the throw-ratio range the
// lenses allow at the picture's width (when resolved), and the plans of a stack's units
// (none: one beam from the lens).
struct BeamPlan {
  bool rangeResolved = false;
  double rangeMin = 0, rangeMax = 0;
  std::vector<StackUnitPlan> units;
};

// The colour of a handle's heads-up marker.
Vector HandleIconColour(Int32 handle);

// Hides every object named after a projection light in the tree from first on.
void HideProjectionLightsInView(BaseObject* first);

struct ProjectorPose;

// The picture of op as this draw shows it, with the pose, settings, optics and records of
// this pass (records may be null).
DrawnPicture PictureInView(BaseObject* op, BaseDrawHelp* bh, BaseDraw* bd, const ProjectorPose& pose,
                           const ProjectorSettings& s, const OpticsResult& optics, const DbRuntimeData* records);
// One per drawn element of the object pass, in the frame p.M.
void DrawTargetLine(BaseDraw* bd, const DrawnPicture& p);
void DrawImagePlane(BaseObject* op, BaseDraw* bd, const DrawnPicture& p);
// The beam (the cone of every unit of a stack) and the throw-range preview, in the colour
// of the current lens; lensRanges receives the lenses collected on the way, the gauge's.
BeamLook DrawBeamAndThrowRange(BaseObject* op, BaseDraw* bd, BaseDrawHelp* bh, const DrawnPicture& p,
                               const BeamPlan& plan, std::vector<LensThrowRange>& lensRanges);
// The banking ring with its knob; hot draws it in the view's active-handle colour.
void DrawBankingRing(BaseObject* op, BaseDraw* bd, const DrawnPicture& p, const ProjectorPose& pose, bool hot);

} // namespace cinema
