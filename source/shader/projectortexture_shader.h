// "Projector DB Texture": a projector body's texture from the catalogue, or a custom
// casing's painted texture, as a material shader. The picture is made once per render
// (InitRender) and sampled from every render thread (Output).
#pragma once

#include <cinema/cinema.h>
#include <cinema/shading.h>

#include <cstdint>
#include <vector>

namespace cinema {

constexpr Int32 ID_PROJECTORTEXTURE_SHADER = 1069828;

// Parameters. A casing width above 0 selects the painted casing over the catalogue texture;
// the casing sizes are metres.
enum : Int32 {
  PTEX_TEXTURE_ID = 1000,
  PTEX_FALLBACK_COLOR = 1001,
  PTEX_TINT = 1002,
  PTEX_CASING_WIDTH = 1003,
  PTEX_CASING_HEIGHT = 1004,
  PTEX_CASING_DEPTH = 1005,
  PTEX_LENS_OFFSET_X = 1006,
  PTEX_LENS_OFFSET_Y = 1007,
  PTEX_LENS_DIAMETER = 1008,
  PTEX_NO_BRAND_LABEL = 1009,
};

class ProjectorTextureShader : public ShaderData {
public:
  static NodeData* Alloc();

  Bool Init(GeListNode* node, Bool isCloneInit) override;
  INITRENDERRESULT InitRender(BaseShader* sh, const InitRenderStruct& irs) override;
  void FreeRender(BaseShader* sh) override;
  Vector Output(BaseShader* sh, ChannelData* cd) override;
  Int32 GetRenderInfo(BaseShader* sh) override;

  void DrawCasingTexture(const BaseContainer& data);
  void DecodeTexture(Int32 id);
  // The catalogue texture decoded by the host, or null; the caller frees it.
  static BaseBitmap* DecodeTextureBitmap(Int32 id);

  std::vector<uint8_t> pixels;  // texWidth x texHeight x 3, rows top first
  Int32 texWidth = 0;
  Int32 texHeight = 0;
  Bool hasTexture = false;
  Float srgbToLinear[256] = {};
  maxon::Vec3 fallbackColor{0.5, 0.5, 0.5};  // linear
  maxon::Vec3 tint{1, 1, 1};

private:
  void ClearPicture();
};

} // namespace cinema
