/*
 * Builds the table that sets the pinned projectors side by side. BuildCompare resolves the ids
 * into records, adds one row per listable attribute and a last row of throw spans, then drops the
 * uniform rows if only differences are wanted. The cells of each row follow the order of the
 * columns, so a cell belongs to the projector at the same index.
 */
#include "catalog/search_compare.h"

#include <algorithm>

#include "catalog/search_attributes.h"
#include "catalog/search_lists.h"
#include "catalog/search_values.h"

namespace cinema {
namespace {

// Finds the best figure first and marks the cells in a second pass, as the winner is known only
// once all are read. Ties are all marked: lumens of 8000, 8000 and 5000 mark both 8000s.
CompareRow MeasurableRow(const kestrune::ProjectorDatabase& db, const ProjectorAttr& attr,
                         const std::vector<const kestrune::ProjectorRecord*>& projectors) {
  CompareRow row;
  row.label = std::string(attr.label);
  std::vector<double> numbers;
  double best = 0.0;
  bool anyPositive = false;
  for (const kestrune::ProjectorRecord* p : projectors) {
    const double n = AttrNumber(db, *p, attr.id);
    numbers.push_back(n);
    // Figures of 0 or less never compete; otherwise a weight of 0 would win where the lowest is
    // best. With 12, 0 and 9 the mark goes to 9.
    if (n <= 0.0) continue;
    if (!anyPositive) {
      best = n;
      anyPositive = true;
    } else {
      best = attr.better > 0 ? std::max(best, n) : std::min(best, n);
    }
  }
  // The missing figures take part here, so a single known figure beside a missing one is still
  // marked, whereas a row of equal figures has no winner.
  const bool allEqual =
      std::all_of(numbers.begin(), numbers.end(), [&](double n) { return n == numbers.front(); });
  const bool markable = attr.better != 0 && anyPositive && !allEqual;
  for (size_t i = 0; i < projectors.size(); ++i) {
    CompareCell cell;
    cell.text = AttrText(db, *projectors[i], attr.id);
    cell.missing = cell.text.empty();
    if (!cell.missing) cell.unit = std::string(AttrUnit(attr.id));
    cell.best = !cell.missing && markable && numbers[i] == best;
    row.cells.push_back(std::move(cell));
  }
  return row;
}

CompareRow TextRow(const kestrune::ProjectorDatabase& db, const ProjectorAttr& attr,
                   const std::vector<const kestrune::ProjectorRecord*>& projectors) {
  CompareRow row;
  row.label = std::string(attr.label);
  for (const kestrune::ProjectorRecord* p : projectors) {
    CompareCell cell;
    cell.text = AttrText(db, *p, attr.id);
    cell.missing = cell.text.empty();
    row.cells.push_back(std::move(cell));
  }
  return row;
}

// All cells share one axis, so that their bars can be compared by eye. It spans the lowest to the
// highest bound: 1.2 to 2.0 and 0.8 to 1.6 give an axis from 0.8 to 2.0. This takes a first pass
// over all projectors before any cell is filled.
CompareRow CoverageRow(const kestrune::ProjectorDatabase& db,
                       const std::vector<const kestrune::ProjectorRecord*>& projectors) {
  CompareRow row;
  row.label = kThrowCoverageLabel;
  row.isRange = true;
  std::vector<std::pair<double, double>> spans;
  double axisMin = 0.0;
  double axisMax = 1.0;
  bool anySpan = false;
  for (const kestrune::ProjectorRecord* p : projectors) {
    double lo = 0.0;
    double hi = 0.0;
    ThrowDomain(db, p->IdProjector, lo, hi);
    spans.emplace_back(lo, hi);
    // Kept in spans but not in the axis, so the projector still gets its cell, marked missing.
    if (hi <= lo) continue;
    axisMin = anySpan ? std::min(axisMin, lo) : lo;
    axisMax = anySpan ? std::max(axisMax, hi) : hi;
    anySpan = true;
  }
  if (anySpan) row.note = SpanText(axisMin, axisMax);
  for (const auto& [lo, hi] : spans) {
    CompareCell cell;
    if (hi > lo) {
      cell.hasRange = true;
      cell.rangeMin = axisMin;
      cell.rangeMax = axisMax;
      cell.lo = lo;
      cell.hi = hi;
      cell.rangeText = SpanText(lo, hi);
    } else {
      cell.missing = true;
    }
    row.cells.push_back(std::move(cell));
  }
  return row;
}

// Comparing with the first cell is enough, since all are equal exactly when each equals the first.
// A row of one cell never differs.
bool CellsDiffer(const CompareRow& row) {
  if (row.cells.empty()) return false;
  const CompareCell& first = row.cells.front();
  return std::any_of(row.cells.begin() + 1, row.cells.end(), [&](const CompareCell& c) {
    return c.text != first.text || c.rangeText != first.rangeText || c.missing != first.missing;
  });
}

}  // namespace

std::string SpanText(double lo, double hi) {
  return FixedText(lo, 2) + " \u2013 " + FixedText(hi, 2);
}

ComparePage BuildCompare(const kestrune::ProjectorDatabase& db,
                         const std::vector<int32_t>& pinnedIds, int32_t selectedProjector,
                         bool diffsOnly) {
  ComparePage page;
  std::vector<const kestrune::ProjectorRecord*> projectors;
  for (int32_t id : pinnedIds) {
    const kestrune::ProjectorRecord* p = db.GetProjectorById(id);
    // An id the database does not know gets no column. Columns and records are added together,
    // which keeps their indexes in step.
    if (!p) continue;
    projectors.push_back(p);
    page.columns.push_back({p->IdProjector, ProjectorModelName(*p),
                            LabelOf(db.GetBrandById(p->IdBrand)),
                            p->IdProjector == selectedProjector});
  }
  if (projectors.empty()) return page;
  for (const ProjectorAttr& attr : PROJECTOR_ATTRS) {
    // The throw range is left to CoverageRow, which shows it as bars.
    if (!attr.listable || attr.id == kAttrThrowRange) continue;
    page.rows.push_back(attr.numeric ? MeasurableRow(db, attr, projectors)
                                     : TextRow(db, attr, projectors));
  }
  page.rows.push_back(CoverageRow(db, projectors));
  // With a single projector this removes every row, leaving only the column.
  if (diffsOnly) std::erase_if(page.rows, [](const CompareRow& row) { return !CellsDiffer(row); });
  return page;
}

}  // namespace cinema
