#include "Illuminance.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrune {

namespace {

// Everything of a source the beam test reads, as bytes: its frame, the nine
// numbers after it and the shift flag.
constexpr std::size_t kKeyBytes = sizeof(Matrix4x4) + 9 * sizeof(double) + sizeof(bool);
static_assert(sizeof(Matrix4x4) == 16 * sizeof(double));
static_assert(kKeyBytes > 16);

struct alignas(32) SourceKey {
  unsigned char bytes[(kKeyBytes + 31) & ~std::size_t{31}];
};

inline const unsigned char* KeyBegin(const ProjectorLightSource& s) {
  return reinterpret_cast<const unsigned char*>(&s.transform);
}

// Where the members lie side by side, as they are declared, the source's
// own bytes are compared.
inline bool KeyContiguous(const ProjectorLightSource& s) {
  return KeyBegin(s) + (kKeyBytes - 1) ==
         reinterpret_cast<const unsigned char*>(&s.verticalShiftOfHeight);
}

inline void KeyOf(const ProjectorLightSource& s, SourceKey& key) {
  std::memset(key.bytes, 0, sizeof key.bytes);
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

inline bool SameBytes(const SourceKey& key, const unsigned char* bytes) {
  return std::memcmp(key.bytes, bytes, kKeyBytes) == 0;
}

inline bool Matches(const SourceKey& key, const ProjectorLightSource& s) {
  if (KeyContiguous(s)) return SameBytes(key, KeyBegin(s));
  SourceKey now;
  KeyOf(s, now);
  return SameBytes(key, now.bytes);
}

using detail::BeamKind;
using Beam = detail::BeamNumbers;

inline bool Degenerate(const ProjectorLightSource& s) {
  return s.imageWidth <= 0.0 || s.aspect <= 0.0 || s.throwDistance <= 0.0;
}

void Prepare(const ProjectorLightSource& s, Beam& b) {
  b = Beam{};
  b.kind = BeamKind::kDark;
  if (Degenerate(s)) return;
  Matrix4x4 inverse;
  if (!s.transform.TryInverse(inverse)) return;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) b.inverse[r][c] = inverse.m[r][c];
  const Vector3D lens = s.transform.GetPosition();
  b.lens[0] = lens.x;
  b.lens[1] = lens.y;
  b.lens[2] = lens.z;
  const double w0 = s.imageWidth;
  const double h0 = s.aspect * w0;
  b.throwDistance = s.throwDistance;
  b.kind = BeamKind::kUnshifted;
  if (s.shiftThrow > 1e-6) {
    b.kind = s.shiftThrow == s.throwDistance ? BeamKind::kShiftAtThrow : BeamKind::kShiftAtOwn;
    b.shiftThrow = s.shiftThrow;
    b.shiftX = (-s.shiftX / s.shiftDivisor) * w0;
    b.shiftY = (s.shiftY / s.shiftDivisor) * (s.verticalShiftOfHeight ? h0 : w0);
  }
  const double a = std::max(s.apertureSize, 0.0);
  b.aperture = a;
  b.widthGrowth = w0 - a;
  b.heightGrowth = h0 - a;
  b.lumens = s.lumens;
}

// The same few sources come back for every point a lux meter or a luma map
// asks about: each thread keeps the last ones it prepared.
class BeamCache {
 public:
  // Sources are asked about in the same order point after point, so the
  // slot after the last one used is tried first.
  const Beam& Get(const ProjectorLightSource& source) {
    const std::size_t i = cursor_;
    if (i < used_ && Matches(keys_[i], source)) [[likely]] {
      cursor_ = i + 1 < used_ ? i + 1 : 0;
      return beams_[i];
    }
    return Find(source);
  }

  // The key the next source is most likely to match, or none.
  const SourceKey* Expected() const { return cursor_ < used_ ? &keys_[cursor_] : nullptr; }
  // The beam of that key, once the caller found the source matches it.
  const Beam& TakeExpected() {
    const std::size_t i = cursor_;
    cursor_ = i + 1 < used_ ? i + 1 : 0;
    return beams_[i];
  }

  [[gnu::noinline]] const Beam& Find(const ProjectorLightSource& source) {
    for (std::size_t n = 0; n < used_; ++n) {
      std::size_t i = cursor_ + n;
      if (i >= used_) i -= used_;
      if (Matches(keys_[i], source)) {
        cursor_ = i + 1 < used_ ? i + 1 : 0;
        return beams_[i];
      }
    }
    std::size_t i = used_;
    if (used_ < kSlots) {
      ++used_;
    } else {
      i = victim_;
      victim_ = (victim_ + 1) % kSlots;
    }
    KeyOf(source, keys_[i]);
    Prepare(source, beams_[i]);
    cursor_ = i + 1 < used_ ? i + 1 : 0;
    return beams_[i];
  }

 private:
  static constexpr std::size_t kSlots = 32;
  std::array<SourceKey, kSlots> keys_{};
  std::array<Beam, kSlots> beams_{};
  std::size_t used_ = 0;
  std::size_t cursor_ = 0;
  std::size_t victim_ = 0;
};

// No destructor runs at thread exit, so host threads may outlive the
// plug-in's code.
static_assert(std::is_trivially_destructible_v<BeamCache>);

// The address of a thread's own data is found once per call and then kept:
// in position-independent code finding it is a call, which would otherwise
// be repeated at every use and spill every floating-point register around it.
template <typename T>
[[gnu::always_inline]] inline T& Kept(T& object) {
  T* p = &object;
#ifdef __GNUC__
  asm("" : "+r"(p));
#endif
  return *p;
}

BeamCache& Cache() {
  constinit thread_local BeamCache cache;
  return Kept(cache);
}

// The square root the processor gives, correctly rounded like std::sqrt, but
// with no path to the library for errno: that path alone would make the beam
// test save and restore registers on every call.
inline double Root(double v) {
#if defined(__GNUC__) && defined(__x86_64__)
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(v)));
#else
  return std::sqrt(v);
#endif
}

[[gnu::always_inline]] inline bool Evaluate(const Beam& b, const Vector3D& point, double& lux,
                                            double& distance) {
  lux = 0.0;
  distance = 0.0;
  if (b.kind == BeamKind::kDark) return false;
  const double(*m)[4] = b.inverse;
  const double lz = m[2][0] * point.x + m[2][1] * point.y + m[2][2] * point.z + m[2][3];
  // Behind the lens, on its plane, or closer than a micrometre.
  if (lz >= -1e-6) return false;
  const double lx = m[0][0] * point.x + m[0][1] * point.y + m[0][2] * point.z + m[0][3];
  const double ly = m[1][0] * point.x + m[1][1] * point.y + m[1][2] * point.z + m[1][3];
  const double depth = -lz;
  const double t = depth / b.throwDistance;
  double ox = 0.0;
  double oy = 0.0;
  if (b.kind != BeamKind::kUnshifted) {
    const double s = b.kind == BeamKind::kShiftAtThrow ? t : depth / b.shiftThrow;
    ox = b.shiftX * s;
    oy = b.shiftY * s;
  }
  const double w = b.widthGrowth * t + b.aperture;
  const double h = b.heightGrowth * t + b.aperture;
  // Only an aperture larger than the image shrinks the rectangle to nothing;
  // a size that is not a number (a point or a source that is not) lights
  // nothing either, rather than passing the edge tests below.
  if (!(w > 0.0)) return false;
  if (!(h > 0.0)) return false;
  if (std::abs(lx - ox) > w * 0.5 || std::abs(ly - oy) > h * 0.5) return false;

  if (b.lumens > 0.0) lux = b.lumens / (w * h);
  const double dx = point.x - b.lens[0];
  const double dy = point.y - b.lens[1];
  const double dz = point.z - b.lens[2];
  distance = Root((dx * dx + dy * dy) + dz * dz);
  return true;
}

struct Hit {
  std::size_t index;
  double lux;
  double distance;
};

// A list measured point after point: the beam test runs over two sources at
// a time, from one array per number. The numbers of each source are kept
// with what they gave and compared bit for bit, so a changed source is seen
// at once; a list that carries a stamp is compared by its stamp alone.
typedef double Doubles2 __attribute__((vector_size(16)));
typedef std::int64_t Mask2 __attribute__((vector_size(16)));

constexpr std::size_t kLanes = 32;  // further sources take the one-at-a-time path

struct PreparedList {
  std::size_t count;
  bool ownShiftThrow;  // some usable lane measures its shift at its own distance
  alignas(32) double inverse[12][kLanes];
  alignas(32) double throwDistance[kLanes];
  alignas(32) double shiftThrow[kLanes];
  alignas(32) std::int64_t usable[kLanes];     // all ones: not degenerate, invertible
  alignas(32) std::int64_t shifted[kLanes];    // all ones: the lens shift applies
  alignas(32) std::int64_t sameThrow[kLanes];  // all ones: shift measured at the throw
  alignas(32) double shiftX[kLanes];           // offset per unit of depth over throw
  alignas(32) double shiftY[kLanes];
  alignas(32) double aperture[kLanes];
  alignas(32) double widthGrowth[kLanes];   // image width less the aperture
  alignas(32) double heightGrowth[kLanes];  // image height less the aperture
  double lumens[kLanes];
  double lens[kLanes][3];
  SourceKey keys[kLanes];
  std::uint64_t stamp;  // of the stamped list the lanes hold, 0 for any other
};

static_assert(std::is_trivially_destructible_v<PreparedList>);

PreparedList& List() {
  constinit thread_local PreparedList list{};
  return Kept(list);
}

void PrepareLane(PreparedList& list, std::size_t i, const ProjectorLightSource& s,
                 BeamCache& cache) {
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
  const Beam& b = cache.Get(s);
  if (b.kind == BeamKind::kDark) return;
  list.usable[i] = -1;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) list.inverse[r * 4 + c][i] = b.inverse[r][c];
  for (int k = 0; k < 3; ++k) list.lens[i][k] = b.lens[k];
  list.throwDistance[i] = b.throwDistance;
  if (b.kind != BeamKind::kUnshifted) {
    list.shifted[i] = -1;
    list.sameThrow[i] = b.kind == BeamKind::kShiftAtThrow ? -1 : 0;
    list.shiftThrow[i] = b.shiftThrow;
    list.shiftX[i] = b.shiftX;
    list.shiftY[i] = b.shiftY;
  }
  list.aperture[i] = b.aperture;
  list.widthGrowth[i] = b.widthGrowth;
  list.heightGrowth[i] = b.heightGrowth;
  list.lumens[i] = b.lumens;
}

// As many lanes of one of the list's arrays as a vector holds, from lane j.
template <typename Vector, typename Number>
[[gnu::always_inline]] inline void Take(Vector& v, const Number* lanes, std::size_t j) {
  std::memcpy(&v, lanes + j, sizeof v);
}

// One row of the inverses applied to the point, in the one-source order.
template <typename Doubles>
[[gnu::always_inline]] inline void Apply(const PreparedList& list, int row, std::size_t j,
                                         const Doubles& x, const Doubles& y, const Doubles& z,
                                         Doubles& out) {
  Doubles m0, m1, m2, m3;
  Take(m0, list.inverse[row * 4], j);
  Take(m1, list.inverse[row * 4 + 1], j);
  Take(m2, list.inverse[row * 4 + 2], j);
  Take(m3, list.inverse[row * 4 + 3], j);
  out = m0 * x + m1 * y + m2 * z + m3;
}

// The lit lanes of the list for one point, with the image size at its depth,
// as many sources at a time as a vector holds. Lanes past the list's end are
// tested too, with whatever they hold, and never read.
template <typename Doubles, typename Mask>
[[gnu::always_inline]] inline void LitLanesBy(const PreparedList& list, const Vector3D& point,
                                              std::int64_t* lit, double* width, double* height) {
  constexpr std::size_t n = sizeof(Doubles) / sizeof(double);
  static_assert(kLanes % n == 0);
  Doubles x, y, z, nearest, zero, half;
  Mask magnitude;
  for (std::size_t k = 0; k < n; ++k) {
    x[k] = point.x;
    y[k] = point.y;
    z[k] = point.z;
    nearest[k] = -1e-6;
    zero[k] = 0.0;
    half[k] = 0.5;
    magnitude[k] = 0x7fffffffffffffff;
  }
  const std::size_t count = (list.count + n - 1) / n * n;
  for (std::size_t j = 0; j < count; j += n) {
    Doubles lz, lx, ly, throwDistance, shiftThrow, shiftX, shiftY, a, widthGrowth, heightGrowth;
    Mask same, shifted, usable;
    Apply(list, 2, j, x, y, z, lz);
    Apply(list, 0, j, x, y, z, lx);
    Apply(list, 1, j, x, y, z, ly);
    Take(throwDistance, list.throwDistance, j);
    Take(shiftThrow, list.shiftThrow, j);
    Take(shiftX, list.shiftX, j);
    Take(shiftY, list.shiftY, j);
    Take(a, list.aperture, j);
    Take(widthGrowth, list.widthGrowth, j);
    Take(heightGrowth, list.heightGrowth, j);
    Take(same, list.sameThrow, j);
    Take(shifted, list.shifted, j);
    Take(usable, list.usable, j);
    const Doubles depth = -lz;
    const Doubles t = depth / throwDistance;
    Doubles s = t;
    if (list.ownShiftThrow) {
      const Doubles own = depth / shiftThrow;
      s = (Doubles)(((Mask)t & same) | ((Mask)own & ~same));
    }
    const Doubles ox = (Doubles)((Mask)(shiftX * s) & shifted);
    const Doubles oy = (Doubles)((Mask)(shiftY * s) & shifted);
    const Doubles w = widthGrowth * t + a;
    const Doubles h = heightGrowth * t + a;
    const Doubles offX = (Doubles)((Mask)(lx - ox) & magnitude);
    const Doubles offY = (Doubles)((Mask)(ly - oy) & magnitude);
    // Behind the lens, on its plane, or closer than a micrometre is out; a
    // depth that is no number fails on the size instead.
    const Mask sized = usable & (Mask)(w > zero) & (Mask)(h > zero);
    const Mask out = (Mask)(lz >= nearest) | (Mask)(offX > w * half) | (Mask)(offY > h * half);
    const Mask hit = sized & ~out;
    std::memcpy(&lit[j], &hit, sizeof hit);
    std::memcpy(&width[j], &w, sizeof w);
    std::memcpy(&height[j], &h, sizeof h);
  }
}

void LitLanes(const PreparedList& list, const Vector3D& point, std::int64_t* lit, double* width,
              double* height) {
  LitLanesBy<Doubles2, Mask2>(list, point, lit, width, height);
}

#if defined(__GNUC__) && defined(__x86_64__)
typedef double Doubles4 __attribute__((vector_size(32)));
typedef std::int64_t Mask4 __attribute__((vector_size(32)));

// Four sources at a time, each lane taking the same steps as two at a time
// (no fused multiply-add), so the figures are the same bit for bit.
[[gnu::target("avx2")]] [[gnu::noinline]] void LitLanesWide(const PreparedList& list,
                                                           const Vector3D& point,
                                                           std::int64_t* lit, double* width,
                                                           double* height) {
  LitLanesBy<Doubles4, Mask4>(list, point, lit, width, height);
}
#endif

// Brings the kept lanes up to the first sources of the list.
const PreparedList& PrepareList(const std::vector<ProjectorLightSource>& sources,
                                BeamCache& cache) {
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
      if (Matches(list.keys[i], source[i])) continue;
      PrepareLane(list, i, source[i], cache);
      changed = true;
    }
  }
  list.stamp = 0;
  if (changed) {
    list.ownShiftThrow = false;
    for (std::size_t i = 0; i < n; ++i)
      if (list.usable[i] != 0 && list.shifted[i] != 0 && list.sameThrow[i] == 0)
        list.ownShiftThrow = true;
  }
  return list;
}

[[gnu::noinline]] bool AtPointFound(const ProjectorLightSource& source, const Vector3D& point,
                                     double& lux, double& distance) {
  return Evaluate(Cache().Find(source), point, lux, distance);
}

[[gnu::noinline]] bool AtPoint(const ProjectorLightSource& source, const Vector3D& point,
                               double& lux, double& distance) {
  return Evaluate(Cache().Get(source), point, lux, distance);
}

// The one-source test compares a key on every call: where the processor has
// them, thirty-two bytes at a time and with no call, the last thirty-two
// overlapping the ones before them, the differences gathered pairwise so
// that the answer is ready early.
#if defined(__GNUC__) && defined(__x86_64__)
#define KESTRUNE_WIDE_KEYS 1

[[gnu::target("avx2")]] inline __m256i Differ32(const unsigned char* a, const unsigned char* b) {
  return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
}

[[gnu::target("avx2")]] inline bool SameBytesWide(const SourceKey& key,
                                                  const unsigned char* bytes) {
  static_assert(kKeyBytes > 6 * 32 && kKeyBytes <= 7 * 32);
  const unsigned char* k = key.bytes;
  const __m256i a = _mm256_or_si256(Differ32(bytes, k), Differ32(bytes + 32, k + 32));
  const __m256i b = _mm256_or_si256(Differ32(bytes + 64, k + 64), Differ32(bytes + 96, k + 96));
  const __m256i c = _mm256_or_si256(Differ32(bytes + 128, k + 128), Differ32(bytes + 160, k + 160));
  const std::size_t last = kKeyBytes - 32;
  const __m256i d = _mm256_or_si256(_mm256_or_si256(a, b),
                                    _mm256_or_si256(c, Differ32(bytes + last, k + last)));
  return _mm256_testz_si256(d, d) != 0;
}

[[gnu::target("avx2")]] [[gnu::noinline]] bool AtPointWide(const ProjectorLightSource& source,
                                                          const Vector3D& point, double& lux,
                                                          double& distance) {
  BeamCache& cache = Cache();
  const SourceKey* key = cache.Expected();
  if (key && KeyContiguous(source) && SameBytesWide(*key, KeyBegin(source))) [[likely]]
    return Evaluate(cache.TakeExpected(), point, lux, distance);
  return AtPointFound(source, point, lux, distance);
}
#endif

// Sums the lanes and any sources past them for one point.
LuxMeasurement Measure(const PreparedList& list, BeamCache& cache,
                       const std::vector<ProjectorLightSource>& sources, const Vector3D& point,
                       const LuxSkipPredicate& skip) {
  LuxMeasurement result;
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
  alignas(32) std::int64_t lit[kLanes];
  alignas(32) double width[kLanes];
  alignas(32) double height[kLanes];
#if defined(__GNUC__) && defined(__x86_64__)
  if (__builtin_cpu_supports("avx2"))
    LitLanesWide(list, point, lit, width, height);
  else
#endif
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
    keep(i, lux, Root((dx * dx + dy * dy) + dz * dz));
  }
  for (std::size_t i = laned; i < sources.size(); ++i) {
    const ProjectorLightSource& source = sources[i];
    double lux = 0.0;
    double distance = 0.0;
    if (!Evaluate(cache.Get(source), point, lux, distance)) continue;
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

std::atomic<std::uint64_t> g_nextStamp{1};

std::uint64_t NewStamp() { return g_nextStamp.fetch_add(1, std::memory_order_relaxed); }

// How far the image's centre moves across per unit of depth.
void ShiftPerDepth(const Beam& b, double& sx, double& sy) {
  if (b.kind == BeamKind::kUnshifted) return;
  const double over = b.kind == BeamKind::kShiftAtThrow ? b.throwDistance : b.shiftThrow;
  sx = b.shiftX / over;
  sy = b.shiftY / over;
}

}  // namespace

LightSourceList::LightSourceList() : stamp_(NewStamp()) {}

LightSourceList::LightSourceList(std::vector<ProjectorLightSource> sources)
    : sources_(std::move(sources)), stamp_(NewStamp()) {}

LightSourceList::LightSourceList(LightSourceList&& other) noexcept
    : sources_(std::move(other.sources_)), stamp_(other.stamp_) {
  other.sources_.clear();
  other.stamp_ = NewStamp();
}

LightSourceList& LightSourceList::operator=(LightSourceList&& other) noexcept {
  if (this == &other) return *this;
  sources_ = std::move(other.sources_);
  stamp_ = other.stamp_;
  other.sources_.clear();
  other.stamp_ = NewStamp();
  return *this;
}

void LightSourceList::push_back(ProjectorLightSource source) {
  sources_.push_back(std::move(source));
  stamp_ = NewStamp();
}

void LightSourceList::set(std::size_t index, ProjectorLightSource source) {
  sources_.at(index) = std::move(source);
  stamp_ = NewStamp();
}

void LightSourceList::clear() {
  sources_.clear();
  stamp_ = NewStamp();
}

PreparedBeam::PreparedBeam() : numbers_{} { numbers_.kind = BeamKind::kDark; }

PreparedBeam::PreparedBeam(const ProjectorLightSource& source) { Prepare(source, numbers_); }

bool IlluminanceAtPoint(const PreparedBeam& beam, const Vector3D& point, double& lux,
                        double& distance) {
  return Evaluate(beam.numbers(), point, lux, distance);
}

Vector3D LensOf(const PreparedBeam& beam) {
  const detail::BeamNumbers& b = beam.numbers();
  return {b.lens[0], b.lens[1], b.lens[2]};
}

Vector3D RayLeavesLens(const PreparedBeam& beam, const Vector3D& point) {
  using detail::BeamKind;
  const detail::BeamNumbers& b = beam.numbers();
  const Vector3D lens = LensOf(beam);
  const double(*m)[4] = b.inverse;
  const double x = point.x, y = point.y, z = point.z;
  const double lx = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
  const double ly = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
  const double depth = -(m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3]);
  if (!(b.aperture > 0.0) || !(b.throwDistance > 0.0) || !(depth > 0.0)) return lens;
  const double t = depth / b.throwDistance;
  double ox = 0.0, oy = 0.0;
  if (b.kind != BeamKind::kUnshifted) {
    const double s = b.kind == BeamKind::kShiftAtThrow ? t : depth / b.shiftThrow;
    ox = b.shiftX * s;
    oy = b.shiftY * s;
  }
  const double w = b.widthGrowth * t + b.aperture, h = b.heightGrowth * t + b.aperture;
  if (!(w > 0.0) || !(h > 0.0)) return lens;
  // The frame's point (ex, ey, 0) on the lens's plane, back in the world.
  const Vector3D e{(lx - ox) / w * b.aperture - m[0][3], (ly - oy) / h * b.aperture - m[1][3], -m[2][3]};
  // Solved for by Cramer's rule: each coordinate is the determinant of the axes with its
  // column replaced by e, over theirs.
  Matrix4x4 axes;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) axes.m[r][c] = m[r][c];
  const double d = axes.Determinant();
  if (!(std::abs(d) > 1e-12)) return lens;
  Matrix4x4 withX = axes, withY = axes, withZ = axes;
  withX.SetAxisX(e);
  withY.SetAxisY(e);
  withZ.SetAxisZ(e);
  const double qx = withX.Determinant() / d, qy = withY.Determinant() / d, qz = withZ.Determinant() / d;
  return std::isfinite(qx) && std::isfinite(qy) && std::isfinite(qz) ? Vector3D{qx, qy, qz} : lens;
}

bool IlluminanceOnFace(const PreparedBeam& beam, const Vector3D& point, const Vector3D& normal,
                       double& lux, double& distance) {
  const Beam& b = beam.numbers();
  if (!Evaluate(b, point, lux, distance)) return false;
  const double(*m)[4] = b.inverse;
  const double lx = m[0][0] * point.x + m[0][1] * point.y + m[0][2] * point.z + m[0][3];
  const double ly = m[1][0] * point.x + m[1][1] * point.y + m[1][2] * point.z + m[1][3];
  const double depth = -(m[2][0] * point.x + m[2][1] * point.y + m[2][2] * point.z + m[2][3]);
  double sx = 0.0;
  double sy = 0.0;
  ShiftPerDepth(b, sx, sy);
  const double t = depth / b.throwDistance;
  const double w = b.widthGrowth * t + b.aperture;
  const double h = b.heightGrowth * t + b.aperture;
  // The ray through the point keeps its place (u, v) in the image at every depth: per unit
  // of depth it moves (dx, dy) across, so its direction in the frame is (dx, dy, -1), and
  // its cosine to the axis over its cosine to the face is the face's share.
  const double u = (lx - sx * depth) / w;
  const double v = (ly - sy * depth) / h;
  const double dx = sx + u * b.widthGrowth / b.throwDistance;
  const double dy = sy + v * b.heightGrowth / b.throwDistance;
  const double nx = m[0][0] * normal.x + m[0][1] * normal.y + m[0][2] * normal.z;
  const double ny = m[1][0] * normal.x + m[1][1] * normal.y + m[1][2] * normal.z;
  const double nz = m[2][0] * normal.x + m[2][1] * normal.y + m[2][2] * normal.z;
  const double length = Root((nx * nx + ny * ny) + nz * nz);
  const double share = (nz - nx * dx - ny * dy) / length;
  lux = share > 0.0 && share < 1e300 ? lux * share : 0.0;
  return true;
}

BeamSides::BeamSides(const PreparedBeam& beam) {
  const Beam& b = beam.numbers();
  if (b.kind == BeamKind::kDark || !(b.throwDistance > 0.0)) return;
  double kx = 0.0, ky = 0.0;
  ShiftPerDepth(b, kx, ky);
  Set(b.inverse, kx, ky, 0.5 * b.widthGrowth / b.throwDistance, 0.5 * b.heightGrowth / b.throwDistance,
      0.5 * b.aperture);
}

bool IlluminanceAtPoint(const ProjectorLightSource& source, const Vector3D& point, double& lux,
                        double& distance) {
#ifdef KESTRUNE_WIDE_KEYS
  if (__builtin_cpu_supports("avx2")) return AtPointWide(source, point, lux, distance);
#endif
  return AtPoint(source, point, lux, distance);
}

LuxMeasurement MeasureIlluminance(const std::vector<ProjectorLightSource>& sources,
                                  const Vector3D& point, const LuxSkipPredicate& skip) {
  BeamCache& cache = Cache();
  return Measure(PrepareList(sources, cache), cache, sources, point, skip);
}

LuxMeasurement MeasureStampedIlluminance(const LightSourceList& sources, const Vector3D& point,
                                         const LuxSkipPredicate& skip) {
  BeamCache& cache = Cache();
  PreparedList& list = List();
  if (list.stamp != sources.stamp()) {
    PrepareList(sources.sources(), cache);
    list.stamp = sources.stamp();
  }
  return Measure(list, cache, sources.sources(), point, skip);
}

}  // namespace kestrune
