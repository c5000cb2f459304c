// The luma map: illuminance as colour. The "Luma Map" video post (1069770) colours
// renders by the lux each pixel's surface receives and carries the settings of the
// viewport heat map (LumaMapOverlay), which reads them through LumaMapGetSettings.
#pragma once

#include <cinema/cinema.h>
#include <cinema/render.h>

#include <Illuminance.h>

#include <utility>
#include <vector>

namespace cinema {

enum : Int32 {
  LUMAMAP_GRADIENT = 2001,
  LUMAMAP_OPACITY = 2002,
  LUMAMAP_SHOW_UNLIT = 2003,
  LUMAMAP_SHOW_LEGEND = 2004,
  LUMAMAP_AUTO_RANGE = 2010,
  LUMAMAP_MIN_LUX = 2011,
  LUMAMAP_MAX_LUX = 2012,
  LUMAMAP_OCCLUSION = 2021,
  LUMAMAP_CELL_SIZE = 2022,
  LUMAMAP_EDGE_REFINEMENT = 2023,
};
// The render engine that does not offer the video post.
constexpr Int32 kLumaMapRefusedEngine = 300001061;

struct LumaMapSettings {
  double opacity = 0.8;
  bool showUnlit = false;
  bool showLegend = true;
  bool autoRange = true;
  double minLux = 0.0;
  double maxLux = 1000.0;
  double cellSize = 10.0;
  Int32 edgeRefinement = 2;
  bool occlusion = false;
  std::vector<Vector> colourTable;  // 256 entries once read: the gradient at i / 255
  UInt32 revision = 0;

  // The colour at t (clamped to 0..1) from the table; grey without one.
  Vector Sample(double t) const;
};

// Fills settings from one video post; true when they can be used (switched on, a gradient).
bool LumaMapReadSettings(BaseVideoPost* vp, BaseDocument* doc, LumaMapSettings& settings);
// The first Luma Map of the document's active render settings, read.
bool LumaMapGetSettings(BaseDocument* doc, LumaMapSettings& settings);
// The lux one projector gives a point (metres): the illuminance model's beam test. Not lit
// (and 0) outside the beam, and for a figure that is no finite number.
std::pair<bool, double> LumaMapSampleBeam(const kestrune::ProjectorLightSource& source,
                                          const kestrune::Vector3D& point);
// The same for a beam made ready once for a pass over many points; the same figures.
std::pair<bool, double> LumaMapSampleBeam(const kestrune::PreparedBeam& beam, const kestrune::Vector3D& point);

class LumaMapVideoPost : public VideoPostData {
public:
  static NodeData* Alloc();
  Bool Init(GeListNode* node, Bool isCloneInit) override;
  Bool GetDEnabling(const GeListNode* node, const DescID& id, const GeData& t_data, DESCFLAGS_ENABLE flags,
                    const BaseContainer* itemdesc) const override;
  Int32 GetRenderInfo(BaseVideoPost* node) override;
  RENDERRESULT Execute(BaseVideoPost* node, VideoPostStruct* vps) override;
  Bool RenderEngineCheck(const BaseVideoPost* node, Int32 id) const override;
};

// The default colour scale: deep blue, cyan, green, yellow, red.
GeData LumaMapDefaultGradient();

} // namespace cinema
