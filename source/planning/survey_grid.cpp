#include "planning/survey_grid.h"

namespace cinema::planning::survey {
namespace {

// The picture's grid: this many columns, and rows of cells as near square as the
// picture allows, at least kMinRows.
constexpr Int32 kColumns = 40;
constexpr Int32 kMinRows = 8;

// Where an object stands in the document: its place among its siblings, from the top down.
std::vector<size_t> DocumentPlace(const BaseObject* op) {
  std::vector<size_t> place;
  for (; op; op = op->GetUp()) {
    size_t n = 0;
    for (const BaseObject* p = op->GetPred(); p; p = p->GetPred()) ++n;
    place.push_back(n);
  }
  std::reverse(place.begin(), place.end());
  return place;
}

}  // namespace

std::pair<double, double> EdgePoint(const EdgeFrame& e, const ImagePlane& plane, double along) {
  const double hw = plane.halfW, hh = plane.halfH;
  return {e.nu != 0.0 ? e.nu * hw : along * hw, e.nv != 0.0 ? e.nv * hh : along * hh};
}

bool FirstInDocument(const BaseObject* a, const BaseObject* b) {
  if (!a || !b || a == b) return a && !b;
  return DocumentPlace(a) < DocumentPlace(b);
}

PictureGrid::PictureGrid(BaseDocument* doc, LuxSceneMeasure& measure, const BaseObject* self, const ImagePlane& plane)
    : doc_(doc),
      measure_(measure),
      self_(self),
      plane_(plane),
      cols_(kColumns),
      rows_(std::clamp(Int32(std::lround(kColumns * plane.halfH / std::max(plane.halfW, 1e-9))), kMinRows, kColumns)),
      paths_(TraceCells()),
      rim_(TraceRim()) {}

RayPath PictureGrid::Trace(double u, double v) const {
  return TracePath(doc_, measure_, self_, plane_.lens, plane_.Direction(u, v));
}

std::vector<RayPath> PictureGrid::TraceCells() const {
  std::vector<RayPath> paths;
  paths.reserve(size_t(cols_) * size_t(rows_));
  for (Int32 j = 0; j < rows_; ++j)
    for (Int32 i = 0; i < cols_; ++i) paths.push_back(Trace(CellU(i), CellV(j)));
  return paths;
}

std::vector<PictureGrid::Rim> PictureGrid::TraceRim() const {
  std::vector<Rim> rim;
  const auto add = [&](Int32 i, Int32 j, double u, double v) { rim.push_back({i, j, u, v, Trace(u, v)}); };
  for (Int32 i = 0; i < cols_; ++i) {
    add(i, 0, CellU(i), plane_.halfH * kEdgeInset);
    add(i, rows_ - 1, CellU(i), -plane_.halfH * kEdgeInset);
  }
  for (Int32 j = 0; j < rows_; ++j) {
    add(0, j, -plane_.halfW * kEdgeInset, CellV(j));
    add(cols_ - 1, j, plane_.halfW * kEdgeInset, CellV(j));
  }
  return rim;
}

}  // namespace cinema::planning::survey
