/*
 * Checks a font's bytes before stb_truetype parses them, then lets glyph outlines be checked one
 * at a time as they are asked for. Open resolves the font's start, ranges the tables it needs, and
 * runs the character map and kerning checks before it calls stbtt_InitFont. The checks share the
 * members for the glyph count, location format and table ranges, so Open fills these in before the
 * code that relies on them. Outlines are walked later by OutlineCost, which keeps one result per
 * glyph in outlines_. That vector is emptied first and filled last in Open, so an empty one means
 * no font is ready.
 */
#include "FontCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace fontcheck {
namespace {

// Big-endian reads; callers have checked the range.
inline uint32_t U8(const uint8_t* p) { return p[0]; }
inline uint32_t U16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
// The cast to int16_t brings back the sign: the bytes FF FE read as 65534 and become -2.
inline int32_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
// Each byte is widened to unsigned before the shift; a first byte of 0x80 or more shifted by 24 as
// a plain int would run into the sign bit.
inline uint32_t U32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Compares exactly four bytes instead of a C string, because one of the accepted tags contains
// zero bytes.
inline bool Tag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Vertices of one glyph outline, components included; far above any real glyph.
constexpr int64_t kMaxOutlineCost = int64_t{1} << 20;
// Component nesting that stb_truetype follows by recursion.
constexpr int kMaxComponentDepth = 32;

}  // namespace

// Returns false in every case, so a check can report and leave in one statement; a null error
// pointer just drops the reason.
bool CheckedFont::Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Tells an absent table from one that runs past the file, because CheckKerning accepts the first
// and rejects the second. It reads the directory without checks of its own, so Open must have
// ranged the directory first. The out range is written only for kFound.
CheckedFont::Table CheckedFont::FindTable(const char* tag, Range* out) const {
  // The first record with the tag, as stb_truetype takes it.
  const uint32_t count = U16(data_ + fontStart_ + 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = data_ + fontStart_ + 12 + 16 * i;
    if (!Tag(rec, tag)) continue;
    const uint64_t begin = U32(rec + 8);
    const uint64_t length = U32(rec + 12);
    // stb_truetype takes an offset of 0 for a missing table.
    if (begin == 0) return Table::kMissing;
    // Both values are 64-bit, so two large 32-bit fields cannot wrap round to a small sum and
    // pass.
    if (begin + length > size_) return Table::kOutside;
    out->begin = static_cast<uint32_t>(begin);
    out->end = static_cast<uint32_t>(begin + length);
    return Table::kFound;
  }
  return Table::kMissing;
}

bool CheckedFont::Open(const uint8_t* bytes, int len, std::string* error) {
  data_ = bytes;
  size_ = len > 0 ? static_cast<uint32_t>(len) : 0;
  // Dropping the old outlines first makes Glyph and GlyphUsable answer false if this Open fails,
  // even when an earlier one succeeded.
  outlines_.clear();
  if (!bytes || len < 12) return Fail(error, "font file too short");

  // The first font of the file, found the way stb_truetype finds it.
  if (Tag(bytes, "ttcf")) {
    // The offset of the first font is at bytes 12 to 15, so a collection needs four bytes more
    // than the plain header.
    if (len < 16) return Fail(error, "font collection header truncated");
    const uint32_t version = U32(bytes + 4);
    if (version != 0x00010000 && version != 0x00020000) return Fail(error, "unknown font collection version");
    // The count is taken as signed, as stb_truetype does, so one with its top bit set is negative
    // and is refused here.
    if (static_cast<int32_t>(U32(bytes + 8)) < 1) return Fail(error, "font collection holds no font");
    fontStart_ = U32(bytes + 12);
  } else if (Tag(bytes, "\0\1\0\0") || Tag(bytes, "1\0\0\0") || Tag(bytes, "typ1") || Tag(bytes, "OTTO") ||
             Tag(bytes, "true")) {
    fontStart_ = 0;
  } else {
    return Fail(error, "not a TrueType font");
  }
  if (uint64_t{fontStart_} + 12 > size_) return Fail(error, "font header outside the file");
  // Every later check is relative to fontStart_, so it has to be the very offset stb_truetype
  // picks by itself.
  if (stbtt_GetFontOffsetForIndex(bytes, 0) != static_cast<int>(fontStart_)) return Fail(error, "font offset mismatch");
  const uint32_t tables = U16(bytes + fontStart_ + 4);
  // The directory is a 12-byte header and 16 bytes per record: 10 tables need 172 bytes from the
  // font's start. FindTable relies on this check.
  if (uint64_t{fontStart_} + 12 + 16 * uint64_t{tables} > size_) return Fail(error, "table directory outside the file");
  // Fonts hold a few dozen tables; a count in the hundreds is damage, even when it fits.
  if (tables > 128) return Fail(error, "too many font tables");

  Range head, hhea, hmtx, maxp;
  // The three ranges kept as members are used after this function's own checks; the other four are
  // needed only here. A font without a glyf table stops at this loop.
  for (const auto& [tag, range] : {std::pair<const char*, Range*>{"cmap", &cmap_}, {"head", &head}, {"hhea", &hhea},
                                    {"hmtx", &hmtx}, {"maxp", &maxp}, {"loca", &loca_}, {"glyf", &glyf_}}) {
    if (FindTable(tag, range) != Table::kFound) return Fail(error, "a required font table is missing or outside the file");
  }
  // The fields read below are at offsets 18 and 50, and the 54 bytes cover both.
  if (head.end - head.begin < 54) return Fail(error, "head table too short");
  if (hhea.end - hhea.begin < 36) return Fail(error, "hhea table too short");
  if (maxp.end - maxp.begin < 6) return Fail(error, "maxp table too short");

  // Scales are sizes divided by the units per em: it must be one a font can have.
  const uint32_t unitsPerEm = U16(bytes + head.begin + 18);
  if (unitsPerEm < 16 || unitsPerEm > 16384) return Fail(error, "units per em out of range");
  locaFormat_ = S16(bytes + head.begin + 50);
  if (locaFormat_ != 0 && locaFormat_ != 1) return Fail(error, "unknown glyph location format");
  numGlyphs_ = static_cast<int>(U16(bytes + maxp.begin + 4));
  if (numGlyphs_ < 1) return Fail(error, "font holds no glyph");
  const uint64_t locaEntry = locaFormat_ == 0 ? 2 : 4;
  // There is one entry more than there are glyphs, because a glyph's end is the next glyph's
  // start. With 100 glyphs in the short format the table needs 202 bytes. OutlineCost reads both
  // entries without checking again.
  if (!Inside(loca_, loca_.begin, (uint64_t(numGlyphs_) + 1) * locaEntry)) return Fail(error, "loca table too short");
  const uint64_t longMetrics = U16(bytes + hhea.begin + 34);
  if (longMetrics < 1) return Fail(error, "font has no horizontal metrics");
  // The first glyphs have a 4-byte record of advance and bearing; the rest have a 2-byte bearing
  // and share the last advance. With 100 glyphs and 3 long records the table needs 12 + 194 = 206
  // bytes.
  const uint64_t shortMetrics = uint64_t(numGlyphs_) > longMetrics ? numGlyphs_ - longMetrics : 0;
  if (!Inside(hmtx, hmtx.begin, 4 * longMetrics + 2 * shortMetrics)) return Fail(error, "hmtx table too short");

  // Must come after numGlyphs_ is set, since the glyph ids in the map are compared with it.
  if (!CheckCharMap(cmap_, error)) return false;
  if (!CheckKerning(error)) return false;

  // The const_cast is there because stb_truetype's interface takes a non-const pointer. info_
  // keeps that pointer, so the caller's bytes have to stay in place as long as glyphs are looked
  // up.
  if (!stbtt_InitFont(&info_, const_cast<unsigned char*>(bytes), static_cast<int>(fontStart_))) {
    return Fail(error, "font not readable");
  }
  // Everything checked above must be what stb_truetype will use.
  if (info_.numGlyphs != numGlyphs_ || info_.index_map != static_cast<int>(indexMap_) ||
      info_.indexToLocFormat != locaFormat_ || info_.cff.size != 0) {
    return Fail(error, "font not readable");
  }
  // One unchecked entry per glyph, made only once everything else has passed. The vector keeps
  // this size until the next Open, which lets OutlineCost hold references into it while it
  // recurses.
  outlines_.assign(static_cast<size_t>(numGlyphs_), Outline{});
  return true;
}

// Picks one map and checks it by its format, so that whatever code point is looked up, the reads
// stay in the cmap table and the id is below numGlyphs_. Sets indexMap_, which Open later compares
// with stb_truetype's own choice.
bool CheckedFont::CheckCharMap(const Range& cmap, std::string* error) {
  if (!Inside(cmap, cmap.begin, 4)) return Fail(error, "cmap table too short");
  const uint32_t count = U16(data_ + cmap.begin + 2);
  if (!Inside(cmap, cmap.begin + 4, 8 * uint64_t{count})) return Fail(error, "cmap records outside the table");
  // The last Unicode record, as stb_truetype chooses.
  uint64_t map = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = data_ + cmap.begin + 4 + 8 * i;
    const uint32_t platform = U16(rec);
    const uint32_t encoding = U16(rec + 2);
    // There is no break, so a later matching record replaces an earlier one.
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) map = cmap.begin + uint64_t{U32(rec + 4)};
  }
  // Zero can stand for no map because FindTable never reports a table at offset 0, so the offset
  // of a chosen map is above zero.
  if (map == 0) return Fail(error, "font has no Unicode character map");
  if (!Inside(cmap, map, 2)) return Fail(error, "character map outside the cmap table");
  indexMap_ = static_cast<uint32_t>(map);
  const uint8_t* m = data_ + map;
  const uint32_t glyphs = static_cast<uint32_t>(numGlyphs_);
  switch (U16(m)) {
    case 0: {
      const uint32_t length = U16(m + 2);
      if (!Inside(cmap, map, 6) || !Inside(cmap, map, length)) return Fail(error, "character map truncated");
      for (uint32_t at = 6; at < length; ++at) {
        if (U8(m + at) >= glyphs) return Fail(error, "character map glyph id beyond the glyph count");
      }
      return true;
    }
    case 6: {
      const uint32_t entries = U16(m + 8);
      if (!Inside(cmap, map, 10) || !Inside(cmap, map, 10 + 2 * uint64_t{entries})) {
        return Fail(error, "character map truncated");
      }
      for (uint32_t k = 0; k < entries; ++k) {
        if (U16(m + 10 + 2 * k) >= glyphs) return Fail(error, "character map glyph id beyond the glyph count");
      }
      return true;
    }
    case 12:
    case 13: {
      if (!Inside(cmap, map, 16)) return Fail(error, "character map truncated");
      const uint64_t groups = U32(m + 12);
      // The group count is a full 32-bit value, so the size is worked out in 64 bits, where 12
      // times the largest count still fits.
      if (!Inside(cmap, map, 16 + 12 * groups)) return Fail(error, "character map truncated");
      const bool sequential = U16(m) == 12;
      for (uint64_t k = 0; k < groups; ++k) {
        const uint8_t* group = m + 16 + 12 * k;
        const uint64_t first = U32(group);
        const uint64_t last = U32(group + 4);
        if (first > last) continue;  // matches no code point
        // Format 12 counts glyph ids up through the group, while format 13 gives the whole group
        // one id. For code points 65 to 90 with start id 36, format 12 reaches 36 + 25 = 61 and
        // format 13 stays at 36.
        const uint64_t highest = U32(group + 8) + (sequential ? last - first : 0);
        if (highest >= glyphs) return Fail(error, "character map glyph id beyond the glyph count");
      }
      return true;
    }
    case 4: {
      if (!Inside(cmap, map, 14)) return Fail(error, "character map truncated");
      // The file stores twice the segment count, so the value is halved; the two search fields
      // halved below are stored the same way.
      const uint32_t segments = U16(m + 6) >> 1;
      const uint32_t searchRange = U16(m + 8) >> 1;
      const uint32_t entrySelector = U16(m + 10);
      const uint32_t rangeShift = U16(m + 12) >> 1;
      // The 16 bytes are the 14-byte header and a 2-byte gap after the end codes; the 8 bytes per
      // segment are its end, start, delta and range offset. Three segments need 40 bytes.
      if (segments < 1 || !Inside(cmap, map, 16 + 8 * uint64_t{segments})) return Fail(error, "character map truncated");
      // The binary search over the segment ends stays within them only when
      // its search fields agree with the segment count; no count of segments
      // needs more than 15 halvings.
      if (uint64_t{rangeShift} + std::max<uint32_t>(searchRange, 1) > segments || entrySelector > 15) {
        return Fail(error, "character map search fields out of range");
      }
      for (uint32_t k = 0; k < segments; ++k) {
        const uint32_t end = U16(m + 14 + 2 * k);
        const uint32_t start = U16(m + 16 + 2 * segments + 2 * k);
        // The range offset counts from the position of its own field, so that position is kept as
        // well as the value.
        const uint64_t rangeAt = map + 16 + 6 * uint64_t{segments} + 2 * k;
        const uint32_t rangeOffset = U16(data_ + rangeAt);
        if (start > end) continue;
        if (rangeOffset == 0) {
          // Ids are the code points plus the segment's delta, modulo 2^16: a
          // run from the first id, or one that wraps past 0xFFFF.
          const uint32_t delta = U16(m + 16 + 4 * segments + 2 * k);
          // For code points 65 to 90 with delta 65500, the lowest id is 65565 - 65536 = 29 and the
          // highest 29 + 25 = 54, so the font needs at least 55 glyphs.
          const uint32_t lowest = (start + delta) & 0xFFFF;
          const uint32_t highest = lowest + (end - start) > 0xFFFF ? 0xFFFF : lowest + (end - start);
          if (highest >= glyphs) return Fail(error, "character map glyph id beyond the glyph count");
          continue;
        }
        // Only the last id of the segment is tested. The first lies after rangeAt, which is
        // already known to be inside the table, so the ids between them are inside too.
        if (!Inside(cmap, rangeAt + rangeOffset + 2 * uint64_t{end - start}, 2)) {
          return Fail(error, "character map glyph array outside the table");
        }
      }
      // Runs after the loop because it reads the glyph arrays without range checks and depends on
      // every segment's array having passed above.
      if (!CheckSegmentArrays(map, segments)) return Fail(error, "character map glyph id beyond the glyph count");
      return true;
    }
    default:
      return Fail(error, "unsupported character map format");
  }
}

// Gathers the byte span of each segment's glyph array, sorts the spans and walks them with a mark
// of how far the ids have been checked. The stored ids are compared as they are, with no delta
// added, since stb_truetype returns them that way.
bool CheckedFont::CheckSegmentArrays(uint64_t map, uint32_t segments) {
  // Segments may share or overlap their glyph arrays: each stretch of the
  // table is read once, so a hostile map costs no more than its size.
  std::vector<std::pair<uint64_t, uint64_t>> spans[2];  // by the parity of their first byte
  for (uint32_t k = 0; k < segments; ++k) {
    const uint32_t end = U16(data_ + map + 14 + 2 * k);
    const uint32_t start = U16(data_ + map + 16 + 2 * segments + 2 * k);
    const uint64_t rangeAt = map + 16 + 6 * uint64_t{segments} + 2 * k;
    const uint32_t rangeOffset = U16(data_ + rangeAt);
    if (rangeOffset == 0 || start > end) continue;
    const uint64_t first = rangeAt + rangeOffset;
    // Ids are two bytes wide, so spans starting on even and odd bytes pair up different bytes and
    // need separate lists. Within one list, any span can carry on from the mark of another without
    // losing alignment.
    spans[first & 1].emplace_back(first, first + 2 * (uint64_t{end - start} + 1));
  }
  for (auto& list : spans) {
    std::sort(list.begin(), list.end());
    uint64_t checkedTo = 0;
    for (const auto& [first, past] : list) {
      // With spans 100 to 110 and 104 to 120, the first reads ids at 100 to 108 and the second
      // starts at 110, so the shared part is read once. A span wholly behind the mark reads
      // nothing.
      for (uint64_t at = std::max(first, checkedTo); at < past; at += 2) {
        if (U16(data_ + at) >= static_cast<uint32_t>(numGlyphs_)) return false;
      }
      checkedTo = std::max(checkedTo, past);
    }
  }
  return true;
}

// Follows the path stb_truetype takes to a kerning value and checks each offset before going
// through it. Data of a version or kind that it does not read is accepted unchecked, and a font
// with no kerning at all passes.
bool CheckedFont::CheckKerning(std::string* error) {
  // stb_truetype reads GPOS when the font has one, else the kern table.
  Range gpos;
  const Table gposFound = FindTable("GPOS", &gpos);
  if (gposFound == Table::kOutside) return Fail(error, "GPOS table outside the file");
  if (gposFound == Table::kFound) {
    const uint32_t g = gpos.begin;
    if (!Inside(gpos, g, 4)) return Fail(error, "GPOS table too short");
    if (U16(data_ + g) != 1 || U16(data_ + g + 2) != 0) return true;  // not read
    if (!Inside(gpos, g, 10)) return Fail(error, "GPOS table too short");
    const uint64_t list = g + uint64_t{U16(data_ + g + 8)};
    if (!Inside(gpos, list, 2)) return Fail(error, "GPOS lookup list outside the table");
    const uint32_t lookups = U16(data_ + list);
    if (!Inside(gpos, list + 2, 2 * uint64_t{lookups})) return Fail(error, "GPOS lookup list outside the table");
    for (uint32_t i = 0; i < lookups; ++i) {
      const uint64_t lookup = list + U16(data_ + list + 2 + 2 * i);
      if (!Inside(gpos, lookup, 6)) return Fail(error, "GPOS lookup outside the table");
      // Only pair adjustment lookups, type 2, are used for kerning; the others are passed over
      // without looking at their subtables.
      if (U16(data_ + lookup) != 2) continue;
      const uint32_t subtables = U16(data_ + lookup + 4);
      if (!Inside(gpos, lookup + 6, 2 * uint64_t{subtables})) return Fail(error, "GPOS lookup outside the table");
      for (uint32_t s = 0; s < subtables; ++s) {
        const uint64_t table = lookup + U16(data_ + lookup + 6 + 2 * s);
        // The cast loses nothing: the lookup was found inside a file whose size fits an int, and
        // the added offset is at most 65535.
        if (!CheckPairPositioning(gpos, static_cast<uint32_t>(table), error)) return false;
      }
    }
    // A GPOS table ends the check here even if none of its lookups concern pairs, because the kern
    // table is then not consulted.
    return true;
  }
  Range kern;
  const Table kernFound = FindTable("kern", &kern);
  if (kernFound == Table::kOutside) return Fail(error, "kern table outside the file");
  if (kernFound == Table::kMissing) return true;
  const uint32_t k = kern.begin;
  if (!Inside(kern, k, 4)) return Fail(error, "kern table too short");
  if (U16(data_ + k + 2) < 1) return true;
  if (!Inside(kern, k, 12)) return Fail(error, "kern table too short");
  if (U16(data_ + k + 8) != 1) return true;
  // The pairs start 18 bytes into the table and take 6 bytes each, so 100 pairs need 618 bytes.
  if (!Inside(kern, k, 18 + 6 * uint64_t{U16(data_ + k + 10)})) return Fail(error, "kern pairs outside the table");
  return true;
}

// Works out how far the coverage table can index, then checks that everything reachable with such
// an index lies inside the GPOS table. Returns true early for subtables that stb_truetype skips.
bool CheckedFont::CheckPairPositioning(const Range& gpos, uint32_t table, std::string* error) {
  const uint8_t* d = data_;
  if (!Inside(gpos, table, 4)) return Fail(error, "GPOS subtable outside the table");
  // Coverage: the largest index a lookup can return, or -1 when it returns none.
  const uint64_t coverage = table + uint64_t{U16(d + table + 2)};
  if (!Inside(gpos, coverage, 2)) return Fail(error, "GPOS coverage outside the table");
  int64_t maxIndex = -1;
  const uint32_t coverageFormat = U16(d + coverage);
  if (coverageFormat == 1) {
    if (!Inside(gpos, coverage, 4)) return Fail(error, "GPOS coverage outside the table");
    const uint32_t glyphs = U16(d + coverage + 2);
    if (!Inside(gpos, coverage + 4, 2 * uint64_t{glyphs})) return Fail(error, "GPOS coverage outside the table");
    maxIndex = int64_t{glyphs} - 1;
  } else if (coverageFormat == 2) {
    if (!Inside(gpos, coverage, 4)) return Fail(error, "GPOS coverage outside the table");
    const uint32_t ranges = U16(d + coverage + 2);
    if (!Inside(gpos, coverage + 4, 6 * uint64_t{ranges})) return Fail(error, "GPOS coverage outside the table");
    for (uint32_t r = 0; r < ranges; ++r) {
      const uint8_t* rec = d + coverage + 4 + 6 * r;
      const uint32_t first = U16(rec);
      const uint32_t last = U16(rec + 2);
      // A range hands out consecutive indexes from its own start index. Glyphs 40 to 49 with start
      // index 5 give 5 to 14, so maxIndex becomes at least 14. A range with first above last
      // matches no glyph and adds nothing.
      if (first <= last) maxIndex = std::max<int64_t>(maxIndex, int64_t{U16(rec + 4)} + last - first);
    }
  }
  // With no covered glyph the lookup leaves this subtable before it reads any pair data.
  if (maxIndex < 0) return true;

  const uint32_t format = U16(d + table);
  if (format != 1 && format != 2) return true;
  if (!Inside(gpos, table, 8)) return Fail(error, "GPOS subtable outside the table");
  // 4 and 0 mean one horizontal advance for the first glyph and nothing for the second. The sizes
  // below depend on this: 4 bytes for a pair and 2 for a class record.
  if (U16(d + table + 4) != 4 || U16(d + table + 6) != 0) return true;  // value formats not read
  if (format == 1) {
    // The offsets are indexed by coverage index, so the largest index sets the size: a maxIndex of
    // 14 needs 10 + 30 = 40 bytes.
    if (!Inside(gpos, table, 10 + 2 * (uint64_t(maxIndex) + 1))) return Fail(error, "GPOS pair sets outside the table");
    const uint32_t pairSets = U16(d + table + 8);
    // The pair-set offset and its count are read for any covered index, and
    // the pairs only below the pair-set count.
    for (int64_t ci = 0; ci <= maxIndex; ++ci) {
      const uint64_t set = table + uint64_t{U16(d + table + 10 + 2 * ci)};
      if (!Inside(gpos, set, 2)) return Fail(error, "GPOS pair set outside the table");
      if (ci < pairSets && !Inside(gpos, set + 2, 4 * uint64_t{U16(d + set)})) {
        return Fail(error, "GPOS pair set outside the table");
      }
    }
    return true;
  }
  if (!Inside(gpos, table, 16)) return Fail(error, "GPOS subtable outside the table");
  // Both class tables, one for each glyph of the pair, go through the same check. Format 1 holds 2
  // bytes per glyph after a 6-byte header, format 2 holds 6 bytes per range after a 4-byte one.
  for (const uint32_t at : {table + 8, table + 10}) {
    const uint64_t classes = table + uint64_t{U16(d + at)};
    if (!Inside(gpos, classes, 2)) return Fail(error, "GPOS class table outside the table");
    const uint32_t classFormat = U16(d + classes);
    if (classFormat == 1) {
      if (!Inside(gpos, classes, 6) || !Inside(gpos, classes + 6, 2 * uint64_t{U16(d + classes + 4)})) {
        return Fail(error, "GPOS class table outside the table");
      }
    } else if (classFormat == 2) {
      if (!Inside(gpos, classes, 4) || !Inside(gpos, classes + 4, 6 * uint64_t{U16(d + classes + 2)})) {
        return Fail(error, "GPOS class table outside the table");
      }
    }
  }
  const uint64_t class1 = U16(d + table + 12);
  const uint64_t class2 = U16(d + table + 14);
  // The records form a grid with a row per first class and a column per second class: 3 by 5
  // classes take 30 bytes after the 16-byte header.
  if (!Inside(gpos, table + 16, 2 * class1 * class2)) return Fail(error, "GPOS class records outside the table");
  return true;
}

// Walks the outline the way stb_truetype does, recursing into components, and stores cost, nesting
// and box in outlines_, so a glyph used many times is walked once. The glyph must not be negative:
// GlyphUsable filters that for outside callers, and component ids are read as unsigned.
int64_t CheckedFont::OutlineCost(int glyph, int depth) {
  if (glyph >= numGlyphs_) return 0;  // stb_truetype draws nothing for it
  const size_t slot = static_cast<size_t>(glyph);
  Outline& memo = outlines_[slot];
  // stb_truetype follows components by recursion: the nesting below a glyph
  // counts wherever the glyph is used.
  if (memo.state == Outline::kGood) return depth + memo.height <= kMaxComponentDepth ? memo.cost : -1;
  if (memo.state != Outline::kUnchecked || depth > kMaxComponentDepth) return -1;  // damaged, cyclic or too deep
  // Set before any component is visited, so a glyph that reaches itself again through its
  // components finds this state and gets -1 instead of recursing without end.
  memo.state = Outline::kChecking;
  // Stores the verdict as well as returning it, so asking for the glyph again gives -1 without
  // another walk.
  const auto damaged = [&memo] {
    memo.state = Outline::kDamaged;
    return int64_t{-1};
  };

  const uint8_t* d = data_;
  const uint64_t g = static_cast<uint64_t>(glyph);
  // The short format stores offsets divided by two: a stored 150 means byte 300 of the glyf table.
  const uint64_t off1 = locaFormat_ == 0 ? 2 * uint64_t{U16(d + loca_.begin + 2 * g)} : U32(d + loca_.begin + 4 * g);
  const uint64_t off2 =
      locaFormat_ == 0 ? 2 * uint64_t{U16(d + loca_.begin + 2 * g + 2)} : U32(d + loca_.begin + 4 * g + 4);
  int64_t cost = 0;
  int height = 0;
  // What stb_truetype will draw, in font units.
  bool inked = false;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  const auto include = [&](int32_t x, int32_t y) {
    if (!inked) {
      minX = maxX = x;
      minY = maxY = y;
      inked = true;
      return;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  };
  // Equal offsets mark a glyph with no outline, such as a space. It is good, with cost 0 and no
  // ink.
  if (off1 != off2) {
    const uint64_t at = glyf_.begin + off1;
    if (!Inside(glyf_, at, 10)) return damaged();
    const int32_t contours = S16(d + at);
    if (contours > 0) {
      const uint64_t ends = at + 10;
      if (!Inside(glyf_, ends, 2 * uint64_t(contours) + 2)) return damaged();
      const uint64_t instructions = U16(d + ends + 2 * contours);
      uint64_t pos = ends + 2 * uint64_t(contours) + 2 + instructions;
      // The last contour's end is the index of the last point, so the point count is one more.
      const int points = 1 + static_cast<int>(U16(d + ends + 2 * contours - 2));
      std::vector<uint8_t> flags(static_cast<size_t>(points));
      uint32_t flag = 0;
      uint32_t repeat = 0;
      for (int i = 0; i < points; ++i) {
        // A flag byte with bit 8 is followed by a count of further points that share it: the bytes
        // 9 and 3 describe four points.
        if (repeat == 0) {
          if (!Inside(glyf_, pos, 1)) return damaged();
          flag = U8(d + pos++);
          if (flag & 8) {
            if (!Inside(glyf_, pos, 1)) return damaged();
            repeat = U8(d + pos++);
          }
        } else {
          --repeat;
        }
        flags[static_cast<size_t>(i)] = static_cast<uint8_t>(flag);
      }
      uint64_t coordBytes = 0;
      for (const uint8_t f : flags) {
        // Bit 2 means a one-byte x. Without it, bit 16 means x is unchanged and takes no bytes,
        // and otherwise x takes two; the next line does the same for y with bits 4 and 32. This
        // total covers both coordinate loops below, which read without further checks.
        coordBytes += (f & 2) ? 1 : ((f & 16) ? 0 : 2);
        coordBytes += (f & 4) ? 1 : ((f & 32) ? 0 : 2);
      }
      if (!Inside(glyf_, pos, coordBytes)) return damaged();
      // The coordinates as stb_truetype accumulates and stores them.
      std::vector<int16_t> xs(static_cast<size_t>(points));
      int32_t x = 0;
      for (int i = 0; i < points; ++i) {
        const uint8_t f = flags[static_cast<size_t>(i)];
        if (f & 2) {
          const int32_t dx = U8(d + pos++);
          // For a one-byte step bit 16 is the sign instead: set means to the right, clear means to
          // the left.
          x += (f & 16) ? dx : -dx;
        } else if (!(f & 16)) {
          x += static_cast<int16_t>(U16(d + pos));
          pos += 2;
        }
        xs[static_cast<size_t>(i)] = static_cast<int16_t>(x);
      }
      int32_t y = 0;
      for (int i = 0; i < points; ++i) {
        const uint8_t f = flags[static_cast<size_t>(i)];
        if (f & 4) {
          const int32_t dy = U8(d + pos++);
          y += (f & 32) ? dy : -dy;
        } else if (!(f & 32)) {
          y += static_cast<int16_t>(U16(d + pos));
          pos += 2;
        }
        // Off-curve points count as well. A quadratic curve stays within the hull of its control
        // points, so the box holds the whole curve and not only its ends.
        include(xs[static_cast<size_t>(i)], static_cast<int16_t>(y));
      }
      // A contour that starts on its last point with an off-curve point makes
      // stb_truetype look at the point after it, past its array.
      int nextStart = 0;
      int contour = 0;
      for (int i = 0; i < points; ++i) {
        // Only the first point of a contour matters here. If the end points do not rise, nextStart
        // falls behind i and no further contour begins.
        if (i != nextStart) continue;
        if (!(flags[static_cast<size_t>(i)] & 1)) {
          if (i + 1 >= points) return damaged();
          // When the second point is on the curve, it is used as the start and consumed, so the
          // index moves past it here too.
          if (flags[static_cast<size_t>(i) + 1] & 1) ++i;
        }
        // A start after the last contour would read an end point beyond the array.
        if (contour >= contours) return damaged();
        nextStart = 1 + static_cast<int>(U16(d + ends + 2 * contour));
        ++contour;
      }
      // Matches the room stb_truetype sets aside for a simple glyph: one vertex per point and two
      // more per contour.
      cost = points + 2 * int64_t{contours};
    } else if (contours < 0) {
      uint64_t pos = at + 10;
      bool more = true;
      while (more) {
        if (!Inside(glyf_, pos, 4)) return damaged();
        const uint32_t flagsWord = U16(d + pos);
        const int component = static_cast<int>(U16(d + pos + 2));
        pos += 4;
        // Components placed by matching points are not drawn by stb_truetype.
        if (!(flagsWord & 2)) return damaged();
        const uint64_t args = (flagsWord & 1) ? 4 : 2;
        const uint64_t transform = (flagsWord & 8) ? 2 : (flagsWord & 0x40) ? 4 : (flagsWord & 0x80) ? 8 : 0;
        if (!Inside(glyf_, pos, args + transform)) return damaged();
        // The placement exactly as stb_truetype computes it, in single precision.
        float mtx[6] = {1, 0, 0, 1, 0, 0};
        if (flagsWord & 1) {
          // Bit 1 selects two-byte offsets; without it they are single signed bytes.
          mtx[4] = static_cast<float>(S16(d + pos));
          mtx[5] = static_cast<float>(S16(d + pos + 2));
        } else {
          mtx[4] = static_cast<float>(static_cast<int8_t>(d[pos]));
          mtx[5] = static_cast<float>(static_cast<int8_t>(d[pos + 1]));
        }
        pos += args;
        // A signed fixed-point number with 14 fraction bits: 16384 is 1.0, 8192 is 0.5 and -16384
        // is -1.0.
        const auto f2dot14 = [&](uint64_t a) { return static_cast<float>(S16(d + a)) / 16384.0f; };
        if (flagsWord & 8) {
          mtx[0] = mtx[3] = f2dot14(pos);
          mtx[1] = mtx[2] = 0;
        } else if (flagsWord & 0x40) {
          mtx[0] = f2dot14(pos);
          mtx[1] = mtx[2] = 0;
          mtx[3] = f2dot14(pos + 2);
        } else if (flagsWord & 0x80) {
          mtx[0] = f2dot14(pos);
          mtx[1] = f2dot14(pos + 2);
          mtx[2] = f2dot14(pos + 4);
          mtx[3] = f2dot14(pos + 6);
        }
        pos += transform;
        const int64_t part = OutlineCost(component, depth + 1);
        if (part < 0) return damaged();
        // An id beyond the glyph count returned cost 0 above and has no entry in outlines_, so it
        // must not be looked up.
        if (component < numGlyphs_) {
          const Outline& child = outlines_[static_cast<size_t>(component)];
          height = std::max(height, 1 + child.height);
          if (child.inked) {
            // The length of each matrix row scales the whole sum, offset included. With scale 0.5,
            // offset 100 and x 200, tx is 0.5 * (100 + 100) = 100.
            const float m = static_cast<float>(std::sqrt(mtx[0] * mtx[0] + mtx[1] * mtx[1]));
            const float n = static_cast<float>(std::sqrt(mtx[2] * mtx[2] + mtx[3] * mtx[3]));
            // Each coordinate is monotonic in x and in y, so the corners of the
            // component's box bound all its points.
            for (const int32_t cx : {child.minX, child.maxX}) {
              for (const int32_t cy : {child.minY, child.maxY}) {
                const float fx = static_cast<float>(cx);
                const float fy = static_cast<float>(cy);
                const float tx = m * (mtx[0] * fx + mtx[2] * fy + mtx[4]);
                const float ty = n * (mtx[1] * fx + mtx[3] * fy + mtx[5]);
                // Converting to int16_t drops the fraction, so anything strictly between -32769
                // and 32768 still fits; beyond that the conversion below would not be well
                // defined.
                if (!(tx > -32769.0f && tx < 32768.0f && ty > -32769.0f && ty < 32768.0f)) return damaged();
                include(static_cast<int16_t>(tx), static_cast<int16_t>(ty));
              }
            }
          }
        }
        // The extra 1 makes a component with no points count too, so a long list of them also
        // moves towards the limit.
        cost += part + 1;
        if (cost > kMaxOutlineCost) return damaged();
        more = (flagsWord & 0x20) != 0;
      }
    }
    // stb_truetype sizes the glyph's bitmap from the box in the glyph's
    // header and cannot draw outside it.
    if (inked && (minX < S16(d + at + 2) || minY < S16(d + at + 4) || maxX > S16(d + at + 6) ||
                  maxY > S16(d + at + 8))) {
      return damaged();
    }
  }
  if (cost > kMaxOutlineCost) return damaged();
  memo.state = Outline::kGood;
  memo.cost = cost;
  memo.height = height;
  memo.inked = inked;
  memo.minX = minX;
  memo.minY = minY;
  memo.maxX = maxX;
  memo.maxY = maxY;
  return cost;
}

// A code point the font does not map gives glyph 0, which succeeds here if that glyph is usable,
// so a caller who needs to tell the two apart must look for 0. On failure the output is left as it
// was.
bool CheckedFont::Glyph(int codePoint, int* glyph) {
  if (outlines_.empty()) return false;
  const int g = stbtt_FindGlyphIndex(&info_, codePoint);
  if (!GlyphUsable(g)) return false;
  *glyph = g;
  return true;
}

// The first call for a glyph walks its outline and later ones answer from outlines_. That write is
// why the method is not const and why one object must not be shared between threads.
bool CheckedFont::GlyphUsable(int glyph) {
  if (outlines_.empty() || glyph < 0 || glyph >= numGlyphs_) return false;
  return OutlineCost(glyph, 0) >= 0;
}

}  // namespace fontcheck
