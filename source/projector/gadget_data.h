// The records the projector keeps for its three Attribute Manager gadgets (parameters
// 2015, 2017 and 6100). The optics write them whole; the gadgets only draw them and send
// edits back. They are saved with documents: fields are only ever appended.
#pragma once

#include <cinema/cinema.h>

#include <array>

namespace cinema {

enum : Int32 {
  ID_CALC_BLOCK_DATA = 1069936,
  ID_TR_SCALE_DATA = 1070177,
  ID_INFO_SHEET_DATA = 1070179,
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
struct TrScaleSlot {
  double minRatio = 0.0;
  double maxRatio = 0.0;
  double colour[3] = {1.0, 1.0, 1.0};
  Int32 isCurrent = 0;

  bool operator==(const TrScaleSlot& o) const {
    return minRatio == o.minRatio && maxRatio == o.maxRatio && colour[0] == o.colour[0] &&
           colour[1] == o.colour[1] && colour[2] == o.colour[2] && isCurrent == o.isCurrent;
  }
};

struct TrScaleData : CustomDataType {
  static constexpr Int32 kSlots = 24;
  double currentRatio = 1.0;
  double scaleMin = 0.5;
  double scaleMax = 2.0;
  Int32 distanceDriven = 0;  // 1 while the throw distance drives
  Int32 slotCount = 0;
  std::array<TrScaleSlot, kSlots> slots{};
  std::array<char, 64> lensLabel{};  // NUL-terminated

  // Only what the record shows counts: slots past slotCount and bytes past the name's end
  // are leftovers, and projectors that differ only there show the same scale.
  bool operator==(const TrScaleData& o) const {
    if (!(currentRatio == o.currentRatio && scaleMin == o.scaleMin && scaleMax == o.scaleMax &&
          distanceDriven == o.distanceDriven && slotCount == o.slotCount))
      return false;
    const Int32 used = slotCount < 0 ? 0 : slotCount < kSlots ? slotCount : kSlots;
    for (Int32 i = 0; i < used; ++i)
      if (!(slots[size_t(i)] == o.slots[size_t(i)])) return false;
    for (size_t i = 0; i < lensLabel.size(); ++i) {
      if (lensLabel[i] != o.lensLabel[i]) return false;
      if (lensLabel[i] == '\0') break;
    }
    return true;
  }
};

// Which datasheet the information sheet draws; frame code -1 is the custom frame.
struct InfoSheetData : CustomDataType {
  Int32 modelId = 0;
  Int32 lensId = 0;
  Int32 frameCode = 0;

  bool operator==(const InfoSheetData& o) const {
    return modelId == o.modelId && lensId == o.lensId && frameCode == o.frameCode;
  }
};

// Registers the three record types with the host (also done by the gadgets' registration).
Bool RegisterGadgetDataTypes();

} // namespace cinema
