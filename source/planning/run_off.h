// How far a projector's picture runs past the surface it lands on, at each of its edges,
// from the survey's steps. Not for callers outside the survey.
#pragma once

#include "planning/survey_rays.h"

#include <vector>

namespace cinema::planning::survey {

// How far the picture runs past the surface at each edge, where its light leaves the
// surface (for another object or for nothing); a seam between the surface's faces or a
// bump off one is no end of it. On one flat face: in the face's plane, from the face's
// side that faces the way the edge does to the farthest point of the picture beyond it;
// over several faces, from where the edge's row or column leaves the surface. The part of
// the picture that lands in front of the plane on the next wall across a corner (met with
// no gap where the picture leaves the surface) is not run-off, nor is the part that lands
// on one of the other objects `named` with their share of the picture. An edge that never
// meets the plane is measured across the picture instead, from where its row or column
// leaves the face.
std::vector<EdgeRunOff> FindRunOff(const PictureRays& survey, const std::vector<const BaseObject*>& named);

}  // namespace cinema::planning::survey
