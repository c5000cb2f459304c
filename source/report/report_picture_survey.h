// Where each projector's picture lands: rays from the lens over the whole picture, what
// each meets first and behind it, the surface most of the picture lands on, what stands
// in front of it and how far the picture runs past it. Made once per planning run and
// read by the setup checks. Main thread only; nothing may change the scene meanwhile.
#pragma once

#include <cinema/cinema.h>

#include "lux/lux_survey.h"

#include <string>
#include <utility>
#include <vector>

namespace cinema {

// One side of the picture, in the picture's own terms (as someone facing it sees it).
enum class RbPictureEdge { Left, Right, Top, Bottom };
const char* RbEdgeName(RbPictureEdge edge);

// How far one edge of the picture runs past the surface.
struct RbEdgeRunOff {
  RbPictureEdge edge = RbPictureEdge::Left;
  double cm = 0.0;
  // Measured in the surface's plane; else across the picture, where the edge never
  // meets that plane.
  bool inPlane = true;
};

// An object in front of the surface, and the part of the picture it shadows.
struct RbBlockerShadow {
  const BaseObject* blocker = nullptr;
  size_t rays = 0;
  double areaM2 = 0.0;  // of the surface, from the picture's grid until the lux survey's is taken
};

// One ray from the lens through a cell of the picture.
struct RbSurveyRay {
  const BaseObject* first = nullptr;  // what it meets first; null: nothing
  double axialCm = 0.0;               // how far from the lens, along the lens's axis
  double cosine = 0.0;                // of the angle at which it meets that; 0 where unknown
};

struct RbPictureSurvey {
  const BaseObject* projector = nullptr;
  bool surveyed = false;  // the projector has a picture to survey
  double throwCm = 0.0;   // where the picture is planned, along the lens's axis
  // Over the whole picture in cells of equal size, row by row from the top.
  std::vector<RbSurveyRay> rays;
  // Where most of the picture lands nearer or farther than its throw: on what, and the
  // nearest and farthest it lands there along the lens's axis; null at its throw.
  const BaseObject* offThrow = nullptr;
  double offThrowNearCm = 0.0, offThrowFarCm = 0.0;
  const BaseObject* surface = nullptr;  // what most of the picture lands on; null: nothing
  // The rays that reach the surface, an object lying on it (a banner on a wall) counted
  // as the surface.
  size_t landed = 0;
  // The rest by what they land on first (null: nothing), the most first.
  std::vector<std::pair<const BaseObject*, size_t>> elsewhere;
  std::vector<RbBlockerShadow> blockers;
  // How far from square the picture meets the face of the surface most of it lands on
  // (degrees), and its edges' lengths in that face's plane (cm; 0 where a corner never
  // meets the plane), by RbPictureEdge.
  double squareDeg = 0.0;
  double edgeCm[4] = {};
  std::vector<RbEdgeRunOff> runOff;  // the edges that run off: left, right, top, bottom
};

// Every projector's survey, found by the projector itself.
struct RbPictureSurveys {
  std::vector<RbPictureSurvey> list;
  // Null for a projector that was not surveyed.
  const RbPictureSurvey* Of(const BaseObject* projector) const;
};

// Surveys each projector of the evaluated scene.
RbPictureSurveys RbSurveyPictures(BaseDocument* doc, const std::vector<BaseObject*>& projectors);

// Each blocker's shadow area taken from the lux survey of the surfaces, which samples
// them finer than the picture's grid.
void RbTakeShadowAreas(RbPictureSurveys& surveys, const std::vector<LuxSurfaceFigures>& surfaces);

}  // namespace cinema
