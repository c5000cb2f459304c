// The installed TrueType fonts: found by scanning the system's font folders, checked
// before stb_truetype sees them, and rasterised through it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <stb/stb_truetype.h>

namespace hostfont {

struct Face {
  std::string path;
  std::string family;
  std::string style;
  std::string display;
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};  // points into data
  std::vector<bool> drawable;  // by glyph id: the outline was checked and can be drawn
  int ascent = 0, descent = 0, lineGap = 0;

  // The glyph of a code point, or 0 when the face has none it can draw.
  int GlyphOf(char32_t c) const {
    const int g = stbtt_FindGlyphIndex(&info, int(c));
    return g > 0 && size_t(g) < drawable.size() && drawable[size_t(g)] ? g : 0;
  }
};

// Reads a font file and checks every table, character map and outline stb_truetype will
// read (the check the library shares); null with a reason when it cannot be used.
std::shared_ptr<const Face> LoadFace(const std::string& path, std::string& why);

struct Entry {
  std::string path, family, style, display;
};
// Every usable installed font, sorted by family and style.
std::vector<Entry> InstalledFonts();
// DejaVu Sans Book when installed, else the first usable font; null when there is none.
std::shared_ptr<const Face> DefaultFace(bool monospaced = false);
// A loaded face by path (cached).
std::shared_ptr<const Face> FaceByPath(const std::string& path);
// Faces to try for a glyph the chosen face lacks: the installed DejaVu faces.
std::vector<std::shared_ptr<const Face>> FallbackFaces();

} // namespace hostfont
