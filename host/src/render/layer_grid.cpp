/*
 * Lists, for each cell of a box grid, the mesh layers that may hold a point there, so that shading
 * tries a few layers instead of all. Build pads the points' box, chooses the cell counts and walks
 * the layers twice. Visit finds one camera's cells, dropping whole ranges the camera cannot see.
 * At numbers cells as Visit does, x fastest and z slowest, so the two must change together.
 */
#include "layer_grid.h"

#include <algorithm>
#include <cmath>

namespace hostrender {

// The range is half-open and must not be empty. Its longest axis is halved until that is one cell
// long, and then so are the others: 4 x 2 x 1 cells split at x = 2 into two ranges of 2 x 2 x 1.
template <typename Add>
void LayerGrid::Visit(const Pinhole& camera, std::array<Int32, 3> a, std::array<Int32, 3> b, const Add& add) const {
  Vector corners[8];
  for (int c = 0; c < 8; ++c)
    corners[c] = _lo + Vector(Float(c & 1 ? b[0] : a[0]) * _cell.x, Float(c & 2 ? b[1] : a[1]) * _cell.y,
                              Float(c & 4 ? b[2] : a[2]) * _cell.z);
  if (!camera.MaySee(corners, 8)) return;
  const int axis = b[0] - a[0] >= b[1] - a[1] && b[0] - a[0] >= b[2] - a[2] ? 0 : b[1] - a[1] >= b[2] - a[2] ? 1 : 2;
  if (b[axis] - a[axis] <= 1) {
    add((size_t(a[2]) * size_t(_n[1]) + size_t(a[1])) * size_t(_n[0]) + size_t(a[0]));
    return;
  }
  const Int32 mid = (a[axis] + b[axis]) / 2;
  std::array<Int32, 3> lowEnd = b, highStart = a;
  lowEnd[axis] = mid;
  highStart[axis] = mid;
  Visit(camera, a, lowEnd, add);
  Visit(camera, highStart, b, add);
}

void LayerGrid::Build(const std::vector<const Pinhole*>& cameras, const std::vector<Vector>& points) {
  const size_t mapped = size_t(std::count_if(cameras.begin(), cameras.end(), [](const Pinhole* c) { return c != nullptr; }));
  if (mapped < kFromCameraLayers || points.empty()) return;
  Vector lo = points[0], hi = points[0];
  for (const Vector& p : points) {
    lo = Vector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  // A margin holds the hit points of the mesh's own faces, which lie on it to a rounding.
  const Vector size = hi - lo;
  // The 1 + keeps the pad at 1e-6 or more, so a flat mesh still has a span to divide by.
  const Float pad = kRoundingPad * (1 + std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x),
                                                   std::fabs(hi.y), std::fabs(hi.z)})) +
                    kSizePad * std::max({size.x, size.y, size.z});
  if (!std::isfinite(pad)) return;
  _lo = lo - Vector(pad, pad, pad);
  _hi = hi + Vector(pad, pad, pad);
  const Vector span = _hi - _lo;
  // Cells about square over the mesh's widest sides, some for each layer.
  const Float want = Float(std::min<size_t>(size_t(kMostCells), mapped * size_t(kCellsPerLayer)));
  const Float axes[3] = {span.x, span.y, span.z};
  const Float widest = std::max({span.x, span.y, span.z});
  Float area = 1;
  int wide = 0;
  // A 10 x 4 x 0.1 span has two wide sides, as 0.1 is under 0.05 * 10. With 8 mapped layers want
  // is 128, side is sqrt(40 / 128) = 0.56, and the counts are 18, 8 and 1.
  for (Float a : axes)
    if (a > widest * kFlatSide) area *= a, ++wide;
  const Float side = wide > 0 ? std::pow(area / want, 1.0 / wide) : widest;
  Int64 cells = 1;
  for (int k = 0; k < 3; ++k) {
    _n[k] = Int32(std::clamp(std::ceil(axes[k] / side), 1.0, Float(kMostCells)));
    cells *= _n[k];
  }
  // Rounding each count up can pass the limit even though want does not.
  if (cells > kMostCells) return;
  _cell = Vector(span.x / _n[0], span.y / _n[1], span.z / _n[2]);
  // Each layer's cells, top layer first: counted on a first walk, put on a second.
  const auto eachCell = [&](const auto& visit) {
    for (size_t k = cameras.size(); k-- > 0;) {
      if (!cameras[k]) {
        for (size_t cell = 0; cell < size_t(cells); ++cell) visit(cell, k);
        continue;
      }
      Visit(*cameras[k], {0, 0, 0}, {_n[0], _n[1], _n[2]}, [&](size_t cell) { visit(cell, k); });
    }
  };
  _cells.StartCounting(size_t(cells));
  eachCell([&](size_t cell, size_t) { _cells.Count(cell); });
  auto fill = _cells.StartFilling();
  // This walk must reach the same cells as the first, which sized the lists.
  eachCell([&](size_t cell, size_t k) { fill.Put(cell, UInt32(k)); });
}

}  // namespace hostrender
