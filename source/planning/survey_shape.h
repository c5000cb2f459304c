// The picture survey's third step: the shape of the surface where the picture lies on it,
// fitted to where the grid's rays land in the surface's shape. Read-only once made. Not
// for callers outside the survey.
#pragma once

#include "planning/survey_surface.h"

namespace cinema::planning::survey {

// The shape of the surface where the picture lies: the plane fitted to all of it (the
// face's own where too little of it lands to fit one), and how far from square it meets
// the picture at each edge: that of the flat part at the edge, or on a curve carried on
// from the half and the quarter of the picture at that edge.
struct SurfaceShape {
  Vector normal, origin;
  Vector faceNormal, faceOrigin;  // the face most of it lands on, where it lies on it
  bool oneFace = true;            // all of the picture on the surface lands on that face
  bool turns[2] = {};             // across the picture's width, across its height
  // How far from square at each edge, by PictureEdge; NaN where the edge's middle lands
  // on none of it.
  double edgeDeg[4] = {};
  // Where it turns, the pairs of flat faces met across a crease (a fold, a block's corner,
  // a roof's hips); 0 where it turns smoothly (a curve, a dome of panels).
  int creases = 0;
  // Flat at the picture's scale in steps (stairs): the way its steps face.
  bool steps = false;
  Vector stepNormal;
  // Flat at the picture's scale in folds (pleats): how far from square the picture meets
  // its panels, the least and the most.
  bool folds = false;
  double foldDeg[2] = {};
};

// The shape of the surface found; all zero where the picture lands on no face of it.
SurfaceShape FitShape(const PictureGrid& grid, const SurfaceFound& found);

}  // namespace cinema::planning::survey
