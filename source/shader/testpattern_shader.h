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

} // namespace cinema
