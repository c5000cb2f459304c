// "Projector DB Texture": catalogue textures and painted casing textures in materials.
#include "shader/projectortexture_shader.h"

#include "ground/host_ptr.h"
#include "ground/plugin_registrations.h"
#include "database/shared_projector_database.h"
#include "ground/command_icons.h"

#include "ProceduralCasingTexture.h"
#include "ProjectorDatabase.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace cinema {
namespace {

// Turns a catalogue texture or a painted casing into an 8-bit RGB picture and samples it with
// bilinear filtering in linear light. InitRender prepares the linear fallback colour, the tint,
// the sRGB table and the picture, and must run before Output, which reads those members and
// changes none. When no picture could be made, hasTexture stays false and Output gives the tinted
// fallback. FreeRender drops the picture again.
constexpr Int32 kCasingTextureLimit = 2048;

Float SrgbToLinear(Float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 1;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

NodeData* ProjectorTextureShader::Alloc() { return new (std::nothrow) ProjectorTextureShader(); }

Bool ProjectorTextureShader::Init(GeListNode* node, Bool isCloneInit) {
  if (!node) return false;
  // A clone returns before the defaults are written, so they cannot overwrite values it carries
  // over.
  if (isCloneInit) return true;
  auto* list = dynamic_cast<BaseList2D*>(node);
  BaseContainer* data = list ? list->GetDataInstance() : nullptr;
  if (!data) return false;
  data->SetInt32(PTEX_TEXTURE_ID, 0);
  data->SetVector(PTEX_FALLBACK_COLOR, Vector(0.5, 0.5, 0.5));
  data->SetVector(PTEX_TINT, Vector(1, 1, 1));
  return true;
}

INITRENDERRESULT ProjectorTextureShader::InitRender(BaseShader* sh, const InitRenderStruct& irs) {
  (void)irs;
  const BaseContainer* data = sh ? sh->GetDataInstance() : nullptr;
  if (!data) return INITRENDERRESULT::UNKNOWNERROR;
  const Vector fallback = data->GetVector(PTEX_FALLBACK_COLOR, Vector(0, 0, 0));
  // The fallback is stored as sRGB and converted here, because Output works in linear light; the
  // tint below is a plain factor and is used as stored.
  fallbackColor = {SrgbToLinear(fallback.x), SrgbToLinear(fallback.y), SrgbToLinear(fallback.z)};
  tint = data->GetVector(PTEX_TINT, Vector(1, 1, 1));
  // One entry for each byte value, so Output looks a texel up instead of calling pow for it.
  for (int i = 0; i < 256; ++i) srgbToLinear[i] = SrgbToLinear(i / 255.0);
  if (data->GetFloat(PTEX_CASING_WIDTH, 0) > 0) DrawCasingTexture(*data);
  else DecodeTexture(data->GetInt32(PTEX_TEXTURE_ID, 0));
  return INITRENDERRESULT::OK;
}

void ProjectorTextureShader::FreeRender(BaseShader* sh) {
  (void)sh;
  ClearPicture();
}

Int32 ProjectorTextureShader::GetRenderInfo(BaseShader* sh) {
  (void)sh;
  return 0;
}

void ProjectorTextureShader::ClearPicture() {
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(pixels);
  texWidth = 0;
  texHeight = 0;
  hasTexture = false;
}

void ProjectorTextureShader::DrawCasingTexture(const BaseContainer& data) {
  ClearPicture();
  kestrune::ProceduralProjectorBody body;
  body.width = data.GetFloat(PTEX_CASING_WIDTH, 0);
  body.height = data.GetFloat(PTEX_CASING_HEIGHT, 0);
  body.depth = data.GetFloat(PTEX_CASING_DEPTH, 0);
  body.lensOffsetX = data.GetFloat(PTEX_LENS_OFFSET_X, 0);
  body.lensOffsetY = data.GetFloat(PTEX_LENS_OFFSET_Y, 0);
  const bool label = !data.GetBool(PTEX_NO_BRAND_LABEL, false);
  const auto image = kestrune::RenderProceduralCasingTexture(body, data.GetFloat(PTEX_LENS_DIAMETER, 0),
                                                             kCasingTextureLimit, label);
  // An image with fewer bytes than its size promises is refused, since Output indexes by width and
  // height without checking the buffer.
  if (image.pixels.empty() || image.pixels.size() < size_t(image.width) * size_t(image.height)) return;
  pixels.resize(image.pixels.size() * 3);
  // The painted casing has one grey byte per pixel; it is repeated into R, G and B so that Output
  // needs a single layout.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    pixels[3 * i] = pixels[3 * i + 1] = pixels[3 * i + 2] = image.pixels[i];
  texWidth = image.width;
  texHeight = image.height;
  hasTexture = true;
}

BaseBitmap* ProjectorTextureShader::DecodeTextureBitmap(Int32 id) {
  if (id <= 0) return nullptr;
  const auto db = GetSharedProjectorDatabase();  // held until the bytes are decoded
  if (!db) return nullptr;
  kestrune::TextureBlob blob;
  if (!db->GetTextureBlob(id, blob) || blob.data.empty()) return nullptr;
  HostPtr<BaseBitmap> bmp(BaseBitmap::Alloc());
  if (!bmp) return nullptr;
  Filename memory;
  // The file name reads straight from the blob's bytes, so blob has to outlive the Init call
  // below.
  memory.SetMemoryReadMode(blob.data.data(), Int(blob.data.size()), false);
  if (bmp->Init(memory, -1) != IMAGERESULT::OK) return nullptr;
  return bmp.release();
}

void ProjectorTextureShader::DecodeTexture(Int32 id) {
  ClearPicture();
  HostPtr<BaseBitmap> bmp(DecodeTextureBitmap(id));
  if (!bmp) return;
  const Int32 bw = bmp->GetBw(), bh = bmp->GetBh();
  if (bw <= 0 || bh <= 0) return;
  pixels.resize(size_t(bw) * size_t(bh) * 3);
  for (Int32 y = 0; y < bh; ++y) {
    for (Int32 x = 0; x < bw; ++x) {
      UInt16 r = 0, g = 0, b = 0;
      bmp->GetPixel(x, y, &r, &g, &b);
      uint8_t* px = &pixels[(size_t(y) * size_t(bw) + size_t(x)) * 3];
      // Whole values up to 255 pass unchanged (254 becomes 254.5 and is cut to 254); larger ones
      // stop at 255.
      px[0] = uint8_t(std::clamp(r + 0.5, 0.0, 255.0));
      px[1] = uint8_t(std::clamp(g + 0.5, 0.0, 255.0));
      px[2] = uint8_t(std::clamp(b + 0.5, 0.0, 255.0));
    }
  }
  texWidth = bw;
  texHeight = bh;
  hasTexture = true;
}

Vector ProjectorTextureShader::Output(BaseShader* sh, ChannelData* cd) {
  (void)sh;
  if (!hasTexture || !cd || texWidth <= 0 || texHeight <= 0) {
    return {fallbackColor.x * tint.x, fallbackColor.y * tint.y, fallbackColor.z * tint.z};
  }
  // A coordinate that is not a finite number samples the top-left texel.
  const Float u = std::isfinite(cd->p.x) ? cd->p.x - std::floor(cd->p.x) : 0.0;
  const Float v = std::isfinite(cd->p.y) ? cd->p.y - std::floor(cd->p.y) : 0.0;
  // Texel centres lie at half positions, hence the 0.5. With 4 texels, u = 0.5 gives fx = 1.5:
  // texels 1 and 2, half each. At u = 0, fx = -0.5 and both columns clamp to 0.
  const Float fx = u * texWidth - 0.5, fy = v * texHeight - 0.5;
  const Float x0f = std::floor(fx), y0f = std::floor(fy);
  const Float a = fx - x0f, b = fy - y0f;
  // Edges clamp: the picture is not wrapped for filtering.
  auto clampX = [&](Float x) { return size_t(std::clamp(x, 0.0, Float(texWidth - 1))); };
  auto clampY = [&](Float y) { return size_t(std::clamp(y, 0.0, Float(texHeight - 1))); };
  const size_t x0 = clampX(x0f), x1 = clampX(x0f + 1), y0 = clampY(y0f), y1 = clampY(y0f + 1);
  const size_t w = size_t(texWidth);
  Float out[3];
  for (int ch = 0; ch < 3; ++ch) {
    // Texels are made linear before they are blended, so halfway between black and white is 0.5 in
    // linear light.
    auto T = [&](size_t x, size_t y) { return srgbToLinear[pixels[(y * w + x) * 3 + size_t(ch)]]; };
    out[ch] = (1 - b) * ((1 - a) * T(x0, y0) + a * T(x1, y0)) + b * ((1 - a) * T(x0, y1) + a * T(x1, y1));
  }
  return {out[0] * tint.x, out[1] * tint.y, out[2] * tint.z};
}

Bool RegisterProjectorTextureShader() {
  if (!RegisterShaderPlugin(ID_PROJECTORTEXTURE_SHADER, String("Projector DB Texture"), 0,
                            ProjectorTextureShader::Alloc, String("Xprojectortexture"), 0))
    return false;
  // A missing icon does not fail the registration.
  if (const BwIconPtr icon{BwMakeCommandIcon(BwIcon::DB_TEXTURE)})
    RegisterIcon(ID_PROJECTORTEXTURE_SHADER, icon.get(), 0, 0, -1, -1, 3);
  return true;
}

} // namespace cinema
