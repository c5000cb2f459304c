// A grid sampled once per cell, and finer where an edge may cross a cell: the lit area of
// a surface and the picture's shares are both taken this way, in one order, so that their
// sums come out the same however often they are taken.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

// A cell an edge may cross is sampled this many times finer each way.
constexpr Int32 kEdgeSplit = 16;

// Whether any of the cell's neighbours in the grid, across a side or a corner, has
// another key than the cell itself.
template <class KeyAt>
bool NeighbourDiffers(Int32 i, Int32 j, Int32 cols, Int32 rows, const KeyAt& keyAt) {
  const auto own = keyAt(i, j);
  for (Int32 dj = -1; dj <= 1; ++dj)
    for (Int32 di = -1; di <= 1; ++di) {
      const Int32 a = i + di, b = j + dj;
      if ((di || dj) && a >= 0 && b >= 0 && a < cols && b < rows && keyAt(a, b) != own) return true;
    }
  return false;
}

// Each cell of the grid, row by row: `whole(i, j)` where `onEdge(i, j)` says no edge
// crosses it; else `part(i, j, fu, fv)` for each of its kEdgeSplit x kEdgeSplit small
// cells, row by row, (fu, fv) the small cell's centre as a share of the cell from its
// first corner.
template <class OnEdge, class Whole, class Part>
void SampleEdgeCells(Int32 cols, Int32 rows, const OnEdge& onEdge, const Whole& whole, const Part& part) {
  for (Int32 j = 0; j < rows; ++j)
    for (Int32 i = 0; i < cols; ++i) {
      if (!onEdge(i, j)) {
        whole(i, j);
        continue;
      }
      for (Int32 sj = 0; sj < kEdgeSplit; ++sj)
        for (Int32 si = 0; si < kEdgeSplit; ++si)
          part(i, j, (si + 0.5) / kEdgeSplit, (sj + 0.5) / kEdgeSplit);
    }
}

} // namespace cinema
