// Lux figures of a whole scene for a planning run: each surface's lit area and the lux
// over it, and each Sonde's reading.
#pragma once

#include "lux/lux_measure.h"

#include <cinema/cinema.h>

#include <string>
#include <vector>

namespace cinema {

struct LuxSurfaceFigures {
  std::string name;   // the surface object's name
  double area = 0.0;      // m2 of its faces
  double litArea = 0.0;   // m2 that some projector lights (blocked light counts as none)
  double minLux = 0.0, maxLux = 0.0, meanLux = 0.0;  // over the lit area
};

struct LuxSondeFigures {
  std::string name;
  Vector position;  // cm, world
  bool occlusion = true;
  double totalLux = 0.0;
  std::vector<LuxMeasureRow> rows;
};

// Every top-level object that is or holds polygon meshes (projectors and Sondes left out),
// sampled in cells of about cellSize (cm) with the occlusion test.
std::vector<LuxSurfaceFigures> LuxSurveySurfaces(BaseDocument* doc, double cellSize = 10.0);
// Every Sonde of the document, measured as it measures itself in the view.
std::vector<LuxSondeFigures> LuxSurveySondes(BaseDocument* doc);

} // namespace cinema
