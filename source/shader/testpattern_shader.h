// The "Test Pattern" shader: the test card with its texts and pictures in any material
// channel, sampled per render sample, previewed in the viewport and baked into gobos.
#pragma once

#include <cinema/cinema.h>
#include <cinema/shading.h>

#include "Mire.h"
#include "MireText.h"
#include "shader/mire_raster_cache.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cinema {

constexpr Int32 ID_TESTPATTERN_SHADER = 1069758;

// Parameters of the card.
enum : Int32 {
  TP_WIDTH = 1077,
  TP_HEIGHT = 1078,
  TP_ELEMENT_SCALE = 1087,
  TP_LINE_WIDTH = 1021,
  TP_GRID_STEP = 1100,
  TP_RING_SKIP = 1107,
  TP_TICK_SIZE = 1101,
  TP_MARK_OUTLINE = 1106,
  TP_SHOW_BORDER = 1030,
  TP_SHOW_CROSS = 1102,
  TP_SHOW_MID_MARKS = 1103,
  TP_SHOW_GRID = 1020,
  TP_SHOW_EDGE_TICKS = 1104,
  TP_SHOW_DIAGONALS = 1031,
  TP_SHOW_CORNER_MARKS = 1105,
  TP_SHOW_RINGS = 1033,
  TP_BACKGROUND_COLOR = 1012,
  TP_BORDER_COLOR = 1110,
  TP_CROSS_COLOR = 1111,
  TP_GRID_COLOR = 1014,
  TP_MARK_FILL_COLOR = 1112,
  TP_MARK_OUTLINE_COLOR = 1113,
  TP_TICK_COLOR = 1114,
  TP_DIAGONAL_COLOR = 1115,
  TP_RING_COLOR_1 = 1116,
  TP_RING_COLOR_2 = 1117,
  TP_RING_COLOR_3 = 1118,
  TP_GREYSCALE = 1010,
  TP_INVERT = 1011,
  TP_ASPECT_WIDTH = 1085,  // the ratio printed on the card; 0 reduces the card's own
  TP_ASPECT_HEIGHT = 1086,
};

// Parameters of the card's texts. Each of the three free texts and each of the three
// pictures is a run of six: show, text or file, x, y, size (text) or width (picture),
// opacity.
enum : Int32 {
  TP_CARD_TEXT_STYLE = 1189,  // black text with a white outline, over the colours below
  TP_LAYOUT_VERSION = 1190,   // kept by the slide material in its card's container; never read here
  TP_OLD_NAME_SIZE = 1130,    // the name's size in cards saved before it was sized by its ink height
  TP_TEXT_COLOR = 1171,
  TP_TEXT_OUTLINE_COLOR = 1174,
  TP_TEXT_OPACITY = 1172,
  TP_TEXT_OUTLINE_WIDTH = 1173,
  TP_NAME_SCALE = 1191,
  TP_LABEL_SHOW = 1180,
  TP_LABEL_TEXT = 1181,
  TP_LABEL_X = 1182,
  TP_LABEL_Y = 1183,
  TP_LABEL_SIZE = 1184,
  TP_LABEL_OPACITY = 1185,
  TP_NAME_SHOW = 1072,
  TP_NAME_TEXT = 1073,
  TP_NAME_X = 1074,
  TP_NAME_Y = 1075,
  TP_NAME_HEIGHT = 1188,
  TP_NAME_OPACITY = 1187,
  TP_INFO_SHOW = 1120,
  TP_INFO_TEXT = 1121,
  TP_INFO_X = 1122,
  TP_INFO_Y = 1123,
  TP_INFO_SIZE = 1140,
  TP_INFO_OPACITY = 1186,
  TP_RESOLUTION_SHOW = 1076,
  TP_RESOLUTION_X = 1079,
  TP_RESOLUTION_Y = 1080,
  TP_RESOLUTION_SIZE = 1150,
  TP_ASPECT_SHOW = 1081,
  TP_ASPECT_X = 1082,
  TP_ASPECT_Y = 1083,
  TP_ASPECT_SIZE = 1160,
  TP_FREE_TEXT_1 = 1200,
  TP_FREE_TEXT_2 = 1210,
  TP_FREE_TEXT_3 = 1220,
  TP_IMAGE_1 = 1250,
  TP_IMAGE_2 = 1260,
  TP_IMAGE_3 = 1270,
  // Offsets within a run of six.
  TP_RUN_SHOW = 0,
  TP_RUN_CONTENT = 1,
  TP_RUN_X = 2,
  TP_RUN_Y = 3,
  TP_RUN_SIZE = 4,
  TP_RUN_OPACITY = 5,
};
// What a new shader's container holds: read in place of a slide's shader that is missing.
const BaseContainer& TestPatternShaderDefaults();

// A rasterised text shared by every shader that shows it; the ink box is where the text
// or its outline has any coverage (width, height, -1, -1 without ink).
struct MireTextRaster {
  kestrune::mire::TextRaster glyphs;
  Int32 inkX0 = 0, inkY0 = 0, inkX1 = -1, inkY1 = -1;
};

// A decoded picture reduced for its drawn width: RGBA8 rows top first, colour
// premultiplied by alpha. 0 x 0 when the file could not be read.
struct MireImageRaster {
  Int32 width = 0;
  Int32 height = 0;
  std::vector<uint8_t> rgba;
};

// The card as loaded from a shader's parameters, and everything that composes its
// pixels. A render samples the shader's own instance; previews and bakes load one of
// their own so that they never rewrite what render threads are reading.
class TestPatternCard {
public:
  struct TextLayer {
    Bool ok = false;
    Int32 x = 0, y = 0;          // card position of the raster's top-left pixel
    Int32 width = 0, height = 0;
    std::shared_ptr<MireTextRaster> raster;
    maxon::Vec3 color{1, 1, 1};
    maxon::Vec3 outlineColor{0, 0, 0};
    Float opacity = 1;
    Float outlineOpacity = 1;
  };
  struct ImageLayer {
    Bool ok = false;
    Float x = 0, y = 0;          // card position of the top-left corner
    Float width = 0, height = 0; // drawn size in card pixels
    std::shared_ptr<const MireImageRaster> raster;
    Float opacity = 1;
  };

  kestrune::mire::Params params;
  Bool greyscale = false;
  Bool invert = false;
  Bool linearWorkflow = false;
  TextLayer textLayers[8];    // card label, name, info line, resolution, ratio, free texts 1 to 3
  ImageLayer imageLayers[3];

  // Where the three free texts sit by default, one line apart.
  static constexpr Float kFreeTextY[3] = {0.78, 0.84, 0.90};

  // Reads every parameter the card needs (missing ids take their defaults) and rebuilds
  // the layers.
  void LoadParams(const BaseContainer* data, const BaseDocument* doc, Bool linear);

  void BuildTextLayers(const BaseContainer* data, Int32 width, Int32 height);
  void BuildImageLayers(const BaseContainer* data, const BaseDocument* doc, Int32 width, Int32 height);
  static void BuildTextLayer(TextLayer& layer, const String& text, Float size, Float anchorX, Float anchorY,
                             Float outlinePx, const maxon::Vec3& color, const maxon::Vec3& outlineColor, Float opacity,
                             Int32 width, Int32 height, Float inkHeight, Float outlineRel, Float outlineOpacity);
  static String BuildResString(Int32 width, Int32 height);
  static String BuildRatioString(Int32 ratioW, Int32 ratioH, Int32 width, Int32 height);

  // Drops the layers' shares of the cached rasters; params and flags stay.
  void ClearLayers();

  // The colour of card point (x, y) (card pixels, y down) with every edge ramped over aa.
  maxon::Vec3 ComposePixel(const kestrune::mire::Params& p, Float x, Float y, Float aa) const;
  void ComposeImages(maxon::Vec3& c, Float x, Float y) const;
  // Average of up to 4 x 4 samples over a footprint of F card pixels.
  maxon::Vec3 ComposeFootprint(Float x, Float y, Float footprint) const;
  // Bilinear coverage (0 to 1) of a w x h byte raster at (x, y), pixel centres at +0.5.
  static Float SampleCov(const std::vector<uint8_t>& cov, Int32 w, Int32 h, Float x, Float y);
};

class TestPatternShader : public ShaderData, public TestPatternCard {
public:
  static NodeData* Alloc();

  Bool Init(GeListNode* node, Bool isCloneInit) override;
  INITRENDERRESULT InitRender(BaseShader* sh, const InitRenderStruct& irs) override;
  void FreeRender(BaseShader* sh) override;
  Vector Output(BaseShader* sh, ChannelData* cd) override;
  Int32 GetRenderInfo(BaseShader* sh) override;

  // The viewport preview: its size for a requested size code, and its pixels.
  Bool GetGLImageSize(BaseShader* sh, BaseDocument* doc, Int32 requested, Bool flag, Int32& w, Int32& h) override;
  Bool InitGLImage(BaseShader* sh, BaseDocument* doc, BaseThread* thread, BaseBitmap* bitmap, Bool, Int32,
                   Bool linear) override;

  // How many card pixels one rendered pixel covers along a shadow ray through the card.
  Bool ShadowRayFootprintPx(ChannelData* cd, Float& footprint) const;

private:
  // The render this shader was last readied for, numbered across the process: what the
  // shadow rays' search for their light keeps per render.
  UInt64 render_ = 0;

public:

  // Bakes the uv rectangle into the bitmap as sRGB; outside [0, 1] stays black.
  Bool BakeRegion(BaseShader* sh, BaseBitmap* bitmap, Float uMin, Float vMin, Float uMax, Float vMax);
};

Bool TestPatternBakeRegion(BaseShader* shader, BaseBitmap* bitmap, Float uMin, Float vMin, Float uMax, Float vMax);

// sRGB transfer through tables built once per process; NaN reads like a value below 0.
Float SRGBToLinear(Float c);
UChar LinearToSRGBByte(Float c);

// The font the card's texts are drawn with; empty when none was found.
const std::vector<uint8_t>& MireFontBytes();

// The process-wide raster caches (exposed for tests).
std::shared_ptr<MireTextRaster> SharedTextRaster(const kestrune::mire::TextField& field, Int32 width, Int32 height);
std::shared_ptr<const MireImageRaster> SharedImageRaster(const Filename& file, Int32 targetWidth);
MireCacheStats TextRasterCacheStats();
MireCacheStats ImageRasterCacheStats();

// While one lives, the raster caches evict nothing: for a run that sets up the same cards
// for render after render (a planning run's views and report frames), so that each card's
// texts and pictures are made once. Main thread.
class MireRasterKeep {
public:
  MireRasterKeep();
  ~MireRasterKeep();
  MireRasterKeep(const MireRasterKeep&) = delete;
  MireRasterKeep& operator=(const MireRasterKeep&) = delete;
};

} // namespace cinema
