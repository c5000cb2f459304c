// The attributes the Projector Search window speaks of projectors through:
// one fixed table (label and flags per id), the text, the display text with
// its unit and the sort number of each attribute for one projector record.
// The table is constant; the functions read the catalogue they are handed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ProjectorDatabase.h"
#include "ProjectorRecords.h"

namespace cinema {

struct ProjectorAttr {
  int32_t id = 0;          // equal to the row's position
  std::string_view label;
  bool numeric = false;    // sorted and grouped by number, right-aligned
  bool listable = false;   // may be a result column
  int32_t better = 0;      // 1 highest is best, -1 lowest, 0 none
};

inline constexpr int32_t kAttrModel = 0;
inline constexpr int32_t kAttrBrand = 1;
inline constexpr int32_t kAttrLumens = 3;
inline constexpr int32_t kAttrResolution = 6;
inline constexpr int32_t kAttrLenses = 23;
inline constexpr int32_t kAttrThrowRange = 24;
inline constexpr int32_t kAttrBrightnessBand = 25;
inline constexpr int32_t kAttrPowerBand = 26;
inline constexpr int32_t kAttrCount = 27;

extern const std::array<ProjectorAttr, kAttrCount> PROJECTOR_ATTRS;

// The unit suffixes of ids 3 to 21, in id order; empty where an id has none.
extern const std::array<std::string_view, 19> PROJECTOR_ATTR_UNITS;

// The row of `id` for 1 to 26; the Model row for any other id.
const ProjectorAttr& AttrOf(int id);

// The unit of an attribute; empty outside ids 3 to 21.
std::string_view AttrUnit(int id);

// The model name: Label, else Ref, else "Projector".
std::string ProjectorModelName(const kestrune::ProjectorRecord& projector);

// The figure as Grouped writes it followed by `suffix`; empty for 0 or less.
std::string Unit(double value, std::string_view suffix);

// The attribute's text without unit; empty when the value is missing or the
// id lies outside 0 to 26.
std::string AttrText(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
                     int id);

// The text followed by one blank and the unit, when both are there.
std::string AttrDisplay(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
                        int id);

// The sort number; -1 when missing or for an attribute without a number.
double AttrNumber(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
                  int id);

}  // namespace cinema
