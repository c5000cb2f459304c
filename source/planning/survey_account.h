// The picture survey's last step: the picture's one account. Each cell of the grid is
// sampled once, or finer where an edge between two objects may cross it; the finer rays
// find the blockers too small for the grid; then each sample is counted once, in the one
// place it goes. Read-only once made. Not for callers outside the survey.
#pragma once

#include "ground/tally.h"
#include "planning/survey_surface.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace cinema::planning::survey {

// A share of the picture and the nearest and farthest it lands along the lens's axis.
struct Span {
  double share = 0.0;
  double nearCm = HUGE_VAL, farCm = -HUGE_VAL;
  double off = 0.0;  // the share of it that lands off the throw
  void Add(double s, double along) {
    share += s;
    Reach(along);
  }
  void Reach(double along) {
    nearCm = std::min(nearCm, along);
    farCm = std::max(farCm, along);
  }
};

// A ray of the picture, its direction, the share of the picture it stands for, and the
// point (u, v) of the picture it passes through.
struct Sample {
  RayPath path;
  Vector direction;
  double share = 0.0;
  double u = 0.0, v = 0.0;
};

// The faces of each object the grid's own rays land on, with their normals facing the
// lens. A face the picture reaches only between them, turned sharply from all of these,
// is the object's edge where the light passing it goes on to land well behind it (a
// flat's side lit through the gap beside it, the wall far behind): it says nothing of
// how far the object lies. Where that light lands close behind the face anywhere (a
// prop's side down to the floor it stands on) or goes on to nothing, the picture lands
// on the face; so it does where the face lies nearer than all the grid's rays meet of
// the object (a stair's tread under the picture's edge, the risers the rays meet behind
// it): an edge lit through a gap lies behind the face beside it.
class MetFaces {
public:
  MetFaces(const PictureGrid& grid, LuxMeshFaceCache& faces, const std::vector<Sample>& samples);
  // Whether a hit of the path says how far its object lies.
  bool Reads(const RayPath& p, const RayHit& h) const;

private:
  // Whether the light passing the hit goes on to nothing or lands close behind it.
  bool LandsOn(const RayPath& p, const RayHit& h) const;

  LuxMeshFaceCache& faces_;
  Vector lens_, axis_;
  double cellPerCm_;  // a cell's width per cm along the lens's axis
  Tally<const BaseObject*, std::vector<std::pair<const LuxMeshFace*, Vector>>> met_;
  Tally<const BaseObject*, double> nearest_;  // along the axis, of what the grid's rays meet of each
  std::set<const LuxMeshFace*> landed_;  // faces some sample's light lands close behind
};

class PictureAccount {
public:
  PictureAccount(const PictureGrid& grid, const SurfaceFound& found);
  PictureAccount(const PictureAccount&) = delete;
  PictureAccount& operator=(const PictureAccount&) = delete;

  // Where each object stands, the small blockers among the blockers.
  const Standing& Stands() const { return standing_; }
  // The rays the shares were counted over.
  const std::vector<Sample>& Samples() const { return samples_; }
  // By what each sample lands on first, blockers aside.
  const Tally<const BaseObject*, Span>& FirstLands() const { return counts_.parts; }
  // Whether a hit says how far its object lies (MetFaces).
  bool ReadsDistance(const RayPath& p, const RayHit& h) const { return met_.Reads(p, h); }

  // What reaches the surface in no blocker's shadow; the rest that no blocker catches by
  // what it lands on first (null: nothing), the most first; and all a blocker catches,
  // with the area (m2) of the surface in its shadow.
  std::vector<Part> Surfaces() const { return Parts(true); }
  std::vector<Part> Elsewhere() const { return Parts(false); }
  // Blockers that meet flush (a prop built of two boxes) stand in the beam as one: each
  // group's shadow together, said of the object of it that catches the most.
  const std::vector<std::vector<const BaseObject*>>& BlockerGroups() const { return blockerGroups_; }
  BlockerShadow Shadow(const std::vector<const BaseObject*>& group) const;
  // The objects the picture lands on (blockers aside) nearer than its throw, or farther,
  // where that is most of the picture, with the nearest and farthest their samples land;
  // the most first. With the surface at the throw, farther only its own objects: what
  // runs off it onto others beyond lands there, past its edges.
  // Over a surface of several objects some at the throw (a corner, flats staggered),
  // each object is said with its own share and distances instead. Objects meeting flush
  // are one part, said of the object of it most of the picture lands on.
  std::vector<OffThrow> OffThrowParts() const;

  struct Shadowed {
    double share = 0.0;
    Tally<const BaseObject*, double> on;       // the share of it on each object of the surface
    Tally<const BaseObject*, double> areaCm2;  // and the area of each it would light
  };
  struct Counts {
    Tally<const BaseObject*, Span> parts;  // by what each sample lands on first, blockers aside
    Tally<const BaseObject*, Span> nearer, farther;
    Tally<const BaseObject*, Span> landing;  // the same, at its throw too
    Tally<const BaseObject*, Shadowed> shadows;
  };

private:
  // The parts on the surface, or the others; the most first, nothing last, equal shares in
  // the order first met.
  std::vector<Part> Parts(bool onSurface) const;

  const SurfaceFound& found_;
  const std::vector<Sample> samples_;
  const MetFaces met_;
  const Standing standing_;
  const Counts counts_;
  const std::vector<std::vector<const BaseObject*>> blockerGroups_;
};

}  // namespace cinema::planning::survey
