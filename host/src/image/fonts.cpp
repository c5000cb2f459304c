/*
 * Builds the list of usable TrueType fonts and hands out loaded faces shared between callers. Scan
 * walks the font folders once and passes each .ttf file through CachedFace to LoadFace, which
 * reads the file, has it checked, records which glyphs may be drawn and takes its names. The
 * results live in one process-wide Library behind one mutex. The public lookups take that mutex
 * and then call Scan and CachedFace, which expect it to be held. LoadFace itself touches no shared
 * state and caches nothing.
 */
#include "fonts.h"

#include "fontcheck/FontCheck.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace hostfont {

namespace {

// 64 MiB, which also keeps the int cast of the size in LoadFace in range.
constexpr size_t kMaxFontBytes = 64u << 20;

// Big-endian reads at absolute file offsets. U16 and U32 do not test the range themselves, so
// offsets taken from the file go through In first.
struct Reader {
  const std::vector<unsigned char>& d;
  bool In(uint64_t off, uint64_t len) const { return off + len <= d.size(); }
  uint16_t U16(uint64_t off) const { return uint16_t(d[off] << 8 | d[off + 1]); }
  int16_t S16(uint64_t off) const { return int16_t(U16(off)); }
  uint32_t U32(uint64_t off) const { return uint32_t(d[off]) << 24 | uint32_t(d[off + 1]) << 16 | uint32_t(d[off + 2]) << 8 | d[off + 3]; }
};

// A name of the name table: platform 3 (UTF-16BE) preferred, then platform 1 (Roman).
std::string ReadName(const std::vector<unsigned char>& data, int wanted) {
  // Expects data whose table directory has already been accepted; LoadFace calls this after
  // checked.Open. An empty result means no usable name, and callers then try another id.
  const Reader r{data};
  const uint16_t numTables = r.U16(4);
  for (uint16_t i = 0; i < numTables; ++i) {
    // The directory starts after a 12-byte header with 16 bytes per table, so table 2 is at 12 +
    // 32 = 44.
    const uint64_t rec = 12 + 16ull * i;
    if (std::string(reinterpret_cast<const char*>(&data[rec]), 4) != "name") continue;
    const uint64_t off = r.U32(rec + 8), len = r.U32(rec + 12);
    if (len < 6 || !r.In(off, len)) return {};
    const uint16_t count = r.U16(off + 2), strings = r.U16(off + 4);
    // The table must hold its 6-byte header and all 12-byte records: 3 names need 42 bytes.
    if (6 + 12ull * count > len) return {};
    std::string roman;
    for (uint16_t k = 0; k < count; ++k) {
      const uint64_t n = off + 6 + 12ull * k;
      const uint16_t platform = r.U16(n), id = r.U16(n + 6), slen = r.U16(n + 8), soff = r.U16(n + 10);
      if (id != wanted) continue;
      const uint64_t s = off + strings + soff;
      // A string reaching past the table is skipped, not fatal, since another record may still
      // carry the name.
      if (!r.In(s, slen) || s + slen > off + len) continue;
      // The first Unicode match ends the search; platform 0 is read the same way as platform 3.
      if (platform == 3 || platform == 0) {
        std::u32string text;
        for (uint64_t j = 0; j + 1 < slen; j += 2) text += char32_t(r.U16(s + j));
        std::string out;
        for (char32_t c : text) {
          // Each 16-bit unit becomes one to three UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
          if (c < 0x80) out += char(c);
          else if (c < 0x800) { out += char(0xC0 | (c >> 6)); out += char(0x80 | (c & 0x3F)); }
          else { out += char(0xE0 | (c >> 12)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
        }
        return out;
      }
      // Kept only as a reserve while later records are searched for a Unicode name. Bytes above
      // ASCII become question marks.
      if (platform == 1 && roman.empty())
        for (uint64_t j = 0; j < slen; ++j)
          roman += data[s + j] < 0x80 ? char(data[s + j]) : '?';
    }
    return roman;
  }
  return {};
}

// CachedFace and Scan work on this without locking, because their callers already hold the lock.
struct Library {
  std::mutex lock;  // guards every member
  bool scanned = false;
  std::vector<Entry> entries;
  std::map<std::string, std::shared_ptr<const Face>> faces;
  std::optional<std::vector<std::shared_ptr<const Face>>> fallbacks;
};
// Never deleted, so faces can still be looked up while other statics are being destroyed.
Library& TheLibrary() {
  static Library* lib = new Library();
  return *lib;
}

// Stores null for a file that failed, so it is not read again; the reason is dropped. Equal paths
// give the same pointer, which FallbackFaces relies on to spot duplicates.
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
  // Keyed by family and style. The first file found wins, so a system font hides a copy in the
  // home folder.
  std::set<std::string> seen;
  for (const auto& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end; it != end;
         it.increment(ec)) {
      // An error ends the walk of this root only; entries found so far stay and the next root is
      // still tried.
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
  // The order also decides which font DefaultFace falls back to last.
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
  // A collection starts with its own header, which ReadName would misread as a table directory.
  if (size >= 4 && std::memcmp(face->data.data(), "ttcf", 4) == 0) {
    why = "font: a font collection";  // its names are read from its first font's directory; not listed
    return nullptr;
  }
  fontcheck::CheckedFont checked;
  std::string reason;
  if (!checked.Open(face->data.data(), int(face->data.size()), &reason)) {
    why = "font: " + reason;
    return nullptr;
  }
  // info points into data, so data must not be resized from here on, and a copied Face would still
  // point into the first one's buffer.
  face->info = checked.Info();
  // Every outline is checked now, so that drawing never meets an unchecked glyph
  // and the face stays read-only (shared between threads).
  face->drawable.resize(size_t(face->info.numGlyphs));
  for (int g = 0; g < face->info.numGlyphs; ++g) face->drawable[size_t(g)] = checked.GlyphUsable(g);
  stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->lineGap);
  // Descent is normally negative: 1900 and -500 give a height of 2400. A height of zero or less is
  // refused.
  if (face->ascent - face->descent <= 0) { why = "font: bad vertical metrics"; return nullptr; }
  // Ids 16 and 17 are the typographic family and style; the older ids 1 and 2 fill in when they
  // are missing.
  std::string family = ReadName(face->data, 16), style = ReadName(face->data, 17);
  if (family.empty()) family = ReadName(face->data, 1);
  if (style.empty()) style = ReadName(face->data, 2);
  face->family = family.empty() ? fs::path(path).stem().string() : family;
  face->style = style.empty() ? "Regular" : style;
  face->display = ReadName(face->data, 4);
  if (face->display.empty()) face->display = face->family + " " + face->style;
  return face;
}

// The first call pays for the whole scan; the caller gets a copy it can use without the lock.
std::vector<Entry> InstalledFonts() {
  Library& lib = TheLibrary();
  std::lock_guard guard(lib.lock);
  Scan(lib);
  return lib.entries;
}

// Needs no scan, so a path outside the font folders works too.
std::shared_ptr<const Face> FaceByPath(const std::string& path) {
  Library& lib = TheLibrary();
  std::lock_guard guard(lib.lock);
  return CachedFace(lib, path);
}

// Prefers the Book style, then any style of the family, then the first entry in sorted order,
// which need not be monospaced even when that was asked for.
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
  // The library is scanned once, so the list is made once.
  if (lib.fallbacks) return *lib.fallbacks;
  // Set even if nothing gets added: the optional tells an empty list from one not yet built.
  std::vector<std::shared_ptr<const Face>>& out = lib.fallbacks.emplace();
  // Regular faces first, the families in a fixed order, then any other DejaVu face.
  const char* order[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
  for (const char* fam : order)
    for (const auto& e : lib.entries)
      if (e.family == fam && e.style == "Book")
        if (auto f = CachedFace(lib, e.path)) out.push_back(f);
  // Matches any family starting with DejaVu and skips faces already added above.
  for (const auto& e : lib.entries)
    if (e.family.rfind("DejaVu", 0) == 0)
      if (auto f = CachedFace(lib, e.path); f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  return out;
}

} // namespace hostfont
