#pragma once

#include <stb/stb_truetype.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fontcheck {

// A TrueType font whose tables were range-checked before stb_truetype reads
// them. stb_truetype trusts every count, offset and glyph id in the file, so a
// damaged or hostile font would make it read far outside the bytes; here every
// table, character map (its search fields, and every glyph id it can yield
// below the glyph count), metric, kerning table and glyph outline that it will
// read is first checked to lie inside the file. Only outline (glyf) fonts are
// taken.
//
// Keeps a pointer to the caller's bytes, which must outlive it. Used by one
// thread at a time (the text rasteriser makes one per call).
class CheckedFont {
 public:
  // Checks the file and initialises stb_truetype's state on its first font.
  // False, with the reason in `error` when given, for anything out of range.
  bool Open(const uint8_t* bytes, int len, std::string* error = nullptr);

  // Valid after a successful Open.
  const stbtt_fontinfo& Info() const { return info_; }

  // The glyph of a code point, its outline (and those of its components)
  // checked. False when the font maps the code point to a glyph it does not
  // hold, or when the outline reads past its table.
  bool Glyph(int codePoint, int* glyph);

  // Whether a glyph id is in the font and its outline (with its components)
  // can be measured and drawn.
  bool GlyphUsable(int glyph);

 private:
  struct Range {
    uint32_t begin = 0;
    uint32_t end = 0;  // one past the table's last byte
  };

  bool Fail(std::string* error, const char* why);
  bool Inside(const Range& r, uint64_t pos, uint64_t n) const { return pos >= r.begin && pos + n <= r.end; }
  enum class Table { kMissing, kOutside, kFound };
  Table FindTable(const char* tag, Range* out) const;
  bool CheckCharMap(const Range& cmap, std::string* error);
  // Every glyph id the segment map's glyph arrays hold is below the glyph count.
  bool CheckSegmentArrays(uint64_t map, uint32_t segments);
  bool CheckKerning(std::string* error);
  bool CheckPairPositioning(const Range& gpos, uint32_t table, std::string* error);
  // Vertices stb_truetype builds for a glyph (components included), or -1
  // when the outline is damaged, cyclic, too deep, too large or reaches
  // outside the box in its header.
  int64_t OutlineCost(int glyph, int depth);

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t fontStart_ = 0;
  uint32_t indexMap_ = 0;
  int numGlyphs_ = 0;
  int locaFormat_ = 0;
  Range loca_;
  Range glyf_;
  Range cmap_;
  stbtt_fontinfo info_{};
  // What the check found of one glyph's outline.
  struct Outline {
    enum State : uint8_t { kUnchecked, kChecking, kDamaged, kGood } state = kUnchecked;
    int height = 0;       // component nesting below the glyph
    int64_t cost = 0;     // vertices stb_truetype builds for it
    bool inked = false;   // has points
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // box of its points as drawn
  };
  std::vector<Outline> outlines_;
};

}  // namespace fontcheck
