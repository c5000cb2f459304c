// Any bytes as the world preferences file: the host loads it, and every preference the
// plug-in reads from it comes out finite and within its field's range.
#include "host_testing.h"
#include "ground/plugin_ids.h"
#include "host_testing_gui.h"
#include "ground/plugin_registrations.h"
#include "settings/projector_prefs.h"

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

void Require(bool ok) {
  if (!ok) std::abort();
}

// NaN and the infinities fail the finite test before the bounds are compared; both bounds are
// allowed values themselves.
void RequireWithin(double v, double lo, double hi) { Require(std::isfinite(v) && v >= lo && v <= hi); }

struct Setup {
  fs::path dir;
  fs::path file;
  std::unique_ptr<NodeData> page;
  Setup() {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    // The process id in the name keeps fuzz processes that run side by side from writing over each
    // other's file.
    dir = fs::temp_directory_path() / ("bw_prefs_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    file = dir / "world_prefs.bwp";
    hosttest::SetPreferencesFile(file.string());
    Require(RegisterProjectorPrefs());
    page = hosttest::AllocPrefsPage(ID_PROJECTOR_PREFS);
    Require(page != nullptr);
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for the whole run, so later inputs replace the file but
  // share one registration and one page.
  static Setup setup;
  {
    // The stream closes at the end of this block; without that the load below could miss bytes
    // still in its buffer.
    std::ofstream out(setup.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Clears what the previous input loaded, so a file that is refused cannot pass on the strength
  // of older values.
  hosttest::ResetWorldPreferences();
  hosttest::LoadWorldPreferences();

  for (const PrefField& f : kProjectorPrefFields) {
    GeData value;
    DESCFLAGS_GET flags = DESCFLAGS_GET::NONE;
    Require(setup.page->GetDParameter(nullptr, DescID(f.id), value, flags));
    // Integer fields are widened to double, which holds an Int32 exactly, so one range check
    // serves both kinds.
    const double v = f.kind == PREF_REAL ? value.GetFloat() : double(value.GetInt32());
    RequireWithin(v, f.minValue, f.maxValue);
  }
  RequireWithin(ProjectorLuminosityPref(), 0, 1);
  RequireWithin(ProjectorHandleIconSizePref(), 12, 64);
  RequireWithin(ProjectorLightProjectorsPref(), 0, 100);
  const OverlayPlacement ic = ProjectorIcOverlayPlacementPref();
  RequireWithin(ic.x, 0, 1);
  RequireWithin(ic.scale, 0.25, 4);
  double x = 0, y = 0;
  // The position counts only when the call returns true; otherwise x and y are not checked.
  if (ProjectorTrGaugePosPref(x, y)) {
    RequireWithin(x, 0, 1);
    RequireWithin(y, 0, 1);
  }
  double ramp[17];
  Require(ProjectorBeamFadeRampSamples(nullptr, ramp, 17));
  for (double v : ramp) RequireWithin(v, 0, 1);

  // A file that could not be read was moved aside; none of that outlives this input.
  std::error_code ec;
  // This takes the input file too, which the next input writes anew; the directory itself stays
  // until Setup ends.
  for (const auto& entry : fs::directory_iterator(setup.dir, ec)) fs::remove_all(entry.path(), ec);
  hosttest::ClearConsole();
  return 0;
}
