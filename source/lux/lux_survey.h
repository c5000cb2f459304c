// Lux figures of a whole scene for a planning run: each surface's lit area and the lux
// over it, and each Sonde's reading.
#pragma once

#include "lux/lux_measure.h"
#include "lux/lux_mesh_faces.h"

#include <cinema/cinema.h>

#include <string>
#include <vector>

namespace cinema {

// Lux here is what reaches a point from every projector whose light gets there, added: in
// the overlap of two images both count, as they do before edge blending dims them. Each
// projector's lux is the one its light gives the face at the angle it meets it (a face
// square to the beam's axis gets the lux the projector's own figures give at that
// distance; a face the light meets aslant, less; a face edge on to the lens, or one hidden
// behind the mesh's own front, none), so that the lux over the lit area, summed, is the
// light the surface receives. A face is lit on the side its lens lies on, whichever way
// its polygons wind and whether or not its mesh closes.
struct LuxSurfaceFigures {
  const BaseObject* object = nullptr;  // the document's top-level object
  std::string name;   // the surface object's name
  // The top-level objects after it meeting it flush (lux/lux_flush.h), by name: with it one
  // surface, read as one, as a face cut into two objects is the face.
  std::vector<std::string> flushNames;
  double area = 0.0;      // m2 of its faces
  double litArea = 0.0;   // m2 that some projector lights, overlaps once (blocked light counts as none)
  double minLux = 0.0, maxLux = 0.0, meanLux = 0.0;  // over the lit area
  double singleMinLux = 0.0, singleMaxLux = 0.0;     // where exactly one projector lights it
  double overlapArea = 0.0;                           // m2 that two or more projectors light
  double overlapMinLux = 0.0, overlapMaxLux = 0.0;    // there
  std::vector<const BaseObject*> litBy;               // the projectors whose light it receives
};

struct LuxSondeFigures {
  std::string name;
  Vector position;  // cm, world
  bool occlusion = true;
  double totalLux = 0.0;
  std::vector<LuxMeasureRow> rows;
  // Where no beam's light reaches it, what keeps the light of each beam that holds it
  // off it (the object the user named, each once): empty where no beam holds it.
  std::vector<const BaseObject*> blockers;
};

// What the surveys of one planning run share while nothing changes the document: one
// measurer, its scene brought up to date with the document once, and each mesh's faces,
// found once. Main thread only.
class LuxSurveyScene {
public:
  LuxSurveyScene() : hold_(measure_) { measure_.UseFaces(&faces_); }
  LuxSurveyScene(const LuxSurveyScene&) = delete;
  LuxSurveyScene& operator=(const LuxSurveyScene&) = delete;
  LuxSceneMeasure& Measure() { return measure_; }
  LuxMeshFaceCache& Faces() { return faces_; }

private:
  LuxSceneMeasure measure_;
  LuxSceneMeasure::SceneHold hold_;  // made after the measurer it holds
  LuxMeshFaceCache faces_;
};

// Every top-level object that is or holds polygon meshes (projectors and Sondes left out),
// those meeting flush as one surface, sampled in cells of about cellSize (cm) with the occlusion test. Cells that an edge of
// light or shadow crosses are sampled finer, so lit and shadowed areas are right to a
// small part of a cell.
std::vector<LuxSurfaceFigures> LuxSurveySurfaces(BaseDocument* doc, double cellSize = 10.0);
// The same in a planning run's scene, which the document's picture survey shares.
std::vector<LuxSurfaceFigures> LuxSurveySurfaces(BaseDocument* doc, LuxSurveyScene& scene, double cellSize = 10.0);
// Every Sonde of the document, measured as it measures itself in the view.
std::vector<LuxSondeFigures> LuxSurveySondes(BaseDocument* doc);
// The same in a planning run's scene, which its other surveys share.
std::vector<LuxSondeFigures> LuxSurveySondes(BaseDocument* doc, LuxSurveyScene& scene);

} // namespace cinema
