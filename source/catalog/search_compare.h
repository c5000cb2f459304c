// The compare page of the Projector Search window: the pinned projectors side
// by side, one row per attribute with the best figure marked, and each
// projector's throw-ratio coverage on one common axis. Built from the pins
// and the catalogue only; the window hands the result to the drawn table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ProjectorDatabase.h"

namespace cinema {

struct CompareColumn {
  int32_t projectorId = 0;
  std::string model;  // Label, else Ref, else "Projector"
  std::string brand;  // empty when the catalogue lacks the brand
  bool selected = false;
};

struct CompareCell {
  std::string text;       // empty when missing
  std::string unit;       // measurable rows only, never on a missing cell
  std::string rangeText;  // the coverage row: the projector's own span
  bool best = false;
  bool missing = false;
  bool hasRange = false;
  double rangeMin = 0.0;  // the row's common axis
  double rangeMax = 1.0;
  double lo = 0.0;        // the projector's span on that axis
  double hi = 0.0;
};

struct CompareRow {
  std::string label;
  std::string note;  // the coverage row's overall span
  std::vector<CompareCell> cells;
  bool isRange = false;
};

struct ComparePage {
  std::vector<CompareColumn> columns;
  std::vector<CompareRow> rows;
};

inline constexpr const char* kThrowCoverageLabel = "Throw coverage";

// Pins the catalogue does not hold are skipped; no pins give an empty page.
// With `diffsOnly` only rows whose cells differ in text, span or missing
// flag remain.
ComparePage BuildCompare(const kestrune::ProjectorDatabase& db,
                         const std::vector<int32_t>& pinnedIds, int32_t selectedProjector,
                         bool diffsOnly);

// "0.80 – 3.00".
std::string SpanText(double lo, double hi);

}  // namespace cinema
