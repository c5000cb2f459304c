// What the optics sources share: locale-free formatting, the records of a computation,
// the lens position and the spectral colours of throw ratios.
#include "optics/optics_internal.h"

#include "database/shared_projector_database.h"
#include "settings/projector_values.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace cinema {

// Formats into a 256-byte stack buffer first, and only a longer text costs a second pass into the
// string itself. A formatting error (negative n) gives an empty string.
std::string FormatText(const char* format, ...) {
  // The texts are saved with documents and compared by users: '.' as the decimal mark
  // whatever locale the host process runs in.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  // uselocale switches the calling thread only, and the previous locale has to be put back before
  // returning. If newlocale failed, the text is formatted in the locale already in force.
  const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
  char stackBuffer[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy, taken beforehand.
  va_copy(again, args);
  const int n = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
  va_end(args);
  std::string out;
  if (n >= 0 && size_t(n) < sizeof stackBuffer) {
    out.assign(stackBuffer, size_t(n));
  } else if (n >= 0) {
    // One extra char for the terminating null vsnprintf writes: a text of 300 chars needs 301,
    // then the size goes back to 300.
    out.resize(size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(size_t(n));
  }
  va_end(again);
  if (cLocale) uselocale(previous);
  return out;
}

double RepresentativeThrowRatio(double minRatio, double maxRatio) {
  // Geometric mean, the middle of the range on a logarithmic scale: 1.2 and 2.7 give 1.8. With one
  // end known, that end is the answer.
  if (minRatio > 0.0 && maxRatio > 0.0) return std::sqrt(minRatio * maxRatio);
  if (minRatio > 0.0) return minRatio;
  return maxRatio;
}

Vector ThrowRatioSpectralColor(double throwRatio) {
  struct Stop {
    double t, r, g, b;
  };
  static constexpr Stop kStops[] = {
      {0.0, 0.26, 0.45, 0.95}, {0.28, 0.22, 0.72, 0.85}, {0.5, 0.45, 0.80, 0.45},
      {0.72, 0.95, 0.68, 0.28}, {1.0, 0.90, 0.30, 0.30},
  };
  // Logarithmic: 0.3 maps to 0 and 15 (fifty times longer) to 1.
  const double ratio = std::isfinite(throwRatio) ? throwRatio : 1e-4;
  // The floor of 1e-4 keeps the logarithm defined for zero and negative ratios, which take the
  // first colour. A ratio of 2.1 gives ln 7 / ln 50, about 0.497, just short of the stop at 0.5.
  const double t = optics::Clamp(std::log(std::max(ratio, 1e-4) / 0.3) / std::log(50.0), 0.0, 1.0);
  int segment = 3;
  if (t <= 0.28) segment = 0;
  else if (t <= 0.5) segment = 1;
  else if (t <= 0.72) segment = 2;
  const Stop& a = kStops[segment];
  const Stop& b = kStops[segment + 1];
  const double f = optics::Clamp((t - a.t) / (b.t - a.t), 0.0, 1.0);
  return Vector(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f);
}

Vector LensWorldPosition(const ProjectorPlacement& p, const BaseObject* op) {
  if (p.lensPinValid) return p.lensPin;
  if (!op) return -p.pivotOffset;
  return ProjectorWorldFrame(op) * (-p.pivotOffset);
}

namespace optics {
namespace {
thread_local std::shared_ptr<kestrune::ProjectorDatabase> t_pinned;
// A flag of its own, so that a null handle taken while pinning still counts as pinned and is not
// fetched again.
thread_local bool t_pinnedSet = false;
} // namespace

std::shared_ptr<kestrune::ProjectorDatabase> Database() {
  return t_pinnedSet ? t_pinned : GetSharedProjectorDatabase();
}

// Only the outermost pin on a thread takes the handle and later releases it; nested ones change
// nothing, so an inner scope that ends cannot unpin the outer one.
PinDatabase::PinDatabase() : outermost_(!t_pinnedSet) {
  if (!outermost_) return;
  t_pinned = GetSharedProjectorDatabase();
  t_pinnedSet = true;
}

PinDatabase::~PinDatabase() {
  if (!outermost_) return;
  t_pinnedSet = false;
  t_pinned.reset();
}

Records RecordsFor(const ProjectorRecordCache& cache, const BaseContainer* bc, const DbRuntimeData* given) {
  Records r;
  if (!IsDatabase(bc)) return r;
  // Given records are passed on even if not loaded, and held stays empty: the caller must keep
  // them alive.
  if (given) {
    r.ptr = given;
    return r;
  }
  r.held = cache.Get(bc);
  r.ptr = r.held.get();
  return r;
}

void SavePlacementIntoContainer(const ProjectorPlacement& p, const BaseObject* op, BaseContainer* bc) {
  if (!bc) return;
  // Entries of others in the sub-container stay.
  BaseContainer saved;
  if (const BaseContainer* held = bc->GetContainerInstance(PROJ_SAVED_POSITIONS)) saved = *held;
  saved.SetVector(SAVED_OBJECT_POSITION, p.lensPinValid ? p.lensPin : (op ? op->GetMg().off : Vector()));
  // Without a valid aim point the entry saved earlier stays, whereas the lens pin's entry is
  // removed when the pin is not valid.
  if (p.aimValid) saved.SetVector(SAVED_AIM_POINT, p.aimPoint);
  saved.SetInt32(SAVED_LAST_HANDLE, p.lastHandle);
  if (p.lensPinValid) saved.SetVector(SAVED_LENS_PIN, p.lensPin);
  else saved.RemoveData(SAVED_LENS_PIN);
  bc->SetContainer(PROJ_SAVED_POSITIONS, saved);
}

} // namespace optics
} // namespace cinema
