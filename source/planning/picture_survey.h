// Where each projector's picture lands: rays from the lens over the whole picture, what
// each meets first and behind it, the surface most of the picture lands on, what stands
// in front of it and how far the picture runs past it. Made once per planning run and
// read by the setup checks. Main thread only; nothing may change the scene meanwhile.
#pragma once

#include "lux/lux_survey.h"

#include <cinema/cinema.h>

#include <string>
#include <utility>
#include <vector>

namespace cinema::planning {

// One side of the picture as someone facing it in the room sees it: its top is the edge
// pointing up the most, where one points more than 30 degrees above level (for a machine
// hung upside down, its image's bottom; on its side, a side), the others following round
// it; a picture cast steeply up or down keeps its image's own.
enum class PictureEdge { Left, Right, Top, Bottom };
const char* EdgeName(PictureEdge edge);

// How far one edge of the picture runs past the surface.
struct EdgeRunOff {
  PictureEdge edge = PictureEdge::Left;
  double cm = 0.0;
  // Measured in the surface's plane; else across the picture, where the edge never
  // meets that plane or meets the surface edge-on where the picture leaves it (a column's
  // side).
  bool inPlane = true;
};

// An object in front of the surface, and the part of the picture it shadows: its share of
// the picture (all it catches) and the area of the surface that part would light, from
// one sampling.
struct BlockerShadow {
  const BaseObject* blocker = nullptr;
  double share = 0.0;
  double areaM2 = 0.0;
  const BaseObject* on = nullptr;  // the object of the surface most of the shadow lies on
};

// A part of the picture by what it lands on first (null: nothing): its share of the
// picture, the nearest and farthest its own first hits lie along the lens's axis, and the
// share of the picture of them that lies off the throw.
struct Part {
  const BaseObject* object = nullptr;
  double share = 0.0;
  double nearCm = 0.0, farCm = 0.0;
  double offShare = 0.0;
};
// An object the picture lands on nearer or farther than its throw.
using OffThrow = Part;

// Shares are of the whole picture (0 to 1), sampled in cells of equal size with the cells
// that an edge between two objects crosses sampled finer, so that a share is right to a
// small part of a cell.
struct PictureSurvey {
  const BaseObject* projector = nullptr;
  bool surveyed = false;  // the projector has a picture to survey
  double throwCm = 0.0;   // where the picture is planned, along the lens's axis
  // The surface the lens lies on (LuxSceneMeasure::LensSurface): no light leaves it, and
  // nothing more is surveyed. Null where the lens stands free.
  const BaseObject* lensOn = nullptr;
  // Where most of the picture lands nearer or farther than its throw, what stands in front
  // of the surface aside (the part it catches counted where it would land): each object
  // it lands on there, the most first; empty at its throw.
  std::vector<OffThrow> offThrow;
  // The surface is every object the picture lands on at or near its throw (a wall, five
  // flats side by side, a screen and the wall beside it), or where nothing lies there the
  // one object most of it lands on. `surface` is the one of them most of it lands on, the
  // plane its angles and run-off are measured in; null: nothing.
  const BaseObject* surface = nullptr;
  // The picture's one account, each part counted once, together the whole picture: what
  // reaches each object of the surface in no blocker's shadow, the most first, an object
  // lying on it (a banner on a wall) counted as the surface;
  std::vector<Part> surfaces;
  double landed = 0.0;  // together
  // Objects of the surface that meet with no gap and no crease between them (a wall built
  // of two sheets, a dome's panels) are one surface to a designer: each such group of two
  // or more.
  std::vector<std::vector<const BaseObject*>> flush;
  // the rest that no blocker catches, by what it lands on first (null: nothing), the most
  // first, nothing last: through an opening or past an edge onto something behind, or
  // onto something nearer;
  std::vector<Part> elsewhere;
  // Of those objects, each group of two or more meeting flush (a wall behind flats seen
  // between them, built of two sheets): one part to a designer.
  std::vector<std::vector<const BaseObject*>> elsewhereFlush;
  // and what each object standing in front of the surface catches.
  std::vector<BlockerShadow> blockers;
  // How far from square the picture meets the plane the surface lies in where the
  // picture lands on it (degrees), and its edges' lengths in that plane (cm; 0 where a
  // corner never meets the plane), by PictureEdge.
  double squareDeg = 0.0;
  double edgeCm[4] = {};
  // Where the surface turns across the picture's width or its height (a curved screen, a
  // fold), the picture lands on a curve: how far from square it meets the surface at each
  // edge, by PictureEdge, NaN at an edge whose middle lands on none of it. squareDeg is
  // then the most of them.
  bool curvedAcross[2] = {};
  double edgeDeg[4] = {};
  // Where it turns at creases between flat faces rather than on a curve (a fold, a block's
  // corner, a roof's hips): how many pairs of faces meet so; 0 on a curve.
  int creases = 0;
  // Flat at the picture's scale but in steps (stairs): squareDeg is how far from square
  // it meets each step.
  bool inSteps = false;
  // Flat at the picture's scale but in folds (pleats): how far from square it meets its
  // panels, the least and the most; squareDeg is the most.
  bool inFolds = false;
  double foldDeg[2] = {};
  // Each other object of the surface facing another way (the wall across a corner), and
  // how far from square the picture meets it.
  std::vector<std::pair<const BaseObject*, double>> otherSquareDeg;
  std::vector<EdgeRunOff> runOff;  // the edges that run off: left, right, top, bottom
};

// The share of the picture the objects standing in front of the surface catch, and
// whether that is most of it: then the surface's distance and lux hold for the lesser part.
double CaughtShare(const PictureSurvey& survey);
bool MostlyCaught(const PictureSurvey& survey);

// Surveys each projector of the evaluated scene: one survey per projector, in their order
// (none without a document).
std::vector<PictureSurvey> SurveyPictures(BaseDocument* doc, const std::vector<BaseObject*>& projectors);
// The same in a planning run's scene, which the document's lux survey shares.
std::vector<PictureSurvey> SurveyPictures(BaseDocument* doc, const std::vector<BaseObject*>& projectors,
                                          LuxSurveyScene& scene);

}  // namespace cinema::planning
