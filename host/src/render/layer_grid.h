// The layers of a mesh that may hold a point, for a renderer whose meshes take many
// camera-mapped layers.
#pragma once

#include "pinhole.h"
#include "packedlists/PackedLists.h"

#include <array>
#include <span>
#include <vector>

namespace hostrender {

// The layers that may hold a point of a mesh, found from a grid over its box: each cell
// lists, top layer first, every layer but the camera-mapped ones whose camera sees none of
// the cell. A wall that takes every projector's card so tries the few cards over a point,
// not all of them.
class LayerGrid {
public:
  // Worth its making from this many camera-mapped layers on.
  static constexpr size_t kFromCameraLayers = 4;
  static constexpr Int32 kCellsPerLayer = 16, kMostCells = 65536;
  // The box's margin: this much per unit of its largest coordinate, for the rounding of
  // hit points, and this share of its largest side.
  static constexpr Float kRoundingPad = 1e-6, kSizePad = 1e-4;
  // A side of the box narrower than this share of its widest is flat: cells do not split it.
  static constexpr Float kFlatSide = 0.05;

  // cameras[k] is layer k's camera, null for a layer that is not camera-mapped; layers
  // bottom first.
  void Build(const std::vector<const Pinhole*>& cameras, const std::vector<Vector>& points);

  bool Built() const { return !_cells.empty(); }

  // The layers, top first, that may hold p; false where p lies off the grid.
  bool At(const Vector& p, const UInt32*& begin, const UInt32*& end) const {
    if (!(p.x >= _lo.x && p.y >= _lo.y && p.z >= _lo.z && p.x <= _hi.x && p.y <= _hi.y && p.z <= _hi.z)) return false;
    const Float at[3] = {(p.x - _lo.x) / _cell.x, (p.y - _lo.y) / _cell.y, (p.z - _lo.z) / _cell.z};
    size_t cell = 0;
    for (int k = 2; k >= 0; --k) cell = cell * size_t(_n[k]) + size_t(std::clamp(Int32(at[k]), 0, _n[k] - 1));
    const std::span<const UInt32> layers = _cells[cell];
    begin = layers.data();
    end = layers.data() + layers.size();
    return true;
  }

private:
  // Each cell of [a, b) the camera may see, found by halving the range where it does.
  template <typename Add>
  void Visit(const Pinhole& camera, std::array<Int32, 3> a, std::array<Int32, 3> b, const Add& add) const;

  Vector _lo, _hi, _cell;
  Int32 _n[3] = {0, 0, 0};
  packedlists::PackedLists<UInt32> _cells;  // per cell, indices into the mesh's layers
};

}  // namespace hostrender
