// The picture survey's second step: the surface the picture lands on, found over the
// grid's rays. Which objects are the surface, the one of them its angles are measured on,
// what stands in front of it, the flat face most of the picture lands on, what lies on
// that face (a banner on a wall) and what carries the surface's shape on across the
// picture. Read-only once made. Not for callers outside the survey.
#pragma once

#include "lux/lux_mesh_faces.h"
#include "planning/survey_grid.h"

#include <optional>
#include <vector>

namespace cinema::planning::survey {

// The flat face of a surface the picture lands on: one face of a mesh, with its normal
// turned to the lens.
struct Face {
  const BaseObject* mesh = nullptr;
  const LuxMeshFace* flat = nullptr;
  Vector normal, origin;  // the plane: its normal facing the lens, and a point of it

  Face() = default;
  Face(const BaseObject* m, const LuxMeshFace& f, const Vector& lens);
  bool Empty() const { return !flat; }
  // Along a ray from the lens, how far to the plane; none where the ray never meets it.
  std::optional<double> Reach(const Vector& lens, const Vector& direction) const;
  // Whether a point of the plane lies on the face.
  bool Contains(const Vector& q) const { return flat && flat->Contains(q); }
  // How far a point of the plane lies beyond the face, across the nearest of the sides
  // that face the given way; 0 where it lies beyond none of them.
  double Beyond(const Vector& q, const Vector& way) const { return flat ? flat->Beyond(q, way) : 0.0; }
};

// What each object met stands for: the surface (every object of it, and the one its
// angles are measured on), what lies on it, and what stands in front of it. Where a ray
// lands follows from these.
struct Standing {
  const BaseObject* surface = nullptr;
  std::vector<const BaseObject*> surfaces;  // surface among them
  std::vector<const BaseObject*> blockers;
  std::vector<const BaseObject*> lying;  // on the surface, counted as part of it

  bool IsSurface(const BaseObject* op) const;
  bool IsBlocker(const BaseObject* op) const;
  bool IsLying(const BaseObject* op) const;
  // Where a ray meets the surface, through a blocker in front of it; null where it does
  // not. An object lying on the surface is met as the surface.
  const RayHit* Landing(const RayPath& p) const;
  // Where a ray lands on the surface itself, through what stands in front or lies on it;
  // null where it does not.
  const RayHit* OnSurface(const RayPath& p) const;
  // Where a ray that meets something first goes on to the surface; null where it does not.
  const RayHit* SurfaceBehind(const RayPath& p) const;
  // Whether the ray goes on past what it meets first to meet the surface well behind it.
  bool MeetsSurfaceBehind(const RayPath& p) const;
  // The first thing the ray meets that does not stand in front of the surface; null
  // where it meets nothing else.
  const RayHit* FirstPastBlockers(const RayPath& p) const;
};

// The flat face of a mesh that holds the polygon a hit met; null where none does.
const LuxMeshFace* FlatFaceOf(LuxMeshFaceCache& faces, const RayHit& h);
// The normal of that face facing the way the ray came (the polygon's own where it lies on
// no face): an uneven poster lies as flat as the wall it hangs on.
std::optional<Vector> FlatFaceNormal(LuxMeshFaceCache& faces, const RayHit& h);
// How far along the lens's axis a hit lies, read where its ray meets the plane of the flat
// face of several polygons it met (itself on any other): a scan's noise moves its points a
// few cm off the face, which on a face met at a graze (a table's top) moves the hit far
// along the ray.
double AlongOnFace(const PictureGrid& grid, LuxMeshFaceCache& faces, const RayHit& h);
// How far (degrees) the two triangles of a face that is one quad turn from each other: a
// quad with a corner pulled out of its plane is met on its triangles, each at its own
// angle. 0 for a face of several polygons, which lies as its plane does however uneven.
double FaceBend(const LuxMeshFace& f);
// Whether two flat faces lie in one plane, facing either way: one face cut into objects
// (a wall built of two sheets) reads as the face it was.
bool InOnePlane(const LuxMeshFace& a, const LuxMeshFace& b);

// The objects in groups that meet with no gap and no crease between them, where the
// picture passes from one to the next (a wall built of two sheets, a curve of boards, a
// prop built of two boxes), or whose meshes meet flush where no ray crosses (lux_flush.h):
// each group is one thing to a designer. Every object is in one group, alone where it
// meets none; groups in the order of their first object. `more` are rays besides the
// grid's that meet the objects (the finer samples that find small ones).
std::vector<std::vector<const BaseObject*>> MeetingFlush(const PictureGrid& grid, LuxMeshFaceCache& faces,
                                                         const std::vector<const BaseObject*>& objects,
                                                         const std::vector<const RayPath*>& more = {});
// The group holding an object; null where none does.
const std::vector<const BaseObject*>* GroupOf(const std::vector<std::vector<const BaseObject*>>& groups,
                                              const BaseObject* op);

// The surface the picture lands on, found from the picture's grid.
class SurfaceFound {
public:
  SurfaceFound(const PictureGrid& grid, LuxMeshFaceCache& faces);
  SurfaceFound(const SurfaceFound&) = delete;
  SurfaceFound& operator=(const SurfaceFound&) = delete;

  // Where each object stands, before the finer samples find the small blockers.
  const Standing& Stands() const { return standing_; }
  // The surface lies at the picture's throw; the objects of it that reach the band it
  // lies in (the others joined them across the picture).
  bool AtThrow() const { return choice_.atThrow; }
  const std::vector<const BaseObject*>& Banded() const { return choice_.banded; }
  // The objects of the surface in groups that meet with no gap and no crease between
  // them: each group one surface to a designer, an object meeting none alone in its own.
  const std::vector<std::vector<const BaseObject*>>& Flush() const { return choice_.flush; }
  // The face most of the picture that reaches the surface lands on; empty where none.
  const Face& MainFace() const { return face_; }
  LuxMeshFaceCache& Faces() const { return faces_; }
  // Whether a hit on the surface lies in its shape: on the object most of the picture
  // lands on or one that carries it on, or on another facing as its face does (flats
  // side by side, staggered or not); the next wall across a corner has angles of its own.
  bool InShape(const RayHit& h) const;

  // Which objects are the surface and which stand before it, before what lies on the
  // surface is told apart; whether it lies at the throw, and which of its objects reach
  // the band it lies in.
  struct Choice {
    Standing standing;
    bool atThrow = false;
    std::vector<const BaseObject*> banded;
    std::vector<std::vector<const BaseObject*>> flush;
  };

private:
  LuxMeshFaceCache& faces_;  // every mesh's faces, found once for the whole survey
  const Choice choice_;
  const Face face_;
  const Standing standing_;
  const std::vector<const BaseObject*> joined_;  // of the surface, in its shape: the surface first
};

}  // namespace cinema::planning::survey
