#include "search_attributes.h"

#include <string>

#include "search_lists.h"
#include "search_predicates.h"
#include "search_values.h"

namespace cinema {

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

const std::array<std::string_view, 19> PROJECTOR_ATTR_UNITS = {
    "ISO", "ANSI", "ISO", "", "", "", "", "", "kg", "W",
    "W",   "W",    "Hz",  "", "", "", "", "", "cm",
};

namespace {

template <typename Record>
std::string LabelOf(const Record* record) {
  return record != nullptr ? record->Label : std::string();
}

// "%.0f°" of an inclination, "N.C" when the catalogue does not give it.
std::string InclinationPart(double degrees) {
  return degrees >= 0 ? FixedText(degrees, 0) + "\u00B0" : std::string("N.C");
}

}  // namespace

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

std::string Unit(double value, std::string_view suffix) {
  if (!(value > 0)) return {};
  return Grouped(value) + std::string(suffix);
}

std::string AttrText(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
                     int id) {
  switch (id) {
    case 0: return ProjectorModelName(p);
    case 1: return LabelOf(db.GetBrandById(p.IdBrand));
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
    case 19:
      if (!(p.ImageRatioV > 0)) return {};
      return FixedText(p.ImageRatioH, 0) + " : " + FixedText(p.ImageRatioV, 0);
    case 20: return p.HasQuadPixelDrive ? "Yes" : "No";
    case 21:
      if (!(p.Width > 0) && !(p.Height > 0) && !(p.Depth > 0)) return {};
      return FixedText(p.Width * 100, 0) + " \u00D7 " + FixedText(p.Height * 100, 0) + " \u00D7 " +
             FixedText(p.Depth * 100, 0);
    case 22:
      if (p.VInclination < 0 && p.HInclination < 0) return {};
      return "V " + InclinationPart(p.VInclination) + " / H " + InclinationPart(p.HInclination);
    case 23: {
      const size_t lenses = db.GetLensesForProjector(p.IdProjector).size();
      return lenses > 0 ? std::to_string(lenses) : std::string();
    }
    case 24: {
      double lo = 0;
      double hi = 0;
      ThrowDomain(db, p.IdProjector, lo, hi);
      return lo < hi ? FixedText(lo, 2) + " - " + FixedText(hi, 2) : std::string();
    }
    case 25: {
      const double lm = p.LumensNormalISO;
      if (!(lm > 0)) return "Brightness N.C";
      if (lm < 5000) return "Under 5000 lm";
      if (lm < 10000) return "5000 - 10000 lm";
      if (lm < 20000) return "10000 - 20000 lm";
      return "20000 lm and up";
    }
    case 26: {
      const double w = p.PowerNormal220;
      if (!(w > 0)) return "Power N.C";
      if (w < 300) return "Under 300 W";
      if (w < 600) return "300 - 600 W";
      if (w < 1200) return "600 - 1200 W";
      return "1200 W and up";
    }
    default: return {};
  }
}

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

double AttrNumber(const kestrune::ProjectorDatabase& db, const kestrune::ProjectorRecord& p,
                  int id) {
  switch (id) {
    case 3: return p.LumensNormalISO;
    case 4: return p.LumensNormalANSI;
    case 5: return p.LumensEcoISO;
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
    case 25: {
      const double lm = p.LumensNormalISO;
      if (!(lm > 0)) return 99;
      if (lm < 5000) return 0;
      if (lm < 10000) return 1;
      if (lm < 20000) return 2;
      return 3;
    }
    case 26: {
      const double w = p.PowerNormal220;
      if (!(w > 0)) return 99;
      if (w < 300) return 1;
      if (w < 600) return 2;
      if (w < 1200) return 3;
      return 4;
    }
    default: return -1;
  }
}

}  // namespace cinema
