// The flat faces of a polygon mesh, as a designer sees them: polygons that join side by
// side and lie within a few centimetres of one plane are one face, however uneven the
// mesh that makes them (a scanned facade, a wall of many small quads). Found once per
// mesh, for the lux survey and the picture survey alike.
#pragma once

#include <cinema/cinema.h>
#include <cinema/polygon.h>

#include "packedlists/PackedLists.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace cinema {

// A polygon's corners in world space (three or four); 0 for a polygon the mesh cannot hold.
int LuxPolygonCorners(const PolygonObject& mesh, const Matrix& mg, Int32 polygon, Vector out[4]);
// A polygon's area (cm2 for corners in cm) along its normal by its winding, by Newell's
// sum: for a bent quad, the area it shows along that normal.
Vector LuxVectorArea(const Vector* corners, int n);
// The unit normal by the winding; zero for a polygon of no area.
Vector LuxPolygonNormal(const Vector* corners, int n);
// Twice a triangle's area along its normal by its winding, from the corner its two shorter
// sides meet at: where one corner lies kilometres off, those sides keep their digits.
Vector LuxTriangleCross(const Vector& a, const Vector& b, const Vector& c);
// Where the ray from o along unit d meets the triangle (a, b, c), its sides included: the
// distance along d; none behind the origin or where the ray runs along its plane. Each
// step is taken from the corner nearest what it measures, so that a triangle reaching
// far away is met where it lies, to the digits of the points near the ray.
std::optional<double> LuxMeetTriangle(const Vector& o, const Vector& d, const Vector& a, const Vector& b,
                                      const Vector& c);

// A polygon as the ray tests meet it, and so as every survey reads it: a triangle, or a
// quad as the two triangles across its second diagonal. A quad whose corners leave one
// plane, or that crosses itself, is those two triangles, whatever its outline.
inline constexpr int kLuxQuadTriangles[2][3] = {{0, 1, 3}, {2, 3, 1}};
inline constexpr int kLuxTriangle[1][3] = {{0, 1, 2}};
// The triangles of a polygon of n corners, as corner indices; none for another count.
std::span<const int[3]> LuxTriangles(int n);
// Where the ray from o along unit d meets the polygon's triangles: the distance to the
// nearest; none where it misses them all.
std::optional<double> LuxMeetPolygon(const Vector& o, const Vector& d, const Vector* corners, int n);
// The unit normal by the winding of the polygon where it holds the point: the polygon's
// own for one whose triangles lie on its plane, else that of the triangle the point lies
// on (the one it lies nearest within). Zero for a polygon of no area.
Vector LuxPolygonNormalAt(const Vector* corners, int n, const Vector& point);

// Polygons that lie within this (cm) of one plane are one face, as a poster on a wall lies
// on it. A small polygon of an uneven face may tilt far, but one turned further than this
// from the face (cosine of 75 degrees) is the edge of a thin board, not a bump.
constexpr double kLuxFaceCm = 5.0;
constexpr double kLuxFaceFacing = 0.2588;
// A polygon no wider across the face than twice the tolerance is a bump's flank up to this
// (cosine of 85 degrees): a scanned wall's points a centimetre apart and 3 cm off its plane
// make flanks that steep.
constexpr double kLuxFaceFlankFacing = 0.0872;
// A face grown so that is itself uneven (some corner lies more than kLuxRoughCm off its
// plane) becomes one face with the faces beside it where all their polygons lie within
// kLuxUnevenCm of one plane and that surface does not bend: the planes fitted to
// its two halves, cut either way across, turn from each other by no more than
// kLuxUnevenTurn (cosine of 1 degree). A wall uneven by 10 cm is still the wall; a fold, a
// curve or a pleat stays faces of its own. Only faces that turn less than
// kLuxUnevenFacing (cosine of 60 degrees) from the largest are tried together, so that a
// board's edges and back stay faces of their own.
constexpr double kLuxUnevenCm = 12.0;
constexpr double kLuxUnevenFacing = 0.5;
constexpr double kLuxRoughCm = 1.0;
constexpr double kLuxUnevenTurn = 0.99985;

// A point's place along a face's axes, taken from the face's origin, holds to about this
// share of its distance from it: a few units in the last place of the numbers. On a face
// 10^17 cm across that is centimetres.
constexpr double kLuxPlaceShare = 1e-14;

// The least and the most of the values added; nothing before the first.
struct LuxSpan {
  double lo = 0.0, hi = 0.0;
  bool any = false;
  void Add(double x) {
    lo = any ? std::min(lo, x) : x;
    hi = any ? std::max(hi, x) : x;
    any = true;
  }
};

// A box in a face's plane, along its axes: the spans of the points added.
struct LuxPlaneBox {
  LuxSpan u, v;
  void Add(double a, double b) {
    u.Add(a);
    v.Add(b);
  }
};

// Where a point lies to a tenth of a millimetre: points with one key are one corner,
// so that polygons that do not share points still join where they meet.
using LuxCornerKey = std::array<long long, 3>;
LuxCornerKey LuxCornerAt(const Vector& p);

// One flat face of a mesh: its polygons, the plane fitted to them and the sides that
// bound it.
struct LuxMeshFace {
  struct Side {
    Vector a, b;
    Vector out;  // in the plane, away from the face
  };
  std::vector<Int32> polygons;  // sorted
  Vector normal;                // unit, the side its polygons' winding makes the front
  Vector origin;                // a point of the plane
  Vector u, v;                  // the plane's axes: u along the first polygon's first side
  double area = 0.0;            // cm2, as the plane sees it
  double band = kLuxFaceCm;     // cm: how far its polygons may lie off the plane (a scan's relief band)
  // Its polygons leave its plane and bend with it: a patch of a curve, each met as it stands.
  bool curve = false;
  std::vector<Side> sides;
  packedlists::PackedLists<Vector> corners;  // each polygon's, in `polygons` order, wound as the face is
  // Each piece's outline, wound as the face is: the polygon its flat or scanned polygons
  // stand as, so that the face reads the same however its polygons were cut.
  packedlists::PackedLists<Vector> pieces;

  // Where a point of space lies in the plane's axes, from the origin.
  double U(const Vector& q) const { return maxon::Dot(q - origin, u); }
  double V(const Vector& q) const { return maxon::Dot(q - origin, v); }
  // The point of the plane at (u, v) laid onto the plane through the face's corner nearest
  // it. Taken from the origin, a point of a face far larger than its pictures (a corner
  // 10^17 cm off) lies centimetres off the face; laid so, it lies on it, however far the
  // origin, and points taken from it along u and v stay there.
  Vector Anchor(double u, double v) const;
  // The box, in the plane's axes, of the corners of its polygons k (all where none given).
  LuxPlaneBox Box() const;
  LuxPlaneBox Box(size_t k) const;
  // The polygon (index into `polygons`) whose outline, seen square to the plane, holds
  // the point; none where none does.
  std::optional<UInt32> Locate(const Vector& q) const;
  // Whether a point of the plane lies on the face.
  bool Contains(const Vector& q) const { return Locate(q).has_value(); }
  // The point of the mesh itself that a point of the plane stands for: along the normal,
  // on the polygon under it. False off the face.
  // `slope`, when given, is set to the unit normal of the mesh there (the face's own
  // where the polygon has none).
  bool Lift(const Vector& q, Vector& onMesh, Vector* slope = nullptr) const;
  // How far a point of the plane lies beyond the face, across the nearest of the sides
  // that face within 45 degrees of the given way; 0 where it lies beyond none of them.
  double Beyond(const Vector& q, const Vector& way) const;

private:
  friend class LuxMeshFaces;
  // Filled by LuxMeshFaces: a grid over the plane of the polygons each cell may hold.
  void Index();

  LuxPlaneBox box_;
  double cell_[2] = {1.0, 1.0};
  Int32 cells_[2] = {0, 0};
  packedlists::PackedLists<UInt32> cellPolygons_;  // per grid cell, indices into polygons
};

// Every flat face of one mesh; every polygon of some area belongs to exactly one, and a
// polygon on the same points as one before it (either way round) to that one's, adding
// nothing to it.
class LuxMeshFaces {
public:
  explicit LuxMeshFaces(const BaseObject* mesh);
  const BaseObject* Mesh() const { return mesh_; }
  const std::vector<LuxMeshFace>& Faces() const { return faces_; }
  // The first face other than `own` that stands in the way of light from `from` to `to`
  // (world cm) as the plane it stands for, where its polygons leave that plane (an uneven
  // wall): the light crosses the plane, more than `near` before `to`, on the face. Null
  // where none does. A point is met only by uneven faces whose box holds it: light that
  // finds its way between an uneven face's bumps reaches the faces in their band (a slab's
  // end behind its uneven front), which the flat face it stands for hides.
  const LuxMeshFace* UnevenBefore(const Vector& from, const Vector& to, double near, const LuxMeshFace* own) const;
  // The first uneven face the ray from `from` along unit `way` crosses as the plane it
  // stands for, where the face holds the crossing, nearer than `before`; null where none
  // does. `at` is set to the distance to the crossing. Light that finds its way between
  // the polygons of a soup or a rough mesh so meets the surface the mesh stands for.
  const LuxMeshFace* UnevenAlong(const Vector& from, const Vector& way, double before, double& at) const;
  // The same for light from `from` to `to` (world cm), which meets the face only more than
  // kLuxFaceCm before `to`: a point within a face's band of the plane lies on it, not
  // behind it. `at` is set to the crossing's distance from `from`.
  const LuxMeshFace* UnevenBetween(const Vector& from, const Vector& to, double& at) const;
  // The same for a point that may lie on the mesh itself or among its faces: a face whose
  // band holds `to` (it lies no farther off the face's plane than the face's own corners
  // do, and a face's band besides) is passed over. The bumps of the face a point lies on,
  // or of a neighbour on a curve, shade nothing there; a sheet the point lies behind does.
  const LuxMeshFace* UnevenBehind(const Vector& from, const Vector& to, double& at) const;
  // Whether any face of the mesh stands for its plane.
  bool AnyUneven() const { return !uneven_.cells.empty(); }
  // How many times any mesh's faces were found, in this process.
  static UInt64 Found();
  // The face that holds a polygon; null for a polygon of no area or none of the mesh.
  const LuxMeshFace* FaceOf(Int32 polygon) const {
    return polygon >= 0 && size_t(polygon) < faceOf_.size() && faceOf_[size_t(polygon)] >= 0
               ? &faces_[size_t(faceOf_[size_t(polygon)])]
               : nullptr;
  }

  // The outline of the flat piece a polygon stands in (a quad cut into slivers stands as
  // the quad), wound as its face is; empty for a polygon of no face, or of a scan's piece
  // (its small polygons lean as its noise has them, not as the outline's corners do).
  std::span<const Vector> PieceOf(Int32 polygon) const {
    const LuxMeshFace* f = FaceOf(polygon);
    return f && pieceIn_[size_t(polygon)] >= 0 ? f->pieces[size_t(pieceIn_[size_t(polygon)])] : std::span<const Vector>();
  }

private:
  // Fills uneven_ from the faces found, those marked.
  void IndexUneven(const std::vector<bool>& standsForPlane, const std::vector<double>& depths);
  // UnevenAlong, faces whose band holds `within` passed over where it is given.
  const LuxMeshFace* UnevenAlong(const Vector& from, const Vector& way, double before, double& at,
                                 const Vector* within) const;
  // UnevenBetween, or, `behind`, UnevenBehind.
  const LuxMeshFace* UnevenTo(const Vector& from, const Vector& to, double& at, bool behind) const;

  const BaseObject* mesh_ = nullptr;
  std::vector<LuxMeshFace> faces_;
  std::vector<Int32> faceOf_;
  std::vector<Int32> pieceIn_;  // per polygon: its flat piece's index in its face's pieces; -1: none
  // The uneven faces in a grid over their boxes: each cell's faces, as indices into faces_.
  struct UnevenGrid {
    Vector lo, cell;
    Int32 n[3] = {0, 0, 0};
    std::vector<Vector> boxLo, boxHi;  // per face; empty boxes for flat faces
    std::vector<double> depth;         // per face: the most (cm) a corner lies off its plane
    packedlists::PackedLists<UInt32> cells;
  } uneven_;
};

// The polygons of a mesh's faces in a grid over space, for those a ray passes near. Each
// is listed in every cell its box reaches, grown on every side by the box's diagonal: a
// point that lies, seen along any way, within the polygon's outline and between its
// nearest and farthest corners that way lies in the grown box.
class LuxFacePolygonGrid {
public:
  explicit LuxFacePolygonGrid(const LuxMeshFaces& faces);
  // Calls near(face, k) for the k-th polygon of a face, for each listed in a cell the ray
  // from o along unit d passes through, cell by cell along it (a polygon again in each cell
  // that lists it), until near returns true; whether it did.
  bool AnyAlong(const Vector& o, const Vector& d, const std::function<bool(const LuxMeshFace&, size_t)>& near) const;

private:
  const LuxMeshFaces& faces_;
  Vector lo_, cell_;
  Int32 n_[3] = {0, 0, 0};
  packedlists::PackedLists<std::pair<UInt32, UInt32>> cells_;  // per cell: face, polygon of it
};

// The faces of each mesh met, found when first asked for and kept while the scene holds
// still (a planning run's surveys).
class LuxMeshFaceCache {
public:
  const LuxMeshFaces& Of(const BaseObject* mesh);
  // The grid of the mesh's face polygons, made when first asked for.
  const LuxFacePolygonGrid& PolygonsOf(const BaseObject* mesh);

private:
  std::map<const BaseObject*, std::unique_ptr<LuxMeshFaces>> meshes_;
  std::map<const BaseObject*, std::unique_ptr<LuxFacePolygonGrid>> grids_;
};

}  // namespace cinema
