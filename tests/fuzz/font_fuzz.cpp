// Feeds arbitrary bytes as a TrueType font to the shared font check and to what draws
// with the fonts it passes: glyph by glyph through stb_truetype, the test card's text
// rasteriser, and the host's text measuring and drawing. Nothing may read outside the
// bytes, whatever the check lets through.
#include <cinema/cinema.h>

#include "MireText.h"
#include "fontcheck/FontCheck.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Letters, a digit, a space, a composite, a dash, a character from the fallback faces,
// the end of the basic plane and the last code point.
constexpr int kCodePoints[] = {'A', 'g', '0', ' ', 0xC4, 0x2014, 0x2913, 0xFFFF, 0x10FFFF};
const char* const kText = "Ag0 \xC3\x84\xE2\x80\x94\xE2\xA4\x93\xEF\xBF\xBF";

void DrawGlyphs(const std::uint8_t* data, std::size_t size) {
  fontcheck::CheckedFont font;
  if (!font.Open(data, static_cast<int>(size))) return;
  const stbtt_fontinfo& info = font.Info();
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, 24.0f);
  int previous = -1;
  std::vector<unsigned char> pixels;
  for (const int codePoint : kCodePoints) {
    int glyph = 0;
    if (!font.Glyph(codePoint, &glyph)) continue;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
    if (previous >= 0) stbtt_GetGlyphKernAdvance(&info, previous, glyph);
    previous = glyph;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || w > 512 || h > 512) continue;
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    stbtt_MakeGlyphBitmap(&info, pixels.data(), w, h, w, scale, scale, glyph);
  }
}

void DrawOnTheCard(const std::uint8_t* data, std::size_t size) {
  kestrune::mire::TextField field;
  field.text = kText;
  field.size = 0.1;
  field.outlinePx = 1;
  kestrune::mire::RasterizeField(field, 160, 90, data, static_cast<int>(size));
}

// The host reads fonts from files and keeps each path's face: every input gets its own.
void DrawInTheHost(const std::uint8_t* data, std::size_t size) {
  static int serial = 0;
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
      ("bw_font_fuzz_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + ".ttf");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  cinema::GeClipMap* map = cinema::GeClipMap::Alloc();
  if (map && map->Init(96, 32, 32) == cinema::IMAGERESULT::OK) {
    cinema::BaseContainer description;
    description.SetString(cinema::FONT_PATH, cinema::String(path.string()));
    map->SetFont(&description, 18);
    map->SetColor(255, 255, 255);
    const cinema::String text(kText);
    map->GetTextWidth(text);
    map->GetTextHeight();
    map->TextAt(1, 1, text);
  }
  cinema::GeClipMap::Free(map);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  DrawGlyphs(data, size);
  DrawOnTheCard(data, size);
  DrawInTheHost(data, size);
  return 0;
}
