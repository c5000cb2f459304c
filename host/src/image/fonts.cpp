#include "fonts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace hostfont {

namespace {

constexpr size_t kMaxFontBytes = 64u << 20;

struct Reader {
  const std::vector<unsigned char>& d;
  bool In(uint64_t off, uint64_t len) const { return off + len <= d.size(); }
  uint16_t U16(uint64_t off) const { return uint16_t(d[off] << 8 | d[off + 1]); }
  int16_t S16(uint64_t off) const { return int16_t(U16(off)); }
  uint32_t U32(uint64_t off) const { return uint32_t(d[off]) << 24 | uint32_t(d[off + 1]) << 16 | uint32_t(d[off + 2]) << 8 | d[off + 3]; }
};

struct Table {
  uint64_t off = 0, len = 0;
  bool found = false;
};

bool Fail(std::string& why, const std::string& text) {
  why = text;
  return false;
}

// Size in bytes of a simple glyph's outline data, or false when it runs past len.
bool CheckSimpleGlyph(const Reader& r, uint64_t g, uint64_t len, int contours) {
  uint64_t p = 10;
  if (p + 2ull * contours + 2 > len) return false;
  int points = 0;
  int last = -1;
  for (int c = 0; c < contours; ++c) {
    const int end = r.U16(g + p + 2ull * c);
    if (end < last) return false;
    last = end;
  }
  points = last + 1;
  p += 2ull * contours;
  const uint16_t instr = r.U16(g + p);
  p += 2 + instr;
  if (p > len) return false;
  // Flags with repeats, counting the coordinate bytes they call for.
  uint64_t xBytes = 0, yBytes = 0;
  for (int i = 0; i < points;) {
    if (p >= len) return false;
    const uint8_t f = r.d[g + p++];
    int repeat = 0;
    if (f & 8) {
      if (p >= len) return false;
      repeat = r.d[g + p++];
    }
    const int n = std::min(points - i, repeat + 1);
    xBytes += uint64_t(n) * ((f & 2) ? 1 : (f & 16) ? 0 : 2);
    yBytes += uint64_t(n) * ((f & 4) ? 1 : (f & 32) ? 0 : 2);
    i += repeat + 1;
  }
  return p + xBytes + yBytes <= len;
}

bool CheckCompositeGlyph(const Reader& r, uint64_t g, uint64_t len, uint16_t numGlyphs, std::vector<uint16_t>& refs) {
  uint64_t p = 10;
  for (;;) {
    if (p + 4 > len) return false;
    const uint16_t flags = r.U16(g + p);
    const uint16_t index = r.U16(g + p + 2);
    if (index >= numGlyphs) return false;
    refs.push_back(index);
    p += 4;
    p += (flags & 1) ? 4 : 2;
    if (flags & 8) p += 2;
    else if (flags & 0x40) p += 4;
    else if (flags & 0x80) p += 8;
    if (p > len) return false;
    if (!(flags & 0x20)) return true;
  }
}

bool CheckCmapSubtable(const Reader& r, uint64_t cmap, uint64_t cmapLen, uint64_t sub) {
  if (sub + 4 > cmapLen) return false;
  const uint64_t s = cmap + sub;
  const uint16_t format = r.U16(s);
  switch (format) {
    case 0: return sub + 262 <= cmapLen;
    case 6: {
      if (sub + 10 > cmapLen) return false;
      return sub + 10 + 2ull * r.U16(s + 8) <= cmapLen;
    }
    case 4: {
      if (sub + 14 > cmapLen) return false;
      const uint64_t length = r.U16(s + 2);
      const uint16_t segX2 = r.U16(s + 6);
      if (segX2 == 0 || (segX2 & 1)) return false;
      const uint64_t seg = segX2 / 2;
      // endCode, reserved pad, startCode, idDelta, idRangeOffset arrays.
      if (16 + 8 * seg > length || sub + length > cmapLen) return false;
      const uint64_t endCode = s + 14, startCode = endCode + segX2 + 2, rangeOff = startCode + 2ull * segX2;
      for (uint64_t i = 0; i < seg; ++i) {
        const uint16_t end = r.U16(endCode + 2 * i), start = r.U16(startCode + 2 * i);
        const uint16_t ro = r.U16(rangeOff + 2 * i);
        if (ro == 0 || start > end) continue;
        // Glyph ids for start..end are read at rangeOff + 2i + ro + 2(c - start).
        const uint64_t last = rangeOff + 2 * i + ro + 2ull * (end - start) + 2;
        if (last > s + length) return false;
      }
      return true;
    }
    case 12:
    case 13: {
      if (sub + 16 > cmapLen) return false;
      const uint64_t groups = r.U32(s + 12);
      return groups <= (cmapLen - sub - 16) / 12;
    }
    default:
      return true;  // stb_truetype does not read other formats
  }
}

} // namespace

bool ValidateTrueType(const std::vector<unsigned char>& data, std::string& why) {
  const Reader r{data};
  if (data.size() < 12) return Fail(why, "font: file too short");
  if (data.size() > kMaxFontBytes) return Fail(why, "font: file too large");
  const uint32_t version = r.U32(0);
  if (version != 0x00010000 && version != 0x74727565) return Fail(why, "font: not a TrueType font");
  const uint16_t numTables = r.U16(4);
  if (numTables == 0 || numTables > 128 || !r.In(12, 16ull * numTables)) return Fail(why, "font: bad table directory");
  std::map<std::string, Table> tables;
  for (uint16_t i = 0; i < numTables; ++i) {
    const uint64_t rec = 12 + 16ull * i;
    const std::string tag(reinterpret_cast<const char*>(&data[rec]), 4);
    Table t{r.U32(rec + 8), r.U32(rec + 12), true};
    if (!r.In(t.off, t.len)) return Fail(why, "font: table " + tag + " outside the file");
    tables[tag] = t;
  }
  for (const char* need : {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf"})
    if (!tables[need].found) return Fail(why, std::string("font: no ") + need + " table");
  const Table head = tables["head"], hhea = tables["hhea"], hmtx = tables["hmtx"], maxp = tables["maxp"],
              loca = tables["loca"], glyf = tables["glyf"], cmap = tables["cmap"];
  if (head.len < 54 || hhea.len < 36 || maxp.len < 6 || cmap.len < 4) return Fail(why, "font: table too short");
  const uint16_t unitsPerEm = r.U16(head.off + 18);
  const int16_t locFormat = r.S16(head.off + 50);
  if (unitsPerEm < 16 || unitsPerEm > 16384 || (locFormat != 0 && locFormat != 1)) return Fail(why, "font: bad head table");
  const uint16_t numGlyphs = r.U16(maxp.off + 4);
  const uint16_t hMetrics = r.U16(hhea.off + 34);
  if (numGlyphs == 0 || hMetrics == 0 || hMetrics > numGlyphs) return Fail(why, "font: bad glyph counts");
  if (hmtx.len < 4ull * hMetrics + 2ull * (numGlyphs - hMetrics)) return Fail(why, "font: hmtx too short");
  const uint64_t entry = locFormat == 0 ? 2 : 4;
  if (loca.len < entry * (numGlyphs + 1ull)) return Fail(why, "font: loca too short");
  auto locaAt = [&](uint64_t i) { return locFormat == 0 ? 2ull * r.U16(loca.off + 2 * i) : uint64_t(r.U32(loca.off + 4 * i)); };
  std::vector<std::vector<uint16_t>> refs(numGlyphs);
  for (uint64_t gi = 0; gi < numGlyphs; ++gi) {
    const uint64_t a = locaAt(gi), b = locaAt(gi + 1);
    if (b < a || b > glyf.len) return Fail(why, "font: bad loca entry");
    const uint64_t len = b - a;
    if (len == 0) continue;
    if (len < 10) return Fail(why, "font: glyph too short");
    const uint64_t g = glyf.off + a;
    const int16_t contours = r.S16(g);
    const bool ok = contours >= 0 ? CheckSimpleGlyph(r, g, len, contours)
                                  : CheckCompositeGlyph(r, g, len, numGlyphs, refs[gi]);
    if (!ok) return Fail(why, "font: damaged glyph " + std::to_string(gi));
  }
  // Composite glyphs must not refer to themselves through any chain.
  std::vector<int> state(numGlyphs, 0);  // 0 new, 1 on the path, 2 done
  std::function<bool(uint16_t, int)> acyclic = [&](uint16_t gi, int depth) {
    if (state[gi] == 2) return true;
    if (state[gi] == 1 || depth > 16) return false;
    state[gi] = 1;
    for (uint16_t c : refs[gi])
      if (!acyclic(c, depth + 1)) return false;
    state[gi] = 2;
    return true;
  };
  for (uint16_t gi = 0; gi < numGlyphs; ++gi)
    if (!acyclic(gi, 0)) return Fail(why, "font: composite glyphs refer to themselves");
  const uint16_t encodings = r.U16(cmap.off + 2);
  if (4 + 8ull * encodings > cmap.len) return Fail(why, "font: bad cmap");
  bool unicode = false;
  for (uint16_t i = 0; i < encodings; ++i) {
    const uint64_t rec = cmap.off + 4 + 8ull * i;
    const uint16_t platform = r.U16(rec), enc = r.U16(rec + 2);
    const bool used = platform == 0 || (platform == 3 && (enc == 1 || enc == 10));
    if (!used) continue;
    if (!CheckCmapSubtable(r, cmap.off, cmap.len, r.U32(rec + 4))) return Fail(why, "font: damaged cmap");
    unicode = true;
  }
  if (!unicode) return Fail(why, "font: no Unicode character map");
  return true;
}

namespace {

// A name of the name table: platform 3 (UTF-16BE) preferred, then platform 1 (Roman).
std::string ReadName(const std::vector<unsigned char>& data, int wanted) {
  const Reader r{data};
  const uint16_t numTables = r.U16(4);
  for (uint16_t i = 0; i < numTables; ++i) {
    const uint64_t rec = 12 + 16ull * i;
    if (std::string(reinterpret_cast<const char*>(&data[rec]), 4) != "name") continue;
    const uint64_t off = r.U32(rec + 8), len = r.U32(rec + 12);
    if (len < 6 || !r.In(off, len)) return {};
    const uint16_t count = r.U16(off + 2), strings = r.U16(off + 4);
    if (6 + 12ull * count > len) return {};
    std::string roman;
    for (uint16_t k = 0; k < count; ++k) {
      const uint64_t n = off + 6 + 12ull * k;
      const uint16_t platform = r.U16(n), id = r.U16(n + 6), slen = r.U16(n + 8), soff = r.U16(n + 10);
      if (id != wanted) continue;
      const uint64_t s = off + strings + soff;
      if (!r.In(s, slen) || s + slen > off + len) continue;
      if (platform == 3 || platform == 0) {
        std::u32string text;
        for (uint64_t j = 0; j + 1 < slen; j += 2) text += char32_t(r.U16(s + j));
        std::string out;
        for (char32_t c : text) {
          if (c < 0x80) out += char(c);
          else if (c < 0x800) { out += char(0xC0 | (c >> 6)); out += char(0x80 | (c & 0x3F)); }
          else { out += char(0xE0 | (c >> 12)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
        }
        return out;
      }
      if (platform == 1 && roman.empty())
        for (uint64_t j = 0; j < slen; ++j)
          roman += data[s + j] < 0x80 ? char(data[s + j]) : '?';
    }
    return roman;
  }
  return {};
}

struct Library {
  std::mutex lock;  // guards every member
  bool scanned = false;
  std::vector<Entry> entries;
  std::map<std::string, std::shared_ptr<const Face>> faces;
};
Library& TheLibrary() {
  static Library* lib = new Library();
  return *lib;
}

std::shared_ptr<const Face> CachedFace(Library& lib, const std::string& path) {
  if (auto it = lib.faces.find(path); it != lib.faces.end()) return it->second;
  std::string why;
  auto face = LoadFace(path, why);
  lib.faces[path] = face;  // a failure is remembered too
  return face;
}

void Scan(Library& lib) {
  if (lib.scanned) return;
  lib.scanned = true;
  std::vector<fs::path> roots = {"/usr/share/fonts", "/usr/local/share/fonts"};
  if (const char* home = std::getenv("HOME")) roots.push_back(fs::path(home) / ".fonts");
  std::set<std::string> seen;
  for (const auto& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end; it != end;
         it.increment(ec)) {
      if (ec) break;
      const fs::path p = it->path();
      std::string ext = p.extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      if (ext != ".ttf" || !it->is_regular_file(ec)) continue;
      auto face = CachedFace(lib, p.string());
      if (!face || !seen.insert(face->family + "\n" + face->style).second) continue;
      lib.entries.push_back({face->path, face->family, face->style, face->display});
    }
  }
  std::sort(lib.entries.begin(), lib.entries.end(), [](const Entry& a, const Entry& b) {
    return a.family != b.family ? a.family < b.family : a.style < b.style;
  });
}

} // namespace

std::shared_ptr<const Face> LoadFace(const std::string& path, std::string& why) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) { why = "font: cannot read " + path; return nullptr; }
  if (size > kMaxFontBytes) { why = "font: file too large"; return nullptr; }
  auto face = std::make_shared<Face>();
  face->path = path;
  face->data.resize(size);
  std::ifstream in(path, std::ios::binary);
  if (!in || (size > 0 && !in.read(reinterpret_cast<char*>(face->data.data()), std::streamsize(size)))) {
    why = "font: cannot read " + path;
    return nullptr;
  }
  if (!ValidateTrueType(face->data, why)) return nullptr;
  if (!stbtt_InitFont(&face->info, face->data.data(), 0)) {
    why = "font: not usable";
    return nullptr;
  }
  stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->lineGap);
  if (face->ascent - face->descent <= 0) { why = "font: bad vertical metrics"; return nullptr; }
  std::string family = ReadName(face->data, 16), style = ReadName(face->data, 17);
  if (family.empty()) family = ReadName(face->data, 1);
  if (style.empty()) style = ReadName(face->data, 2);
  face->family = family.empty() ? fs::path(path).stem().string() : family;
  face->style = style.empty() ? "Regular" : style;
  face->display = ReadName(face->data, 4);
  if (face->display.empty()) face->display = face->family + " " + face->style;
  return face;
}

std::vector<Entry> InstalledFonts() {
  Library& lib = TheLibrary();
  std::lock_guard guard(lib.lock);
  Scan(lib);
  return lib.entries;
}

std::shared_ptr<const Face> FaceByPath(const std::string& path) {
  Library& lib = TheLibrary();
  std::lock_guard guard(lib.lock);
  return CachedFace(lib, path);
}

std::shared_ptr<const Face> DefaultFace(bool monospaced) {
  Library& lib = TheLibrary();
  std::lock_guard guard(lib.lock);
  Scan(lib);
  const std::string family = monospaced ? "DejaVu Sans Mono" : "DejaVu Sans";
  for (const auto& e : lib.entries)
    if (e.family == family && e.style == "Book") return CachedFace(lib, e.path);
  for (const auto& e : lib.entries)
    if (e.family == family) return CachedFace(lib, e.path);
  return lib.entries.empty() ? nullptr : CachedFace(lib, lib.entries.front().path);
}

std::vector<std::shared_ptr<const Face>> FallbackFaces() {
  Library& lib = TheLibrary();
  std::lock_guard guard(lib.lock);
  Scan(lib);
  std::vector<std::shared_ptr<const Face>> out;
  // Regular faces first, the families in a fixed order, then any other DejaVu face.
  const char* order[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
  for (const char* fam : order)
    for (const auto& e : lib.entries)
      if (e.family == fam && e.style == "Book")
        if (auto f = CachedFace(lib, e.path)) out.push_back(f);
  for (const auto& e : lib.entries)
    if (e.family.rfind("DejaVu", 0) == 0)
      if (auto f = CachedFace(lib, e.path); f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  return out;
}

} // namespace hostfont
