// A plain ray caster over a scene's polygons, written apart from the plug-in's surveys so
// that it can check them: a grid of rays from the lens over the picture, the first polygon
// each ray meets (from either side: the order a polygon lists its corners in never
// decides), and the picture's figures read from those hits alone. It knows nothing of
// the plug-in; the tests give it polygons in world space and the picture's frame.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace bwref {

struct V3 {
  double x = 0.0, y = 0.0, z = 0.0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
inline V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline V3 operator*(double k, V3 a) { return a * k; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(V3 a) { return std::sqrt(Dot(a, a)); }
inline V3 Unit(V3 a) {
  const double l = Length(a);
  return l > 0.0 ? a * (1.0 / l) : V3{};
}
inline double Degrees(double radians) { return radians * 180.0 / M_PI; }

// A polygon as the host keeps it: four corner indices, a triangle repeating its third.
using Quad = std::array<int, 4>;

// What a ray meets first: the object (by its index in the scene), how far along the ray,
// where, and the polygon's normal turned towards where the ray came from.
struct Hit {
  int object = -1;
  double t = 0.0;
  V3 point, normal;
};

// Triangles in a bounding-volume tree, each carrying the object it belongs to.
class Scene {
public:
  // Adds an object of polygons (points in world space); its index in the scene.
  int Add(const std::string& name, const std::vector<V3>& points, const std::vector<Quad>& polygons) {
    const int id = int(names_.size());
    names_.push_back(name);
    for (const Quad& q : polygons) {
      AddTriangle(id, points[size_t(q[0])], points[size_t(q[1])], points[size_t(q[2])]);
      if (q[3] != q[2]) AddTriangle(id, points[size_t(q[0])], points[size_t(q[2])], points[size_t(q[3])]);
    }
    built_ = false;
    return id;
  }
  int Objects() const { return int(names_.size()); }
  const std::string& Name(int object) const { return names_[size_t(object)]; }
  int Find(const std::string& name) const {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return int(i);
    return -1;
  }

  // The first triangle the ray from `from` along unit `dir` meets beyond a hair, ignoring
  // the objects `skip` marks (indexed by object; may be empty).
  std::optional<Hit> First(V3 from, V3 dir, const std::vector<bool>& skip = {}) const {
    Build();
    if (nodes_.empty()) return std::nullopt;
    const V3 inv{1.0 / dir.x, 1.0 / dir.y, 1.0 / dir.z};
    double best = std::numeric_limits<double>::infinity();
    int bestTri = -1;
    int stack[128];
    int top = 0;
    stack[top++] = 0;
    // Faces lying on one another (a two-sided screen of two sheets, a copied wall) are met
    // at one distance to a rounding: the object first in the scene takes the ray.
    const auto tie = [](double t) { return 1e-9 * t + 1e-9; };
    while (top > 0) {
      const Node& n = nodes_[size_t(stack[--top])];
      if (!Meets(n, from, inv, best + tie(best))) continue;
      if (n.count > 0) {
        for (int i = n.first; i < n.first + n.count; ++i) {
          const Tri& tri = tris_[size_t(order_[size_t(i)])];
          if (!skip.empty() && skip[size_t(tri.object)]) continue;
          const double t = Intersect(tri, from, dir);
          if (!(t > kHair)) continue;
          const bool nearer = bestTri < 0 || t < best - tie(best);
          const bool firstOfTie = !nearer && t <= best + tie(best) && tri.object < tris_[size_t(bestTri)].object;
          if (nearer || firstOfTie) best = t, bestTri = order_[size_t(i)];
        }
      } else if (top + 2 <= 128) {
        stack[top++] = n.left;
        stack[top++] = n.left + 1;
      }
    }
    if (bestTri < 0) return std::nullopt;
    const Tri& tri = tris_[size_t(bestTri)];
    Hit h;
    h.object = tri.object;
    h.t = best;
    h.point = from + dir * best;
    h.normal = Dot(tri.normal, dir) > 0.0 ? -tri.normal : tri.normal;
    return h;
  }

private:
  static constexpr double kHair = 1e-6;
  struct Tri {
    V3 a, e1, e2, normal;
    int object = -1;
  };
  struct Box {
    V3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    void Take(V3 p) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  };
  struct Node {
    Box box;
    int left = -1, first = 0, count = 0;
  };

  void AddTriangle(int object, V3 a, V3 b, V3 c) {
    const V3 n = Cross(b - a, c - a);
    if (!(Length(n) > 1e-12)) return;  // no area: nothing to meet
    tris_.push_back({a, b - a, c - a, Unit(n), object});
  }

  // Möller-Trumbore, from either side.
  static double Intersect(const Tri& tri, V3 o, V3 d) {
    const V3 p = Cross(d, tri.e2);
    const double det = Dot(tri.e1, p);
    if (std::abs(det) < 1e-14) return -1.0;
    const double inv = 1.0 / det;
    const V3 s = o - tri.a;
    const double u = Dot(s, p) * inv;
    // A hair of slack, so that a ray along an edge two triangles share meets one of them.
    constexpr double kSlack = 1e-9;
    if (u < -kSlack || u > 1.0 + kSlack) return -1.0;
    const V3 q = Cross(s, tri.e1);
    const double v = Dot(d, q) * inv;
    if (v < -kSlack || u + v > 1.0 + kSlack) return -1.0;
    return Dot(tri.e2, q) * inv;
  }

  static bool Meets(const Node& n, V3 o, V3 inv, double best) {
    double t0 = 0.0, t1 = best;
    const double lo[3] = {n.box.lo.x, n.box.lo.y, n.box.lo.z}, hi[3] = {n.box.hi.x, n.box.hi.y, n.box.hi.z};
    const double from[3] = {o.x, o.y, o.z}, in[3] = {inv.x, inv.y, inv.z};
    for (int k = 0; k < 3; ++k) {
      double a = (lo[k] - from[k]) * in[k], b = (hi[k] - from[k]) * in[k];
      if (std::isnan(a) || std::isnan(b)) {  // along the slab's plane
        if (from[k] < lo[k] || from[k] > hi[k]) return false;
        continue;
      }
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      if (t0 > t1 * (1.0 + 1e-12) + 1e-9) return false;
    }
    return true;
  }

  void Build() const {
    if (built_) return;
    built_ = true;
    nodes_.clear();
    order_.resize(tris_.size());
    std::iota(order_.begin(), order_.end(), 0);
    if (tris_.empty()) return;
    nodes_.reserve(2 * tris_.size());
    nodes_.push_back({});
    Split(0, 0, int(tris_.size()), 0);
  }

  V3 Centre(int i) const {
    const Tri& t = tris_[size_t(i)];
    return t.a + (t.e1 + t.e2) * (1.0 / 3.0);
  }

  void Split(int node, int first, int count, int depth) const {
    Box box;
    for (int i = first; i < first + count; ++i) {
      const Tri& t = tris_[size_t(order_[size_t(i)])];
      box.Take(t.a), box.Take(t.a + t.e1), box.Take(t.a + t.e2);
    }
    nodes_[size_t(node)].box = box;
    if (count <= 4 || depth > 60) {
      nodes_[size_t(node)].first = first, nodes_[size_t(node)].count = count;
      return;
    }
    const V3 size = box.hi - box.lo;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    const auto key = [&](int i) {
      const V3 c = Centre(i);
      return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
    };
    const int mid = first + count / 2;
    std::nth_element(order_.begin() + first, order_.begin() + mid, order_.begin() + first + count,
                     [&](int a, int b) { return key(a) < key(b); });
    const int left = int(nodes_.size());
    nodes_.push_back({});
    nodes_.push_back({});
    nodes_[size_t(node)].left = left;
    Split(left, first, mid - first, depth + 1);
    Split(left + 1, mid, first + count - mid, depth + 1);
  }

  std::vector<std::string> names_;
  std::vector<Tri> tris_;
  mutable std::vector<int> order_;
  mutable std::vector<Node> nodes_;
  mutable bool built_ = false;
};

// A projector's picture: the lens, the way the beam goes, the picture's right and up
// (square to it), where it is planned (its throw along the axis) and its size there, and
// its centre's offset from the axis at the throw (the lens shift, in cm).
struct Picture {
  V3 lens;
  V3 axis{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
  double throwCm = 0.0, widthCm = 0.0, heightCm = 0.0;
  double offRightCm = 0.0, offUpCm = 0.0;

  // The point of the picture at (s, t), each -1 to 1 from its left and bottom to its right
  // and top, at the throw.
  V3 At(double s, double t) const {
    return lens + axis * throwCm + right * (offRightCm + 0.5 * s * widthCm) + up * (offUpCm + 0.5 * t * heightCm);
  }
  V3 Direction(double s, double t) const { return Unit(At(s, t) - lens); }
  // How far along the axis a point lies from the lens.
  double Axial(V3 p) const { return Dot(p - lens, axis); }
};

// A picture aimed by heading, pitch and bank (degrees) from looking along +z with +y up
// and +x to the right, as the host's frames are: heading turns it towards -x, pitch up,
// bank about its axis. The shift moves the picture's centre right and up by parts of its
// width.
inline Picture Aimed(V3 lens, double headingDeg, double pitchDeg, double bankDeg, double throwCm, double widthCm,
                     double aspect, double shiftX = 0.0, double shiftY = 0.0) {
  const double h = headingDeg * M_PI / 180.0, p = pitchDeg * M_PI / 180.0, b = bankDeg * M_PI / 180.0;
  const V3 axis{-std::sin(h) * std::cos(p), std::sin(p), std::cos(h) * std::cos(p)};
  const V3 right0{std::cos(h), 0.0, std::sin(h)};
  const V3 up0 = Unit(Cross(axis, right0));
  Picture pic;
  pic.lens = lens;
  pic.axis = axis;
  // Facing along the axis with up up, the picture's right is the viewer's right.
  pic.right = Unit(right0 * std::cos(b) + up0 * std::sin(b));
  pic.up = Unit(up0 * std::cos(b) - right0 * std::sin(b));
  pic.throwCm = throwCm;
  pic.widthCm = widthCm;
  pic.heightCm = widthCm * aspect;
  pic.offRightCm = shiftX * widthCm;
  pic.offUpCm = shiftY * widthCm;
  return pic;
}

enum Edge { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };
inline const char* EdgeName(int e) {
  static const char* names[] = {"left", "right", "top", "bottom"};
  return names[e];
}

// Where an object stands in the picture's account.
enum class Role { None, Surface, InBeam, Beyond };

struct ObjectFigures {
  int rays = 0;
  double share = 0.0;                    // of the whole picture, 0 to 1
  double nearCm = 0.0, farCm = 0.0;      // its first hits' least and most axial distance
  Role role = Role::None;
};

struct EdgeFigures {
  // The surface's normal against the axis, over a patch at the edge's middle (degrees,
  // 0 to 90); NaN where the patch lands on no surface.
  double deg = std::numeric_limits<double>::quiet_NaN();
  // The least and most over the patch's thirds: where the surface turns within the patch
  // (a column's side near its silhouette), an angle anywhere between stands for the edge.
  double degLo = std::numeric_limits<double>::quiet_NaN(), degHi = std::numeric_limits<double>::quiet_NaN();
  // How far the picture runs past the surfaces at this edge (cm, 0: not at all), in the
  // plane of the surface where it leaves it, or across the picture (`inPlane` false) where
  // the edge's rays never meet that plane.
  double runOffCm = 0.0;
  bool inPlane = true;
  // The same run-off measured across the picture on every line that leaves, whether or
  // not the edge's rays meet the surface's plane: a sentence may give either measure.
  double acrossCm = 0.0;
  // The part of the edge's rays (the outline along it) that meets nothing, and that lands
  // beyond the surfaces; in-beam objects seen through.
  double nothing = 0.0, beyond = 0.0;
  std::vector<int> met;  // the objects its rays meet first (in-beam objects seen through)
  int object = -1;       // the surface most of the edge's patch lands on; -1: none
};

struct Account {
  std::vector<ObjectFigures> objects;  // by scene object
  double nothing = 0.0;                // the share that meets no object
  double bandCm = 0.0;                 // the distance the surfaces lie at
  std::array<EdgeFigures, 4> edges;    // by Edge, in the picture's own terms
  // The angle over a patch at the picture's centre, and the surface it lands on there.
  double centreDeg = std::numeric_limits<double>::quiet_NaN();
  int centreObject = -1;
  int columns = 0, rows = 0;
  // Each edge's name as the room sees it (RoomNames), by Edge.
  std::array<int, 4> roomEdges{kLeft, kRight, kTop, kBottom};
};

// The room's name of each edge of a picture, by Edge: its top is the edge whose outward
// side points up the most, where that is more than 30 degrees above level (+y up; the sine
// over this), the others following round the picture. A machine hung upside down (its up
// more than 30 degrees below level) has its bottom edge at the top, one on its side a side
// edge; a picture cast steeply up or down, where no edge points up that much, keeps its own.
constexpr double kRoomTopY = 0.5;
inline std::array<int, 4> RoomNames(const Picture& p) {
  const V3 out[4] = {-p.right, p.right, p.up, -p.up};
  int top = kTop;
  for (int e = 0; e < 4; ++e)
    if (out[e].y > kRoomTopY && out[e].y > out[top].y + 1e-9) top = e;
  // Round the picture, as someone facing it sees it.
  static const int round[4] = {kTop, kRight, kBottom, kLeft};
  int steps = 0;
  while (round[steps] != top) ++steps;
  std::array<int, 4> names{};
  for (int k = 0; k < 4; ++k) names[size_t(round[(k + steps) % 4])] = round[k];
  return names;
}

// The surfaces lie within this share of their distance: the survey's band, and where a
// picture is said to land at its throw.
constexpr double kThrowBand = 0.05;

// An object standing before the surfaces is their relief, and part of them, where all
// of it the picture meets lies within the band and it meets them with no gap (a balcony
// on a facade, a low plinth on a floor); one that leaves the band (a prop a metre tall on
// a floor) stands in the beam, whatever it stands on.
inline bool IsRelief(double nearCm, double farCm, double bandCm) {
  return nearCm >= bandCm * (1.0 - kThrowBand) && farCm <= bandCm * (1.0 + kThrowBand);
}

struct CastOptions {
  int columns = 160;          // rays across; rows follow the picture's aspect
  double band = kThrowBand;   // the surfaces lie within this share of their distance
  double patch = 0.15;        // an edge's patch: this part of the width on a side (4 % of the picture)
  int patchRays = 16;         // per side of the patch
  int lineRays = 64;          // per run-off line, centre to edge
  int lines = 48;             // run-off lines along each edge
};

namespace detail {

// Over a ray's path from the centre (f = 0) to the edge (f = 1), the last point that lands
// on a surface, to a hair: -1 where none does.
template <class Lands>
double LastLanding(int samples, const Lands& lands) {
  int last = -1;
  for (int k = samples; k >= 0; --k)
    if (lands(double(k) / samples)) {
      last = k;
      break;
    }
  if (last < 0) return -1.0;
  if (last == samples) return 1.0;
  double in = double(last) / samples, out = double(last + 1) / samples;
  for (int i = 0; i < 30; ++i) {
    const double mid = 0.5 * (in + out);
    (lands(mid) ? in : out) = mid;
  }
  return in;
}

// Met more than 75 degrees from square (the cosine), a surface's plane says nothing of how
// far the picture runs past it (a column's silhouette).
constexpr double kEdgeOnCos = 0.26;
// A ray of a patch that meets a surface more than 75 degrees from square (the cosine)
// stands for no more of it than one met at 75 degrees: a recess's reveal, met edge-on,
// stays a sliver of the patch.
constexpr double kPatchLeastCos = 0.26;
// A patch's points lying farther than this many times the median point's distance off the
// plane through them (and farther than this many cm) lie off it: a recess's floor.
constexpr double kPatchOffMedians = 2.0;
constexpr double kPatchOffCm = 5.0;
// The plane through a patch's points, thin along it, is its surface's where it turns from
// the mean of the normals there by more than this (degrees).
constexpr double kPatchTrustDeg = 15.0;
// A patch's normals face too many ways to average where their mean's length is under this
// share of theirs.
constexpr double kPatchCoherent = 0.9;
// A patch's points lie thin along their plane where their spread across it (root mean
// square) is under this share of their least spread along it.
constexpr double kPatchThin = 0.15;

// The mean normal of the surfaces over a square of the picture, the surface most of it
// lands on, and the least and most angle (degrees) of the mean normals over its nine
// thirds: how much the surface turns within the square.
struct Patch {
  bool landed = false;
  V3 normal;
  int object = -1;
  double lo = std::numeric_limits<double>::quiet_NaN(), hi = std::numeric_limits<double>::quiet_NaN();
};
// A square of the picture about (s, t), half a side (hs, ht) in the picture's terms.
struct Square {
  double s, t, hs, ht;
};

// One picture cast in phases, each reading what those before it found: the cells' first
// hits; each object's distances widened to the outline and the seams; the band and each
// object's role; the edges' and the centre's figures.
class Caster {
public:
  Caster(const Scene& scene, const Picture& pic, const CastOptions& o) : scene_(scene), pic_(pic), o_(o) {
    a_.columns = o.columns;
    a_.rows = std::max(1, int(std::lround(o.columns * pic.heightCm / pic.widthCm)));
    a_.objects.assign(size_t(scene.Objects()), {});
    a_.roomEdges = RoomNames(pic);
    total_ = a_.columns * a_.rows;
    TraceCells();
    CountSlivers();
    WidenToOutline();
    WidenAtSeams();
    a_.nothing = (none_ + sliver_.back()) / total_;
    for (size_t k = 0; k < a_.objects.size(); ++k) a_.objects[k].share = (a_.objects[k].rays + sliver_[k]) / total_;
    ChooseBand();
    FindRelief();
    JoinAcrossSeams();
    StandInTheBeam();
    seeThrough_.assign(a_.objects.size(), false);
    for (size_t k = 0; k < a_.objects.size(); ++k) seeThrough_[k] = a_.objects[k].role == Role::InBeam;
    for (int e = 0; e < 4; ++e) Edge(e);
    // The same at the picture's centre.
    const Patch centre = MeanNormal(SideOf({0.0, 0.0}, o_.patch));
    a_.centreObject = centre.object;
    if (centre.landed) a_.centreDeg = AngleOf(centre.normal);
  }
  const Account& Figures() const { return a_; }

private:
  double CellS(int i) const { return -1.0 + (2.0 * i + 1.0) / a_.columns; }
  double CellT(int j) const { return -1.0 + (2.0 * j + 1.0) / a_.rows; }
  // A cell's size at that axial distance (cm).
  double CellCm(double d) const { return pic_.widthCm * d / pic_.throwCm / a_.columns; }
  std::optional<Hit> First(double s, double t) const { return scene_.First(pic_.lens, pic_.Direction(s, t)); }
  int ObjectAt(double s, double t) const {
    const std::optional<Hit> h = First(s, t);
    return h ? h->object : -1;
  }
  // An object's distances widened to take a hit; an object no cell meets keeps none.
  void WidenBy(const Hit& h) {
    ObjectFigures& f = a_.objects[size_t(h.object)];
    if (!f.rays) return;
    const double d = pic_.Axial(h.point);
    f.nearCm = std::min(f.nearCm, d), f.farCm = std::max(f.farCm, d);
  }

  // Each cell's first hit, grouped by object.
  void TraceCells() {
    cellObject_.assign(size_t(total_), -1);
    cellPoint_.assign(static_cast<size_t>(total_), V3{});
    for (int j = 0; j < a_.rows; ++j)
      for (int i = 0; i < a_.columns; ++i) {
        const std::optional<Hit> h = First(CellS(i), CellT(j));
        if (!h) {
          ++none_;
          continue;
        }
        cellObject_[size_t(j * a_.columns + i)] = h->object;
        cellPoint_[size_t(j * a_.columns + i)] = h->point;
        ObjectFigures& f = a_.objects[size_t(h->object)];
        const double d = pic_.Axial(h->point);
        f.nearCm = f.rays ? std::min(f.nearCm, d) : d;
        f.farCm = f.rays ? std::max(f.farCm, d) : d;
        ++f.rays;
      }
  }

  // A strip along the outline thinner than half a cell (a floor under a screen's foot)
  // lies between the outline and the border cells' centres, where no cell meets it: where
  // the middle of a border cell's outer side meets an object no cell meets, the part of
  // the cell from there to where the object gives way, to a hair, is that object's and
  // not the cell's. sliver_ holds what each object (the last: nothing) gains or loses.
  void CountSlivers() {
    sliver_.assign(a_.objects.size() + 1, 0.0);
    std::vector<double> part(a_.objects.size(), 0.0);
    std::vector<bool> missed(a_.objects.size());
    for (size_t k = 0; k < a_.objects.size(); ++k) missed[k] = a_.objects[k].rays == 0;
    const auto side = [&](int i, int j, double s, double t) {
      const std::optional<Hit> h = First(s, t);
      if (!h || !missed[size_t(h->object)]) return;
      const double cs = CellS(i), ct = CellT(j);
      double in = 0.0, out = 1.0;  // from the side's middle towards the cell's centre
      for (int k = 0; k < 24; ++k) {
        const double mid = 0.5 * (in + out);
        (ObjectAt(s + (cs - s) * mid, t + (ct - t) * mid) == h->object ? in : out) = mid;
      }
      const std::optional<Hit> last = First(s + (cs - s) * in, t + (ct - t) * in);
      // Half the cell lies between its outer side and its centre.
      part[size_t(h->object)] += 0.5 * in;
      const int cell = cellObject_[size_t(j * a_.columns + i)];
      sliver_[cell < 0 ? a_.objects.size() : size_t(cell)] -= 0.5 * in;
      ObjectFigures& f = a_.objects[size_t(h->object)];
      // One ray stands for it in the roles below; its share is the strip's.
      if (!f.rays) sliver_[size_t(h->object)] -= 1.0;
      for (const Hit& at : {*h, last.value_or(*h)}) {
        const double d = pic_.Axial(at.point);
        f.nearCm = f.rays ? std::min(f.nearCm, d) : d;
        f.farCm = f.rays ? std::max(f.farCm, d) : d;
        f.rays = std::max(f.rays, 1);
      }
    };
    for (int i = 0; i < a_.columns; ++i) side(i, 0, CellS(i), -1.0), side(i, a_.rows - 1, CellS(i), 1.0);
    for (int j = 0; j < a_.rows; ++j) side(0, j, -1.0, CellT(j)), side(a_.columns - 1, j, 1.0, CellT(j));
    for (size_t k = 0; k < part.size(); ++k) sliver_[k] += part[k];
  }

  // The outline's own rays widen each object's distances to the picture's very edge, and
  // so do the picture's corners.
  void WidenToOutline() {
    const int outline = 4 * o_.columns;
    const auto outlinePoint = [&](int k) {
      const double f = -1.0 + 2.0 * (k % o_.columns + 0.5) / o_.columns;
      switch (k / o_.columns) {
        case 0: return std::pair<double, double>(-1.0, f);
        case 1: return std::pair<double, double>(1.0, f);
        case 2: return std::pair<double, double>(f, 1.0);
        default: return std::pair<double, double>(f, -1.0);
      }
    };
    for (int k = 0; k < outline; ++k) {
      const auto [s, t] = outlinePoint(k);
      if (const std::optional<Hit> h = First(s, t)) WidenBy(*h);
    }
    for (double s : {-1.0, 1.0})
      for (double t : {-1.0, 1.0})
        if (const std::optional<Hit> h = First(s, t)) WidenBy(*h);
  }

  // The seams where one object meets another between two cells (a room's corner): found
  // to a hair, each side's hit counted with its object, for a wall met at a slant changes
  // its distance fast across a cell. Where one object gives way to another far behind it,
  // the cells' own hits stand: a flat's side met through the gap beside it is no distance
  // the picture lands at. Where it gives way to nothing, its last hit stands.
  void WidenAtSeams() {
    for (int j = 0; j < a_.rows; ++j)
      for (int i = 0; i < a_.columns; ++i) {
        const int here = cellObject_[size_t(j * a_.columns + i)];
        for (const auto& [di, dj] : {std::pair<int, int>(1, 0), std::pair<int, int>(0, 1)}) {
          if (i + di >= a_.columns || j + dj >= a_.rows) continue;
          if (cellObject_[size_t((j + dj) * a_.columns + i + di)] == here) continue;
          double in = 0.0, out = 1.0;  // from this cell's centre towards the next one's
          const double s0 = CellS(i), t0 = CellT(j), s1 = CellS(i + di), t1 = CellT(j + dj);
          for (int k = 0; k < 24; ++k) {
            const double mid = 0.5 * (in + out);
            (ObjectAt(s0 + (s1 - s0) * mid, t0 + (t1 - t0) * mid) == here ? in : out) = mid;
          }
          const std::optional<Hit> a0 = First(s0 + (s1 - s0) * in, t0 + (t1 - t0) * in);
          const std::optional<Hit> a1 = First(s0 + (s1 - s0) * out, t0 + (t1 - t0) * out);
          // A wall's far end met at a slant lies many cells' distances past its last cell.
          if (!a0 || !a1) {
            if (a0 || a1) WidenBy(a0 ? *a0 : *a1);
            continue;
          }
          if (Length(a0->point - a1->point) > 2.0 * CellCm(pic_.Axial(a0->point)) + 1.0) continue;
          WidenBy(*a0);
          WidenBy(*a1);
        }
      }
  }

  // The band: the throw where any object is met within it, else the distance of the
  // object met nearest to it. The objects within it are the surfaces; those short of it
  // stand in the beam, the others lie beyond.
  void ChooseBand() {
    const auto within = [&](const ObjectFigures& f, double at) {
      return f.rays > 0 && f.nearCm <= at * (1.0 + o_.band) && f.farCm >= at * (1.0 - o_.band);
    };
    a_.bandCm = pic_.throwCm;
    if (std::none_of(a_.objects.begin(), a_.objects.end(), [&](const ObjectFigures& f) { return within(f, pic_.throwCm); })) {
      double gap = std::numeric_limits<double>::infinity();
      for (const ObjectFigures& f : a_.objects) {
        if (!f.rays) continue;
        const double g = f.farCm < pic_.throwCm ? pic_.throwCm / f.farCm : f.nearCm / pic_.throwCm;
        if (g < gap) gap = g, a_.bandCm = f.farCm < pic_.throwCm ? f.farCm : f.nearCm;
      }
    }
    for (ObjectFigures& f : a_.objects) {
      if (!f.rays) continue;
      f.role = within(f, a_.bandCm) ? Role::Surface : f.farCm < a_.bandCm ? Role::InBeam : Role::Beyond;
    }
  }

  // Which objects stand before the surfaces (most of their rays go on to a surface that
  // takes more of the picture) and of those, which are relief (IsRelief). One standing
  // before them that is not relief stands in the beam, though it reach the band.
  void FindRelief() {
    standsBefore_.assign(a_.objects.size(), false);
    relief_.assign(a_.objects.size(), false);
    for (size_t k = 0; k < a_.objects.size(); ++k) {
      const ObjectFigures& f = a_.objects[k];
      if (!f.rays || f.role == Role::Beyond) continue;
      std::map<int, int> behind;
      const int sampled = MostlyBehind(int(k), behind);
      int onSurface = 0;
      for (const auto& [o, n] : behind)
        if (a_.objects[size_t(o)].role == Role::Surface && a_.objects[size_t(o)].share > f.share) {
          // Two objects that cross (a sheet through a wall) each stand before the other.
          std::map<int, int> back;
          const int theirs = MostlyBehind(o, back);
          if (2 * back[int(k)] <= theirs) onSurface += n;
        }
      standsBefore_[k] = 2 * onSurface > sampled;
      relief_[k] = standsBefore_[k] && IsRelief(f.nearCm, f.farCm, a_.bandCm);
      if (standsBefore_[k] && f.role == Role::Surface) a_.objects[k].role = Role::InBeam;
    }
  }

  // Of up to 400 of an object's cells, how many go on past it to each other object (met
  // more than a cm behind); how many were sampled.
  int MostlyBehind(int k, std::map<int, int>& behind) const {
    std::vector<bool> skip(a_.objects.size(), false);
    skip[size_t(k)] = true;
    const int step = std::max(1, a_.objects[size_t(k)].rays / 400);
    int seen = 0, sampled = 0;
    for (int c = 0; c < total_; ++c) {
      if (cellObject_[size_t(c)] != k || seen++ % step) continue;
      ++sampled;
      const std::optional<Hit> h = scene_.First(pic_.lens, pic_.Direction(CellS(c % a_.columns), CellT(c / a_.columns)), skip);
      if (h && pic_.Axial(h->point) > pic_.Axial(cellPoint_[size_t(c)]) + 1.0) ++behind[h->object];
    }
    return sampled;
  }

  // An object that meets a surface across the picture, with no gap between them (the
  // other wall of a room's corner), is part of it, however far from the throw; one that
  // stands before the surfaces only where it is their relief.
  void JoinAcrossSeams() {
    for (bool grew = true; grew;) {
      grew = false;
      for (int j = 0; j < a_.rows; ++j)
        for (int i = 0; i < a_.columns; ++i) {
          const int c = j * a_.columns + i, here = cellObject_[size_t(c)];
          if (here < 0) continue;
          for (const auto& [di, dj] : {std::pair<int, int>(1, 0), std::pair<int, int>(0, 1)}) {
            if (i + di >= a_.columns || j + dj >= a_.rows) continue;
            const int n = (j + dj) * a_.columns + i + di, there = cellObject_[size_t(n)];
            if (there < 0 || there == here) continue;
            ObjectFigures &p = a_.objects[size_t(here)], &q = a_.objects[size_t(there)];
            if ((p.role == Role::Surface) == (q.role == Role::Surface)) continue;
            const int joining = p.role == Role::Surface ? there : here;
            if (standsBefore_[size_t(joining)] && !relief_[size_t(joining)]) continue;
            const double gap = Length(cellPoint_[size_t(c)] - cellPoint_[size_t(n)]);
            const double d = std::max(pic_.Axial(cellPoint_[size_t(c)]), pic_.Axial(cellPoint_[size_t(n)]));
            // Neighbouring cells on a surface met at up to 80 degrees lie this far apart.
            if (gap > 6.0 * CellCm(d) + 1.0) continue;
            (p.role == Role::Surface ? q : p).role = Role::Surface;
            grew = true;
          }
        }
    }
  }

  // An object before the surfaces stands in the beam where something lies behind it on
  // most of its rays; with nothing behind (a wall that runs towards the lens from a
  // corner) it is where that part of the picture lands.
  void StandInTheBeam() {
    std::vector<bool> before(a_.objects.size(), false);
    for (size_t k = 0; k < a_.objects.size(); ++k) before[k] = a_.objects[k].role == Role::InBeam;
    for (size_t k = 0; k < a_.objects.size(); ++k) {
      if (!before[k]) continue;
      const int step = std::max(1, a_.objects[k].rays / 400);
      int seen = 0, behindIt = 0;
      for (int c = 0; c < total_; ++c) {
        if (cellObject_[size_t(c)] != int(k) || seen++ % step) continue;
        const int i = c % a_.columns, j = c / a_.columns;
        if (scene_.First(pic_.lens, pic_.Direction(CellS(i), CellT(j)), before)) ++behindIt;
      }
      if (2 * behindIt * step < a_.objects[k].rays) a_.objects[k].role = Role::Surface;
    }
  }

  // What lies behind the objects standing in the beam decides the edges.
  std::optional<Hit> Behind(double s, double t) const {
    return scene_.First(pic_.lens, pic_.Direction(s, t), seeThrough_);
  }
  // An object no cell meets (a sliver at the outline, a floor past the picture's edge
  // that a patch reaches) is no surface.
  bool OnSurface(const std::optional<Hit>& h) const { return h && a_.objects[size_t(h->object)].role == Role::Surface; }
  double AngleOf(V3 n) const { return Degrees(std::acos(std::clamp(std::abs(Dot(Unit(n), pic_.axis)), 0.0, 1.0))); }
  // The square about a point of the picture, `part` of its width on a side.
  Square SideOf(std::pair<double, double> centre, double part) const {
    return Square{centre.first, centre.second, part * 0.5 * pic_.widthCm / (0.5 * pic_.widthCm),
                  part * 0.5 * pic_.widthCm / (0.5 * pic_.heightCm)};
  }

  // The part of a surface one ray of the patch stands for, against one met square: more
  // the more the surface turns from the ray, up to kPatchLeastCos. Rays meet a rough
  // scan's facets facing them more often than those turned away; counted by their parts
  // its normals average to the surface's, not leaning towards the lens.
  static double AreaPerRay(V3 normal, V3 ray) { return 1.0 / std::max(std::abs(Dot(normal, ray)), kPatchLeastCos); }

  // The plane through points, as the tilt of a height above the plane square to `n`:
  // the normal of the plane fitted least squares, the points lying more than
  // kPatchOffMedians times the median farther off it (and more than kPatchOffCm) left out
  // and the plane fitted again; `n` where too few points span it.
  static V3 FittedNormal(const std::vector<V3>& points, V3 n) {
    const V3 e1 = Unit(Cross(n, std::abs(n.x) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0})), e2 = Cross(n, e1);
    std::vector<bool> in(points.size(), true);
    V3 out = n;
    V3 o;
    for (const V3& pt : points) o = o + pt;
    o = o * (1.0 / std::max<double>(1.0, double(points.size())));
    for (int pass = 0; pass < 4; ++pass) {
      // Sums for h = a x + b y + c over the points kept.
      double sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, sh = 0, sxh = 0, syh = 0, count = 0;
      for (size_t k = 0; k < points.size(); ++k) {
        if (!in[k]) continue;
        const V3 d = points[k] - o;
        const double x = Dot(d, e1), y = Dot(d, e2), h = Dot(d, n);
        sxx += x * x, sxy += x * y, syy += y * y, sx += x, sy += y, sh += h, sxh += x * h, syh += y * h, ++count;
      }
      if (count < 8) return out;
      // Centred on the points' mean, the slopes come from a 2 x 2 system.
      const double cxx = sxx - sx * sx / count, cxy = sxy - sx * sy / count, cyy = syy - sy * sy / count;
      const double cxh = sxh - sx * sh / count, cyh = syh - sy * sh / count;
      const double det = cxx * cyy - cxy * cxy;
      if (!(det > 1e-9 * (cxx + cyy) * (cxx + cyy))) return out;
      const double a = (cxh * cyy - cyh * cxy) / det, b = (cyh * cxx - cxh * cxy) / det;
      const double c = (sh - a * sx - b * sy) / count;
      out = Unit(n - e1 * a - e2 * b);
      std::vector<double> off;
      std::vector<double> offAll(points.size(), 0.0);
      for (size_t k = 0; k < points.size(); ++k) {
        const V3 d = points[k] - o;
        offAll[k] = std::abs(Dot(d, n) - a * Dot(d, e1) - b * Dot(d, e2) - c) / std::sqrt(1.0 + a * a + b * b);
        if (in[k]) off.push_back(offAll[k]);
      }
      std::nth_element(off.begin(), off.begin() + std::ptrdiff_t(off.size() / 2), off.end());
      const double limit = std::max(kPatchOffCm, kPatchOffMedians * off[off.size() / 2]);
      bool dropped = false;
      for (size_t k = 0; k < points.size(); ++k)
        if (in[k] && offAll[k] > limit) in[k] = false, dropped = true;
      if (!dropped) break;
    }
    return out;
  }

  // Whether points lie thin along the plane of normal n through their mean: their spread
  // across it under kPatchThin of their least spread along it.
  static bool Thin(const std::vector<V3>& points, V3 n) {
    if (points.size() < 3) return false;
    V3 o;
    for (const V3& p : points) o = o + p;
    o = o * (1.0 / double(points.size()));
    const V3 e1 = Unit(Cross(n, std::abs(n.x) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0})), e2 = Cross(n, e1);
    double across = 0.0, xx = 0.0, xy = 0.0, yy = 0.0;
    for (const V3& p : points) {
      const V3 d = p - o;
      const double h = Dot(d, n), x = Dot(d, e1), y = Dot(d, e2);
      across += h * h, xx += x * x, xy += x * y, yy += y * y;
    }
    const double least = 0.5 * (xx + yy) - std::sqrt(0.25 * (xx - yy) * (xx - yy) + xy * xy);
    return across < kPatchThin * kPatchThin * least;
  }

  // The normal of the surfaces over a square: the mean of the normals, each ray's alike,
  // so that a recess's sides, met edge-on, average out; but where they face too many ways
  // to say anything (a rough scan's, each by the part of the surface its ray stands for),
  // or where the points lie thin along a plane that strays from that mean by more than
  // kPatchTrustDeg (a finely rough wall, whose facets all lean one way), the plane through
  // where the rays land, what lies well off it (a recess's floor) left out.
  Patch MeanNormal(const Square& q) const {
    Patch p;
    V3 sum, byPart, part[3][3];
    double weights = 0.0;
    std::vector<V3> points;
    std::map<int, int> onObject;
    for (int u = 0; u < o_.patchRays; ++u)
      for (int v = 0; v < o_.patchRays; ++v) {
        const double s = q.s - q.hs + 2.0 * q.hs * (u + 0.5) / o_.patchRays;
        const double t = q.t - q.ht + 2.0 * q.ht * (v + 0.5) / o_.patchRays;
        const std::optional<Hit> h = Behind(s, t);
        if (!OnSurface(h)) continue;
        sum = sum + h->normal;
        const V3 n = h->normal * AreaPerRay(h->normal, pic_.Direction(s, t));
        byPart = byPart + n;
        weights += Length(n);
        points.push_back(h->point);
        V3& third = part[3 * u / o_.patchRays][3 * v / o_.patchRays];
        third = third + h->normal;
        ++onObject[h->object];
      }
    for (const auto& row : part)
      for (const V3& third : row) {
        if (!(Length(third) > 0.0)) continue;
        const double deg = AngleOf(third);
        p.lo = std::isnan(p.lo) ? deg : std::min(p.lo, deg);
        p.hi = std::isnan(p.hi) ? deg : std::max(p.hi, deg);
      }
    for (const auto& [object, count] : onObject)
      if (p.object < 0 || count > onObject[p.object]) p.object = object;
    p.landed = Length(sum) > 0.0;
    p.normal = Unit(sum);
    if (p.landed) {
      const V3 fitted = FittedNormal(points, p.normal);
      const bool strays = Degrees(std::acos(std::clamp(Dot(fitted, p.normal), -1.0, 1.0))) > kPatchTrustDeg;
      if (Length(byPart) < kPatchCoherent * weights || (strays && Thin(points, fitted))) p.normal = fitted;
    }
    return p;
  }

  // An edge's figures: what its outline's rays meet, how far the picture runs past the
  // surfaces there, and the angle at its middle.
  void Edge(int e) {
    EdgeFigures& ef = a_.edges[size_t(e)];
    const bool wide = e == kLeft || e == kRight;  // the edge runs up the picture
    const double sign = e == kLeft || e == kBottom ? -1.0 : 1.0;
    // The point of the edge at `along` (-1 to 1), f of the way out from the centre line.
    const auto at = [&](double along, double f) {
      return wide ? std::pair<double, double>(sign * f, along) : std::pair<double, double>(along, sign * f);
    };
    // The outline's rays along the edge.
    int nothing = 0, beyond = 0;
    const int n = o_.columns;
    for (int k = 0; k < n; ++k) {
      const auto [s, t] = at(-1.0 + (2.0 * k + 1.0) / n, 1.0);
      const std::optional<Hit> h = Behind(s, t);
      if (!h) {
        ++nothing;
        continue;
      }
      if (std::find(ef.met.begin(), ef.met.end(), h->object) == ef.met.end()) ef.met.push_back(h->object);
      if (!OnSurface(h)) ++beyond;
    }
    ef.nothing = double(nothing) / n;
    ef.beyond = double(beyond) / n;
    RunOff(ef, wide, at);
    // The angle: the mean normal over a square patch about the edge's middle, `patch` of
    // the picture's width on a side.
    Patch at0 = MeanNormal(SideOf(at(0.0, 1.0), o_.patch));
    // Where the picture leaves the surfaces before the edge's middle (a cube narrower than
    // the picture), the edge is met as the surface is where the picture leaves it: the
    // patch about the last point of the line out to the middle that lands on one.
    if (!at0.landed) {
      const double last = detail::LastLanding(o_.lineRays, [&](double f) {
        const auto [s, t] = at(0.0, f);
        return OnSurface(Behind(s, t));
      });
      if (last >= 0.0) at0 = MeanNormal(SideOf(at(0.0, last), o_.patch));
    }
    ef.object = at0.object;
    if (at0.landed) ef.deg = AngleOf(at0.normal), ef.degLo = at0.lo, ef.degHi = at0.hi;
  }

  // The run-off: along each line from the centre out to the edge, from where it last
  // lands on a surface to where the edge's ray meets that surface's plane there; where
  // it never does, across the picture from there to the edge. Only where the light
  // leaves through this edge: where the surface's outline runs more across the lines
  // than along them (a screen's top under a corner of the picture), it leaves through
  // the edge beside.
  template <class At>
  void RunOff(EdgeFigures& ef, bool wide, const At& at) const {
    std::vector<double> exits(size_t(o_.lines));
    const auto alongOf = [&](int l) { return -1.0 + (2.0 * l + 1.0) / o_.lines; };
    for (int l = 0; l < o_.lines; ++l)
      exits[size_t(l)] = LastLanding(o_.lineRays, [&](double f) {
        const auto [s, t] = at(alongOf(l), f);
        return OnSurface(Behind(s, t));
      });
    // Lengths in the picture's plane at the throw: out along the lines, and between lines.
    const double outCm = 0.5 * (wide ? pic_.widthCm : pic_.heightCm);
    const double betweenCm = (wide ? pic_.heightCm : pic_.widthCm) / o_.lines;
    double inPlane = 0.0, across = 0.0, acrossAll = 0.0;
    for (int l = 0; l < o_.lines; ++l) {
      const double along = alongOf(l), last = exits[size_t(l)];
      if (last < 0.0 || last >= 1.0 - 1e-6) continue;
      double turn = 0.0;
      int neighbours = 0;
      for (int k : {l - 1, l + 1})
        if (k >= 0 && k < o_.lines && exits[size_t(k)] >= 0.0)
          turn += std::abs(std::min(exits[size_t(k)], 1.0) - last) * outCm, ++neighbours;
      if (neighbours > 0 && turn / neighbours > betweenCm) continue;
      const double acrossHere = (1.0 - last) * outCm;
      acrossAll = std::max(acrossAll, acrossHere);
      const auto [ls, lt] = at(along, last);
      const std::optional<Hit> h = Behind(ls, lt);
      if (!h) continue;
      // The surface's plane there, over a small patch about it: the side of a flat met
      // through the gap beside it is no plane the picture lies in.
      const Patch there = MeanNormal(SideOf({ls, lt}, 0.5 * o_.patch));
      const V3 normal = there.landed ? there.normal : h->normal;
      const auto [es, et] = at(along, 1.0);
      const V3 d = pic_.Direction(es, et);
      const double facing = Dot(normal, d);
      // Met edge-on there, the plane says nothing: measured across the picture instead.
      const double t = facing < -kEdgeOnCos ? Dot(normal, h->point - pic_.lens) / facing : -1.0;
      if (t > 0.0)
        inPlane = std::max(inPlane, Length(pic_.lens + d * t - h->point));
      else
        across = std::max(across, acrossHere);
    }
    ef.inPlane = inPlane > 0.0 || !(across > 0.0);
    ef.runOffCm = ef.inPlane ? inPlane : across;
    if (ef.runOffCm < 1.0) ef.runOffCm = 0.0, ef.inPlane = true;  // a face's edge met exactly
    ef.acrossCm = acrossAll < 1.0 ? 0.0 : acrossAll;
  }

  const Scene& scene_;
  const Picture& pic_;
  const CastOptions& o_;
  Account a_;
  int total_ = 0, none_ = 0;
  std::vector<double> sliver_;
  std::vector<int> cellObject_;  // by cell, row by row from the bottom: the object met first; -1: none
  std::vector<V3> cellPoint_;    // and where
  std::vector<bool> seeThrough_;  // by object: it stands in the beam
  std::vector<bool> standsBefore_, relief_;  // by object: FindRelief
};

}  // namespace detail

// The picture's account: each ray's first hit over a grid of cells of equal size, grouped
// by object; which objects are the surfaces (those met at the throw, or else at the band
// nearest it), which stand in the beam before them and which lie beyond; and at each edge
// the angle at its middle and how far the picture runs past the surfaces.
inline Account Cast(const Scene& scene, const Picture& pic, const CastOptions& o = {}) {
  return detail::Caster(scene, pic, o).Figures();
}

// The edge as the room sees it.
inline int RoomEdge(const Account& a, int e) { return a.roomEdges[size_t(e)]; }

}  // namespace bwref
