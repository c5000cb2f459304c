// Where each projector's picture lands: rays from the lens over the whole picture, what
// each meets first and behind it, the surface most of the picture lands on, what stands
// in front of it and how far the picture runs past it. Made once per planning run and
// read by the setup checks. Main thread only; nothing may change the scene meanwhile.
#pragma once

#include <cinema/cinema.h>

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
  double areaM2 = 0.0;  // of the surface
};

struct RbPictureSurvey {
  const BaseObject* projector = nullptr;
  bool surveyed = false;                // the projector has a picture to survey
  const BaseObject* surface = nullptr;  // what most of the picture lands on; null: nothing
  size_t rays = 0;                      // over the whole picture
  size_t landed = 0;                    // of them, those that reach the surface
  // The rest by what they land on first (null: nothing), the most first.
  std::vector<std::pair<const BaseObject*, size_t>> elsewhere;
  std::vector<RbBlockerShadow> blockers;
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

}  // namespace cinema
