// One projector's share of an illuminance measurement, as the readouts list it.
#pragma once

#include <string>

namespace cinema {

class BaseObject;

struct LuxMeasureRow {
  const BaseObject* projector = nullptr;  // the projector the row is of
  std::string name;
  double lux = 0.0;
  double distance = 0.0;    // projector to point, cm
  double pixelPitch = 0.0;  // mm per projected pixel at the point; 0 when unknown
  bool operator==(const LuxMeasureRow&) const = default;
};

} // namespace cinema
