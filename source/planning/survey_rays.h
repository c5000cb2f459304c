// The picture survey's steps in their order, each made from the ones before it and
// read-only once made: the picture's grid of rays, the surface found over it, the shape of
// that surface, and the picture's account. Not for callers outside the survey.
#pragma once

#include "planning/survey_account.h"
#include "planning/survey_shape.h"

namespace cinema::planning::survey {

// Each edge of the picture is sampled this often from corner to corner where the survey
// walks its outline.
constexpr int kEdgeSamples = 33;

struct PictureRays {
  PictureRays(BaseDocument* doc, LuxSceneMeasure& measure, LuxMeshFaceCache& faces, const BaseObject* self,
              const ImagePlane& plane)
      : grid(doc, measure, faces, self, plane), found(grid, faces), shape(FitShape(grid, found)), account(grid, found) {}
  PictureRays(const PictureRays&) = delete;
  PictureRays& operator=(const PictureRays&) = delete;

  const PictureGrid grid;
  const SurfaceFound found;
  const SurfaceShape shape;
  const PictureAccount account;

  const ImagePlane& Plane() const { return grid.Plane(); }
  // Where each object stands, all blockers found.
  const Standing& Stands() const { return account.Stands(); }
  // Whether a ray lands on the part of the surface its angles are measured on: not the
  // next wall across a corner.
  bool LandsInShape(const RayPath& p) const {
    const RayHit* h = Stands().OnSurface(p);
    return h && found.InShape(*h);
  }
  // The face the picture lands on most, in the plane where the picture lies on it.
  Face SurfacePlane() const {
    Face f = found.MainFace();
    f.normal = shape.faceNormal;
    f.origin = shape.faceOrigin;
    return f;
  }
};

}  // namespace cinema::planning::survey
