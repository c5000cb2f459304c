/*
 * Turns one projector record into what the search window shows and sorts by, with a small integer
 * id naming the attribute. AttrDisplay builds on AttrText and adds the suffix from AttrUnit, while
 * AttrNumber gives the figure behind the same id for ordering and comparing. The tables and both
 * switches share one numbering, so an id has to mean the same in all of them. Nothing is cached:
 * the functions read the record and look up labels, lenses and throw spans in the database on each
 * call.
 */
#include "catalog/search_attributes.h"

#include <array>
#include <string>

#include "catalog/search_lists.h"
#include "catalog/search_predicates.h"
#include "catalog/search_values.h"

namespace cinema {

// AttrOf indexes this table by position, and the switches in AttrText and AttrNumber use the ids
// as literals. A row inserted in the middle would shift every later id, so the switches, the unit
// table and the id constants of the header would have to move with it.
const std::array<ProjectorAttr, kAttrCount> PROJECTOR_ATTRS = {{
    {0, "Model", false, false, 0},
    {1, "Brand", false, true, 0},
    {2, "Series", false, true, 0},
    {3, "Lumens", true, true, 1},
    {4, "Lumens ANSI", true, true, 1},
    {5, "Lumens eco", true, true, 1},
    {6, "Resolution", true, true, 1},
    {7, "Chip", false, true, 0},
    {8, "Chip size", true, true, 1},
    {9, "Source", false, true, 0},
    {10, "Contrast", true, true, 1},
    {11, "Weight", true, true, -1},
    {12, "Power", true, true, -1},
    {13, "Power eco", true, true, -1},
    {14, "Power on strike", true, true, -1},
    {15, "Refresh", true, true, 1},
    {16, "Max stack", true, true, 1},
    {17, "Lens mount", false, true, 0},
    {18, "Chassis", false, true, 0},
    {19, "Image ratio", false, true, 0},
    {20, "Quad Pixel Drive", false, true, 0},
    {21, "Dimensions", false, true, 0},
    {22, "Max inclination", false, true, 0},
    {23, "Lenses", true, true, 1},
    {24, "Throw range", false, true, 0},
    {25, "Brightness band", false, false, 0},
    {26, "Power band", false, false, 0},
}};

// Position 0 belongs to id 3, so an entry sits at its id minus 3: "kg" at position 8 serves id 11,
// the weight, and "cm" at position 18 serves id 21, the dimensions.
const std::array<std::string_view, 19> PROJECTOR_ATTR_UNITS = {
    "ISO", "ANSI", "ISO", "", "", "", "", "", "kg", "W",
    "W",   "W",    "Hz",  "", "", "", "", "", "cm",
};

namespace {

// The two coarse bands: one index per band, rising with the figure, and
// kMissingBand (after every other band) for a figure of 0 or less. The texts
// are looked up by index so that a band's text and its place always agree.
constexpr int kMissingBand = 99;

// Each limit belongs to the band above it: 4999 gives 0 and 5000 gives 1. The negated test also
// sends NaN to kMissingBand, which a plain `lumens <= 0` would let through to the last band.
int BrightnessBand(double lumens) {
  if (!(lumens > 0)) return kMissingBand;
  if (lumens < 5000) return 0;
  if (lumens < 10000) return 1;
  if (lumens < 20000) return 2;
  return 3;
}

// Bands start at 1 here, not at 0 as in BrightnessBand, so the text lookup subtracts 1: 600 W is
// band 3 and reads position 2, "600 - 1200 W".
int PowerBand(double watts) {
  if (!(watts > 0)) return kMissingBand;
  if (watts < 300) return 1;
  if (watts < 600) return 2;
  if (watts < 1200) return 3;
  return 4;
}

constexpr std::array<const char*, 4> kBrightnessBandTexts = {
    "Under 5000 lm", "5000 - 10000 lm", "10000 - 20000 lm", "20000 lm and up"};
constexpr std::array<const char*, 4> kPowerBandTexts = {  // bands 1 to 4
    "Under 300 W", "300 - 600 W", "600 - 1200 W", "1200 W and up"};

}  // namespace

// The reference points into the constant table and so stays valid after the call. Id 0 takes the
// fallback too, which is its own row.
const ProjectorAttr& AttrOf(int id) {
  if (id < 1 || id >= kAttrCount) return PROJECTOR_ATTRS[0];
  return PROJECTOR_ATTRS[static_cast<size_t>(id)];
}

std::string_view AttrUnit(int id) {
  if (id < 3 || id > 21) return {};
  return PROJECTOR_ATTR_UNITS[static_cast<size_t>(id - 3)];
}

std::string ProjectorModelName(const kestrune::ProjectorRecord& projector) {
  if (!projector.Label.empty()) return projector.Label;
  if (!projector.Ref.empty()) return projector.Ref;
  return "Projector";
}

// A negative or NaN angle counts as missing, while 0 is a real limit. The text is empty only when
// both angles are missing; with 30 and -1 it reads "V 30° / H N.C".
std::string InclinationText(double vertical, double horizontal) {
  if (!(vertical >= 0) && !(horizontal >= 0)) return {};
  const auto part = [](double degrees) {
    return degrees >= 0 ? FixedText(degrees, 0) + "\u00B0" : std::string("N.C");
  };
  return "V " + part(vertical) + " / H " + part(horizontal);
}

// One positive side is enough to print all three. The factor 100 turns the stored figures into the
// centimetres that the unit table gives for this attribute: 0.5 by 0.4 by 0.2 reads 50 × 40 × 20.
std::string DimensionsText(double width, double height, double depth) {
  if (!(width > 0) && !(height > 0) && !(depth > 0)) return {};
  return FixedText(width * 100, 0) + " \u00D7 " + FixedText(height * 100, 0) + " \u00D7 " +
         FixedText(depth * 100, 0);
}

std::string Unit(double value, std::string_view suffix) {
  if (!(value > 0)) return {};
  return Grouped(value) + std::string(suffix);
}

// An empty string is the sign for a missing value, and AttrDisplay and the comparison rows rely on
// it. The exceptions are the model name, the Quad Pixel Drive answer and the two bands, which have
// a text for every record.
std::string AttrText(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
                     int id) {
  switch (id) {
    case 0: return ProjectorModelName(p);
    case 1: return LabelOf(db.GetBrandById(p.IdBrand));
    // The series label decides whether there is a text at all; the brand is only put in front of
    // it when it has a label of its own.
    case 2: {
      const kestrune::SeriesRecord* series = db.GetSeriesById(p.IdSerie);
      if (series == nullptr || series->Label.empty()) return {};
      const std::string brand = LabelOf(db.GetBrandById(p.IdBrand));
      return brand.empty() ? series->Label : brand + " - " + series->Label;
    }
    case 3: return Unit(p.LumensNormalISO, "");
    case 4: return Unit(p.LumensNormalANSI, "");
    case 5: return Unit(p.LumensEcoISO, "");
    case 6:
      if (p.MatrixH < 1 || p.MatrixV < 1) return {};
      return std::to_string(p.MatrixH) + " \u00D7 " + std::to_string(p.MatrixV);
    case 7: return LabelOf(db.GetChipTechnologyById(ParseCatalogueId(p.IdChipTechnology)));
    case 8: return p.ChipSizeD > 0 ? FixedText(p.ChipSizeD, 2) + "\"" : std::string();
    case 9: return LabelOf(db.GetLampTypeById(ParseCatalogueId(p.IdLampType)));
    // Grouped, not Unit: a contrast of 0 reads 0:1.
    case 10: return p.ContrastRatio >= 0 ? Grouped(p.ContrastRatio) + ":1" : std::string();
    case 11: return p.Weight >= 0 ? FixedText(p.Weight, 1) : std::string();
    case 12: return Unit(p.PowerNormal220, "");
    case 13: return Unit(p.PowerEco220, "");
    case 14: return Unit(p.PowerStrike220, "");
    case 15: return p.RefreshRate > 0 ? FixedText(p.RefreshRate, 0) : std::string();
    case 16: return p.StackMaxWNF >= 1 ? std::to_string(p.StackMaxWNF) : std::string();
    case 17: return LabelOf(db.GetLensMountingById(p.IdLensMounting));
    case 18: return LabelOf(db.GetChassisColorById(p.IdChassisColor));
    // Only the vertical part is tested, as the divisor of the ratio; 16 and 10 read "16 : 10".
    case 19:
      if (!(p.ImageRatioV > 0)) return {};
      return FixedText(p.ImageRatioH, 0) + " : " + FixedText(p.ImageRatioV, 0);
    case 20: return p.HasQuadPixelDrive ? "Yes" : "No";
    case 21: return DimensionsText(p.Width, p.Height, p.Depth);
    case 22: return InclinationText(p.VInclination, p.HInclination);
    case 23: {
      const size_t lenses = db.GetLensesForProjector(p.IdProjector).size();
      return lenses > 0 ? std::to_string(lenses) : std::string();
    }
    // The bounds start equal, and a span without width counts as no throw range, the same test
    // CoverageRow makes in the comparison.
    case 24: {
      double lo = 0;
      double hi = 0;
      ThrowDomain(db, p.IdProjector, lo, hi);
      return lo < hi ? FixedText(lo, 2) + " - " + FixedText(hi, 2) : std::string();
    }
    // The missing band must be caught before the lookup, since 99 lies far outside the four texts.
    case 25: {
      const int band = BrightnessBand(p.LumensNormalISO);
      return band == kMissingBand ? "Brightness N.C" : kBrightnessBandTexts[static_cast<size_t>(band)];
    }
    case 26: {
      const int band = PowerBand(p.PowerNormal220);
      return band == kMissingBand ? "Power N.C" : kPowerBandTexts[static_cast<size_t>(band - 1)];
    }
    default: return {};
  }
}

// A missing value stays empty instead of showing a lone unit: a weight of 12.5 gives "12.5 kg", a
// negative one gives nothing.
std::string AttrDisplay(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
                        int id) {
  std::string text = AttrText(db, p, id);
  const std::string_view unit = AttrUnit(id);
  if (!text.empty() && !unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

// Plain figures are returned as the record holds them, so a caller looking for the best value has
// to skip those of 0 or less itself, as MeasurableRow does.
double AttrNumber(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
                  int id) {
  switch (id) {
    case 3: return p.LumensNormalISO;
    case 4: return p.LumensNormalANSI;
    case 5: return p.LumensEcoISO;
    // Resolutions are ordered by pixel count: 1920 by 1200 gives 2304000. Both factors are made
    // double first so that the product cannot overflow an integer.
    case 6:
      if (p.MatrixH < 1 || p.MatrixV < 1) return -1;
      return static_cast<double>(p.MatrixH) * static_cast<double>(p.MatrixV);
    case 8: return p.ChipSizeD;
    case 10: return p.ContrastRatio >= 0 ? p.ContrastRatio : -1;
    case 11: return p.Weight;
    case 12: return p.PowerNormal220;
    case 13: return p.PowerEco220;
    case 14: return p.PowerStrike220;
    case 15: return p.RefreshRate;
    case 16: return p.StackMaxWNF >= 1 ? p.StackMaxWNF : -1;
    case 23: {
      const size_t lenses = db.GetLensesForProjector(p.IdProjector).size();
      return lenses > 0 ? static_cast<double>(lenses) : -1;
    }
    // The bands return their index, with 99 for a missing figure, so in rising order the
    // projectors without a figure come after all the others.
    case 25: return BrightnessBand(p.LumensNormalISO);
    case 26: return PowerBand(p.PowerNormal220);
    default: return -1;
  }
}

}  // namespace cinema
