// The records the projector keeps for its three Attribute Manager gadgets (parameters
// 2015, 2017 and 6100). The optics write them whole; the gadgets only draw them and send
// edits back. They are saved with documents: fields are only ever appended.
#pragma once

#include <cinema/cinema.h>

#include <array>

namespace cinema {

// The gadgets' data types, registered under the gadgets' names.
enum : Int32 {
  ID_CALC_BLOCK_DATA = 1069936,  // "Projector Calculation Block"
  ID_TR_SCALE_DATA = 1070177,    // "Projector Throw Ratio Scale"
  ID_INFO_SHEET_DATA = 1070179,  // "Projector Info Sheet"
};

// What the calculation block shows: the four quantities as the scene has them now and the
// values typed for them. Lengths in cm, pixel size in mm, illuminance in lux.
struct CalcBlockData : CustomDataType {
  Int32 mode = 1;  // the driving input 2001 (1 width, 2 distance, 3 pixel size, 4 illuminance)
  double sceneWidth = 0.0;
  double distanceForWidth = 0.0;
  double scenePixelSize = 0.0;
  double sceneIlluminance = 0.0;
  double widthInput = 0.0;
  double pixelSizeInput = 0.0;
  double illuminanceInput = 0.0;
  double throwDistance = 0.0;

  bool operator==(const CalcBlockData& o) const {
    return mode == o.mode && sceneWidth == o.sceneWidth && distanceForWidth == o.distanceForWidth &&
           scenePixelSize == o.scenePixelSize && sceneIlluminance == o.sceneIlluminance && widthInput == o.widthInput &&
           pixelSizeInput == o.pixelSizeInput && illuminanceInput == o.illuminanceInput && throwDistance == o.throwDistance;
  }
};

// One lens of the throw-ratio scale.
struct TrScaleLens {
  double ratioMin = 0.0;
  double ratioMax = 0.0;
  double color[3] = {1.0, 1.0, 1.0};
  Int32 isCurrent = 0;

  bool operator==(const TrScaleLens& o) const {
    return ratioMin == o.ratioMin && ratioMax == o.ratioMax && color[0] == o.color[0] &&
           color[1] == o.color[1] && color[2] == o.color[2] && isCurrent == o.isCurrent;
  }
};

struct TrScaleData : CustomDataType {
  static constexpr Int32 kMaxLenses = 24;
  double throwRatio = 1.0;
  double rangeMin = 0.5;
  double rangeMax = 2.0;
  Int32 editable = 0;  // 1 while the throw distance drives
  Int32 lensCount = 0;
  std::array<TrScaleLens, kMaxLenses> lenses{};
  std::array<char, 64> lensName{};  // NUL-terminated

  // Only what the record shows counts: entries past lensCount and bytes past the name's end
  // are leftovers, and projectors that differ only there show the same scale.
  bool operator==(const TrScaleData& o) const {
    if (!(throwRatio == o.throwRatio && rangeMin == o.rangeMin && rangeMax == o.rangeMax &&
          editable == o.editable && lensCount == o.lensCount))
      return false;
    const Int32 used = lensCount < 0 ? 0 : lensCount < kMaxLenses ? lensCount : kMaxLenses;
    for (Int32 i = 0; i < used; ++i)
      if (!(lenses[size_t(i)] == o.lenses[size_t(i)])) return false;
    for (size_t i = 0; i < lensName.size(); ++i) {
      if (lensName[i] != o.lensName[i]) return false;
      if (lensName[i] == '\0') break;
    }
    return true;
  }
};

// Which datasheet the information sheet draws; frame id -1 is the custom frame.
struct InfoSheetData : CustomDataType {
  Int32 projectorId = 0;
  Int32 lensId = 0;
  Int32 frameId = 0;

  bool operator==(const InfoSheetData& o) const {
    return projectorId == o.projectorId && lensId == o.lensId && frameId == o.frameId;
  }
};

// Registers the three record types with the host (also done by the gadgets' registration).
Bool RegisterGadgetDataTypes();

} // namespace cinema
