#include "Illuminance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kestrune {

namespace {

// What a source's frame gives every point: the rows of its inverse and its
// lens. Inverting costs more than all the rest of the beam test.
struct PreparedSource {
  double inverse[3][4];
  double lens[3];
  bool invertible;
  // The lens shift in image sizes, kept with the numbers it came from: the
  // quotients would otherwise cost two divisions a point.
  std::uint64_t shiftBits[3];  // shiftX, shiftY, shiftDivisor
  double shiftXPerWidth;       // -shiftX / shiftDivisor
  double shiftYPerSize;        // shiftY / shiftDivisor
};

inline std::uint64_t Bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The shift quotients of the source, formed once while its numbers stay the
// same.
inline void UpdateShift(PreparedSource& p, const ProjectorLightSource& s) {
  const std::uint64_t x = Bits(s.shiftX);
  const std::uint64_t y = Bits(s.shiftY);
  const std::uint64_t d = Bits(s.shiftDivisor);
  if (((x ^ p.shiftBits[0]) | (y ^ p.shiftBits[1]) | (d ^ p.shiftBits[2])) == 0) return;
  p.shiftBits[0] = x;
  p.shiftBits[1] = y;
  p.shiftBits[2] = d;
  p.shiftXPerWidth = -s.shiftX / s.shiftDivisor;
  p.shiftYPerSize = s.shiftY / s.shiftDivisor;
}

// A prepared frame is found again only when all sixteen elements are
// bit-identical, so every answer is the one a fresh inversion gives.
struct SourceKey {
  double frame[4][4];
};

inline SourceKey KeyOf(const ProjectorLightSource& s) {
  SourceKey key;
  std::memcpy(key.frame, s.transform.m, sizeof key.frame);
  return key;
}

inline bool Matches(const SourceKey& key, const ProjectorLightSource& s) {
  return std::memcmp(key.frame, s.transform.m, sizeof key.frame) == 0;
}

void Prepare(const ProjectorLightSource& s, PreparedSource& p) {
  Matrix4x4 inverse;
  p.invertible = s.transform.TryInverse(inverse);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) p.inverse[r][c] = inverse.m[r][c];
  const Vector3D lens = s.transform.GetPosition();
  p.lens[0] = lens.x;
  p.lens[1] = lens.y;
  p.lens[2] = lens.z;
  p.shiftBits[0] = Bits(s.shiftX);
  p.shiftBits[1] = Bits(s.shiftY);
  p.shiftBits[2] = Bits(s.shiftDivisor);
  p.shiftXPerWidth = -s.shiftX / s.shiftDivisor;
  p.shiftYPerSize = s.shiftY / s.shiftDivisor;
}

// The same few frames come back for every point a lux meter or a luma map
// asks about: each thread keeps the last ones it prepared.
class PreparedSourceCache {
 public:
  // Sources are asked about in the same order point after point, so the
  // slot after the last one used is tried first.
  PreparedSource& Get(const ProjectorLightSource& source) {
    if (cursor_ < used_ && Matches(keys_[cursor_], source)) {
      const std::size_t i = cursor_;
      cursor_ = i + 1 < used_ ? i + 1 : 0;
      return prepared_[i];
    }
    return Find(source);
  }

 private:
  [[gnu::noinline]] PreparedSource& Find(const ProjectorLightSource& source) {
    for (std::size_t n = 0; n < used_; ++n) {
      std::size_t i = cursor_ + n;
      if (i >= used_) i -= used_;
      if (Matches(keys_[i], source)) {
        cursor_ = i + 1 < used_ ? i + 1 : 0;
        return prepared_[i];
      }
    }
    std::size_t i = used_;
    if (used_ < kSlots) {
      ++used_;
    } else {
      i = victim_;
      victim_ = (victim_ + 1) % kSlots;
    }
    keys_[i] = KeyOf(source);
    Prepare(source, prepared_[i]);
    cursor_ = i + 1 < used_ ? i + 1 : 0;
    return prepared_[i];
  }

  static constexpr std::size_t kSlots = 32;
  std::array<SourceKey, kSlots> keys_{};
  std::array<PreparedSource, kSlots> prepared_{};
  std::size_t used_ = 0;
  std::size_t cursor_ = 0;
  std::size_t victim_ = 0;
};

// No destructor runs at thread exit, so host threads may outlive the
// plug-in's code.
static_assert(std::is_trivially_destructible_v<PreparedSourceCache>);

PreparedSourceCache& Cache() {
  constinit thread_local PreparedSourceCache cache;
  return cache;
}

inline bool Degenerate(const ProjectorLightSource& s) {
  return s.imageWidth <= 0.0 || s.aspect <= 0.0 || s.throwDistance <= 0.0;
}

[[gnu::always_inline]] inline bool Evaluate(PreparedSource& frame,
                                            const ProjectorLightSource& source,
                                            const Vector3D& point, double& lux, double& distance) {
  lux = 0.0;
  distance = 0.0;
  if (!frame.invertible) return false;
  const double(*m)[4] = frame.inverse;
  const double lz = m[2][0] * point.x + m[2][1] * point.y + m[2][2] * point.z + m[2][3];
  // Behind the lens, on its plane, or closer than a micrometre.
  if (lz >= -1e-6) return false;
  const double lx = m[0][0] * point.x + m[0][1] * point.y + m[0][2] * point.z + m[0][3];
  const double ly = m[1][0] * point.x + m[1][1] * point.y + m[1][2] * point.z + m[1][3];
  const double depth = -lz;

  const double w0 = source.imageWidth;
  const double h0 = source.aspect * w0;
  const double t = depth / source.throwDistance;
  double ox = 0.0;
  double oy = 0.0;
  if (source.shiftThrow > 1e-6) {
    const double s = source.shiftThrow == source.throwDistance ? t : depth / source.shiftThrow;
    const double base = source.verticalShiftOfHeight ? h0 : w0;
    UpdateShift(frame, source);
    ox = (frame.shiftXPerWidth * w0) * s;
    oy = (frame.shiftYPerSize * base) * s;
  }
  const double a = std::max(source.apertureSize, 0.0);
  const double w = (w0 - a) * t + a;
  const double h = (h0 - a) * t + a;
  // Only an aperture larger than the image shrinks the rectangle to nothing;
  // a size that is not a number (a point or a source that is not) lights
  // nothing either, rather than passing the edge tests below.
  if (!(w > 0.0)) return false;
  if (!(h > 0.0)) return false;
  if (std::abs(lx - ox) > w * 0.5 || std::abs(ly - oy) > h * 0.5) return false;

  if (source.lumens > 0.0) lux = source.lumens / (w * h);
  const double dx = point.x - frame.lens[0];
  const double dy = point.y - frame.lens[1];
  const double dz = point.z - frame.lens[2];
  distance = std::sqrt((dx * dx + dy * dy) + dz * dz);
  return true;
}

struct Hit {
  std::size_t index;
  double lux;
  double distance;
};

// A list measured point after point: the beam test runs over two sources at
// a time, from one array per number. The numbers of each source are kept
// with what they gave and compared bit for bit on every call, so a changed
// source is seen at once.
typedef double Doubles2 __attribute__((vector_size(16)));
typedef std::int64_t Mask2 __attribute__((vector_size(16)));

constexpr std::size_t kLanes = 32;  // further sources take the one-at-a-time path

// Everything of a source the beam test reads: its frame, the nine numbers
// after it and the shift flag.
constexpr std::size_t kKeyBytes = sizeof(Matrix4x4) + 9 * sizeof(double) + sizeof(bool);
static_assert(sizeof(Matrix4x4) == 16 * sizeof(double));

struct LaneKey {
  unsigned char bytes[kKeyBytes];
};

inline const unsigned char* KeyBegin(const ProjectorLightSource& s) {
  return reinterpret_cast<const unsigned char*>(&s.transform);
}

// Where the members lie side by side, as they are declared, one compare
// covers them all.
inline bool KeyContiguous(const ProjectorLightSource& s) {
  return KeyBegin(s) + (kKeyBytes - 1) ==
         reinterpret_cast<const unsigned char*>(&s.verticalShiftOfHeight);
}

inline void KeyOf(const ProjectorLightSource& s, LaneKey& key) {
  if (KeyContiguous(s)) {
    std::memcpy(key.bytes, KeyBegin(s), kKeyBytes);
    return;
  }
  const double numbers[9] = {s.imageWidth, s.aspect, s.shiftThrow,   s.throwDistance, s.shiftX,
                             s.shiftY,     s.shiftDivisor, s.lumens, s.apertureSize};
  std::memcpy(key.bytes, s.transform.m, sizeof(Matrix4x4));
  std::memcpy(key.bytes + sizeof(Matrix4x4), numbers, sizeof numbers);
  std::memcpy(key.bytes + kKeyBytes - 1, &s.verticalShiftOfHeight, 1);
}

inline bool LaneMatches(const LaneKey& k, const ProjectorLightSource& s) {
  if (KeyContiguous(s)) return std::memcmp(k.bytes, KeyBegin(s), kKeyBytes) == 0;
  LaneKey now;
  KeyOf(s, now);
  return std::memcmp(k.bytes, now.bytes, kKeyBytes) == 0;
}

struct PreparedList {
  std::size_t count;
  bool ownShiftThrow;  // some usable lane measures its shift at its own distance
  alignas(16) double inverse[12][kLanes];
  alignas(16) double throwDistance[kLanes];
  alignas(16) double shiftThrow[kLanes];
  alignas(16) std::int64_t usable[kLanes];     // all ones: not degenerate, invertible
  alignas(16) std::int64_t shifted[kLanes];    // all ones: the lens shift applies
  alignas(16) std::int64_t sameThrow[kLanes];  // all ones: shift measured at the throw
  alignas(16) double shiftX[kLanes];           // offset per unit of depth over throw
  alignas(16) double shiftY[kLanes];
  alignas(16) double aperture[kLanes];
  alignas(16) double widthGrowth[kLanes];   // image width less the aperture
  alignas(16) double heightGrowth[kLanes];  // image height less the aperture
  double lumens[kLanes];
  double lens[kLanes][3];
  LaneKey keys[kLanes];
};

static_assert(std::is_trivially_destructible_v<PreparedList>);

PreparedList& List() {
  constinit thread_local PreparedList list{};
  return list;
}

void PrepareLane(PreparedList& list, std::size_t i, const ProjectorLightSource& s,
                 PreparedSourceCache& cache) {
  KeyOf(s, list.keys[i]);
  for (int r = 0; r < 12; ++r) list.inverse[r][i] = 0.0;
  list.usable[i] = 0;
  list.shifted[i] = 0;
  list.sameThrow[i] = 0;
  list.throwDistance[i] = list.shiftThrow[i] = 0.0;
  list.shiftX[i] = list.shiftY[i] = 0.0;
  list.aperture[i] = list.widthGrowth[i] = list.heightGrowth[i] = 0.0;
  list.lumens[i] = 0.0;
  list.lens[i][0] = list.lens[i][1] = list.lens[i][2] = 0.0;
  if (Degenerate(s)) return;
  PreparedSource& frame = cache.Get(s);
  if (!frame.invertible) return;
  list.usable[i] = -1;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) list.inverse[r * 4 + c][i] = frame.inverse[r][c];
  for (int k = 0; k < 3; ++k) list.lens[i][k] = frame.lens[k];
  // The same products, in the same order, as the one-source test forms.
  const double w0 = s.imageWidth;
  const double h0 = s.aspect * w0;
  list.throwDistance[i] = s.throwDistance;
  if (s.shiftThrow > 1e-6) {
    UpdateShift(frame, s);
    list.shifted[i] = -1;
    list.sameThrow[i] = s.shiftThrow == s.throwDistance ? -1 : 0;
    list.shiftThrow[i] = s.shiftThrow;
    list.shiftX[i] = frame.shiftXPerWidth * w0;
    list.shiftY[i] = frame.shiftYPerSize * (s.verticalShiftOfHeight ? h0 : w0);
  }
  const double a = std::max(s.apertureSize, 0.0);
  list.aperture[i] = a;
  list.widthGrowth[i] = w0 - a;
  list.heightGrowth[i] = h0 - a;
  list.lumens[i] = s.lumens;
}

inline Doubles2 Load(const double* p) {
  Doubles2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline Mask2 LoadMask(const std::int64_t* p) {
  Mask2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The lit lanes of the list for one point, with the image size at its depth.
void LitLanes(const PreparedList& list, const Vector3D& point, std::int64_t* lit, double* width,
              double* height) {
  const Doubles2 x = {point.x, point.x};
  const Doubles2 y = {point.y, point.y};
  const Doubles2 z = {point.z, point.z};
  const Doubles2 nearest = {-1e-6, -1e-6};
  const Doubles2 zero = {0.0, 0.0};
  const Doubles2 half = {0.5, 0.5};
  const Mask2 magnitude = {0x7fffffffffffffff, 0x7fffffffffffffff};
  for (std::size_t j = 0; j < list.count; j += 2) {
    const auto row = [&](int r) { return Load(&list.inverse[r][j]); };
    const Doubles2 lz = row(8) * x + row(9) * y + row(10) * z + row(11);
    const Doubles2 lx = row(0) * x + row(1) * y + row(2) * z + row(3);
    const Doubles2 ly = row(4) * x + row(5) * y + row(6) * z + row(7);
    const Doubles2 depth = -lz;
    const Doubles2 t = depth / Load(&list.throwDistance[j]);
    Doubles2 s = t;
    if (list.ownShiftThrow) {
      const Mask2 same = LoadMask(&list.sameThrow[j]);
      const Doubles2 own = depth / Load(&list.shiftThrow[j]);
      s = (Doubles2)(((Mask2)t & same) | ((Mask2)own & ~same));
    }
    const Mask2 shifted = LoadMask(&list.shifted[j]);
    const Doubles2 ox = (Doubles2)((Mask2)(Load(&list.shiftX[j]) * s) & shifted);
    const Doubles2 oy = (Doubles2)((Mask2)(Load(&list.shiftY[j]) * s) & shifted);
    const Doubles2 a = Load(&list.aperture[j]);
    const Doubles2 w = Load(&list.widthGrowth[j]) * t + a;
    const Doubles2 h = Load(&list.heightGrowth[j]) * t + a;
    const Doubles2 offX = (Doubles2)((Mask2)(lx - ox) & magnitude);
    const Doubles2 offY = (Doubles2)((Mask2)(ly - oy) & magnitude);
    // Behind the lens, on its plane, or closer than a micrometre is out; a
    // depth that is no number fails on the size instead.
    const Mask2 sized = LoadMask(&list.usable[j]) & (Mask2)(w > zero) & (Mask2)(h > zero);
    const Mask2 out = (Mask2)(lz >= nearest) | (Mask2)(offX > w * half) | (Mask2)(offY > h * half);
    const Mask2 hit = sized & ~out;
    std::memcpy(&lit[j], &hit, sizeof hit);
    std::memcpy(&width[j], &w, sizeof w);
    std::memcpy(&height[j], &h, sizeof h);
  }
}

// Brings the kept lanes up to the first sources of the list.
const PreparedList& PrepareList(const std::vector<ProjectorLightSource>& sources,
                                PreparedSourceCache& cache) {
  PreparedList& list = List();
  const std::size_t n = std::min(sources.size(), kLanes);
  const std::size_t padded = (n + 1) & ~std::size_t{1};
  bool changed = false;
  // A lane past the end of the list is tested but never read.
  if (list.count != padded) {
    for (std::size_t i = 0; i < n; ++i) PrepareLane(list, i, sources[i], cache);
    if (n < padded) PrepareLane(list, n, ProjectorLightSource{}, cache);
    list.count = padded;
    changed = true;
  } else {
    const ProjectorLightSource* source = sources.data();
    for (std::size_t i = 0; i < n; ++i) {
      if (LaneMatches(list.keys[i], source[i])) continue;
      PrepareLane(list, i, source[i], cache);
      changed = true;
    }
  }
  if (changed) {
    list.ownShiftThrow = false;
    for (std::size_t i = 0; i < n; ++i)
      if (list.usable[i] != 0 && list.shifted[i] != 0 && list.sameThrow[i] == 0)
        list.ownShiftThrow = true;
  }
  return list;
}

}  // namespace

bool IlluminanceAtPoint(const ProjectorLightSource& source, const Vector3D& point, double& lux,
                        double& distance) {
  if (Degenerate(source)) {
    lux = 0.0;
    distance = 0.0;
    return false;
  }
  return Evaluate(Cache().Get(source), source, point, lux, distance);
}

LuxMeasurement MeasureIlluminance(const std::vector<ProjectorLightSource>& sources,
                                  const Vector3D& point, const LuxSkipPredicate& skip) {
  LuxMeasurement result;
  PreparedSourceCache& cache = Cache();
  // Hits are gathered without their names, ordered, and only then copied out
  // with them, so a reading allocates once.
  constexpr std::size_t kInline = 16;
  std::array<Hit, kInline> inlineHits;
  std::vector<Hit> spilled;
  std::size_t count = 0;
  const auto keep = [&](std::size_t i, double lux, double distance) {
    result.totalLux += lux;
    if (count < kInline) {
      inlineHits[count] = {i, lux, distance};
    } else {
      if (count == kInline) spilled.assign(inlineHits.begin(), inlineHits.end());
      spilled.push_back({i, lux, distance});
    }
    ++count;
  };
  const PreparedList& list = PrepareList(sources, cache);
  alignas(16) std::int64_t lit[kLanes];
  alignas(16) double width[kLanes];
  alignas(16) double height[kLanes];
  LitLanes(list, point, lit, width, height);
  const std::size_t laned = std::min(sources.size(), kLanes);
  for (std::size_t i = 0; i < laned; ++i) {
    if (lit[i] == 0) continue;
    if (skip && skip(i, sources[i], point)) continue;
    double lux = 0.0;
    if (list.lumens[i] > 0.0) lux = list.lumens[i] / (width[i] * height[i]);
    const double dx = point.x - list.lens[i][0];
    const double dy = point.y - list.lens[i][1];
    const double dz = point.z - list.lens[i][2];
    keep(i, lux, std::sqrt((dx * dx + dy * dy) + dz * dz));
  }
  for (std::size_t i = laned; i < sources.size(); ++i) {
    const ProjectorLightSource& source = sources[i];
    if (Degenerate(source)) continue;
    double lux = 0.0;
    double distance = 0.0;
    if (!Evaluate(cache.Get(source), source, point, lux, distance)) continue;
    if (skip && skip(i, source, point)) continue;
    keep(i, lux, distance);
  }
  Hit* hits = count <= kInline ? inlineHits.data() : spilled.data();
  // Stable, so rows of equal lux come in list order every time. A reading
  // holds a handful of rows: an insertion sort needs no buffer.
  const auto brighter = [](const Hit& a, const Hit& b) { return a.lux > b.lux; };
  if (count <= kInline) {
    for (std::size_t k = 1; k < count; ++k) {
      const Hit hit = hits[k];
      std::size_t j = k;
      for (; j > 0 && brighter(hit, hits[j - 1]); --j) hits[j] = hits[j - 1];
      hits[j] = hit;
    }
  } else {
    std::stable_sort(hits, hits + count, brighter);
  }
  result.contributions.reserve(count);
  for (std::size_t k = 0; k < count; ++k)
    result.contributions.push_back({hits[k].index, sources[hits[k].index].name, hits[k].lux,
                                    hits[k].distance});
  return result;
}

}  // namespace kestrune
