#pragma once

// The catalogue's rows as plain value records, one type per table. Every
// field bears the name of the column that fills it. Starting values are what
// a NULL column (or a column the schema in use does not have) reads as.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {

struct BrandRecord {
  int32_t IdBrand = 0;
  std::string Label;
};

// A brand's commercial series.
struct SeriesRecord {
  int32_t IdSerie = 0;
  int32_t IdBrand = 0;
  std::string Label;
};

struct ChassisColorRecord {
  int32_t IdChassisColor = 0;
  std::string Label;
};

struct LensMountingRecord {
  int32_t IdLensMounting = 0;
  std::string Label;
};

struct ChipTechnologyRecord {
  int32_t IdChipTechnology = 0;
  std::string Label;
};

struct LampTypeRecord {
  int32_t IdLampType = 0;
  std::string Label;
};

struct LensTypeRecord {
  int32_t IdLensType = 0;
  std::string Label;
};

struct AccessoryTypeRecord {
  int32_t IdAccessoryType = 0;
  std::string Label;
};

// 1 full frame, 2 half frame.
struct FrameTypeRecord {
  int32_t IdFrameType = 0;
  std::string Label;
};

// One projector model. Lengths in metres, brightness in lumens, power in
// watts; -1 marks a figure the catalogue does not publish.
struct ProjectorRecord {
  int32_t IdProjector = 0;
  int32_t IdBrand = 0;
  std::string Label;
  std::string Ref;
  int32_t MatrixH = 0;
  int32_t MatrixV = 0;
  double Width = 0.0;
  double Height = 0.0;
  double Depth = 0.0;
  std::string Model3DName;
  int32_t StackMaxWNF = 0;
  double StackHeightWNF = -1.0;
  // Ids kept as text as the catalogue hands them out; callers convert.
  std::string IdChipTechnology;
  double ChipSizeD = -1.0;  // inches
  double ChipSizeL = -1.0;  // inches
  std::string IdLampType;
  double LumensNormalISO = -1.0;
  double LumensNormalANSI = -1.0;
  double LumensEcoISO = -1.0;
  double LumensEcoANSI = -1.0;
  double ImageRatioH = 0.0;
  double ImageRatioV = 0.0;
  double Weight = -1.0;  // kilograms
  double PowerNormal220 = -1.0;
  double PowerEco220 = -1.0;
  bool HasQuadPixelDrive = false;
  int32_t IdPbrMaterial = 0;
  double RefreshRate = -1.0;  // hertz
  int32_t ContrastRatio = -1;  // N for N:1
  double VInclination = -1.0;  // degrees
  double HInclination = -1.0;  // degrees
  double PowerStrike220 = -1.0;
  int32_t IdChassisColor = 0;
  int32_t IdLensMounting = 0;
  int32_t IdSerie = 0;
};

struct LensRecord {
  int32_t IdLens = 0;
  std::string Ref;
  std::string Label;
  std::string Model3DName;
  int32_t IdBrand = 0;
  double Weight = -1.0;
  int32_t IdPbrMaterial = 0;
  int32_t IdLensType = 0;
  double MinFValue = 0.0;
  double MaxFValue = 0.0;
  double LuminosityLoss = 0.0;  // percent, older schemas only
};

// A lens that fits a projector, with the optics of the pair.
struct RelationRecord {
  int32_t IdProjector = 0;
  int32_t IdLens = 0;
  double CommercialRatioMin = 0.0;
  double CommercialRatioMax = 0.0;
  std::string FormulaRatioLWSW;
  std::string FormulaRatioLTSW;
  std::string FormulaRatioLWL;
  std::string FormulaRatioLTL;
  std::string ImageCirclePolygon;  // JSON array of {"x", "y"}
  // The polygon parsed, in picture widths, in array order.
  std::vector<std::pair<double, double>> ImageCirclePoints;
  bool IsDefault = false;
  double CenterLensX = 0.0;
  double CenterLensY = 0.0;
  int32_t PriorityLensesRange = 0;  // smallest first; 0 means none
  double LuminosityLossW = -1.0;  // percent
  double LuminosityLossT = -1.0;  // percent
};

struct AccessoryRecord {
  int32_t IdAccessory = 0;
  std::string Label;
  std::string Ref;
  int32_t IdAccessoryType = 0;
  int32_t IdBrand = 0;
  std::string Model3DName;
  int32_t IdPbrMaterial = 0;
  double Weight = -1.0;
};

// The accessory fits this lens on this projector.
struct RelationAccessoryRecord {
  int32_t IdProjector = 0;
  int32_t IdLens = 0;
  int32_t IdAccessory = 0;
};

// The accessory fits this projector whatever its lens.
struct ProjectorAccessoryRecord {
  int32_t IdProjector = 0;
  int32_t IdAccessory = 0;
};

// Stacking data of an accessory that is a frame; -1 when not published.
struct AccessoryFrameRecord {
  int32_t IdAccessory = 0;
  int32_t IdFrameType = 0;
  int32_t StackMaxTableMount = -1;
  int32_t StackMaxCeilingMount = -1;
  double StackHeight = -1.0;
};

// 1 shadow, 2 body.
struct RelationAccessoryConflictRecord {
  int32_t IdProjector = 0;
  int32_t IdLens = 0;
  int32_t IdAccessory = 0;
  int32_t ConflictType = 0;
};

struct PbrMaterialRecord {
  int32_t IdPbrMaterial = 0;
  std::string Label;
  int32_t AlbedoTextureId = 0;
  std::string AlbedoColor;  // hexadecimal colour text
  int32_t NormalTextureId = 0;
  int32_t RoughnessTextureId = 0;
  double RoughnessValue = -1.0;
  int32_t MetalnessTextureId = 0;
  double MetalnessValue = -1.0;
  int32_t OcclusionTextureId = 0;
  int32_t EmissiveTextureId = 0;
  std::string EmissiveColor;
  double EmissiveIntensity = 1.0;
};

// A material slot of a model, at rest and when lit.
struct Model3DMaterialRecord {
  std::string Model3DName;
  int32_t SlotIndex = 0;
  std::string SlotName;
  int32_t IdPbrMaterial = 0;
  int32_t IdPbrMaterialOn = 0;
};

}  // namespace kestrune
