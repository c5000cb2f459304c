// The projector's heads-up icons: the five handle icons (from the plug-in's icon files, else
// painted in code), a projector's set of them, where they sit while the view looks through
// the projector's own camera, and the small screen fills the heads-up drawing shares.
// Main thread unless said otherwise.
#pragma once

#include <cinema/cinema.h>

#include "ground/host_ptr.h"

#include <array>

namespace cinema {

enum class ProjectorIcon : Int32 {
  SCREEN_WIDTH = 0,
  LENS_SHIFT = 1,  // shown for the target handle
  BANKING = 2,
  PROJECTOR = 3,
  AXIS_CENTRE = 4,  // shown for the rig handle
};
constexpr Int32 kProjectorIconCount = 5;

// The icon's bitmap from the process-wide cache (loaded once, never freed), or null,
// also for a value outside the enum. The caller must not free it. Any thread.
BaseBitmap* ProjectorGetHandleIcon(ProjectorIcon icon);
// A new bitmap from the plug-in's icon folders (res/icons, then modules/icons); null when
// neither folder holds a readable file of that name.
HostPtr<BaseBitmap> LoadHandleIconNamed(const char* fileName);
// The icon painted in code, used when no file supplies it; a new bitmap, or null for an
// unknown icon.
HostPtr<BaseBitmap> PaintHandleIcon(ProjectorIcon icon);

// A projector's copies of the process-wide icons (not owned).
class HandleIconSet {
public:
  // Takes the five icons from the process-wide cache.
  void Load();
  // The icon, or null before Load and for a value outside the enum.
  BaseBitmap* Get(ProjectorIcon icon) const {
    const auto i = Int32(icon);
    return i >= 0 && i < kProjectorIconCount ? icons_[size_t(i)] : nullptr;
  }

private:
  std::array<BaseBitmap*, kProjectorIconCount> icons_{};
};

// An icon drawn over a dark disc centred at p (pixels), size s, turned by angle (radians).
// Nothing for a null bitmap. The matrix is left in screen space.
void DrawHudIcon(BaseDraw* bd, const BaseBitmap* bmp, double px, double py, double s, double angle = 0);

// The pixel distance between the centres of two icons of size s whose discs just clear
// each other.
inline double HudIconClearance(double s) { return s + 10; }
// Icons whose discs would cover each other, or the anchor icon's, are moved apart: nearest
// to the anchor first, each slides out from the anchor along its own direction (straight up
// when it lies on the anchor) until its disc clears the anchor's and those placed before it.
// Icons already clear stay where they are. Screen pixels; z is left alone.
void SpreadHudIcons(const Vector& anchor, std::vector<Vector>& spots, double s);

// The dark backdrop under a heads-up gadget, at the backdrop-opacity preference (nothing
// at 0), in screen space.
void DrawGadgetBackdrop(BaseDraw* bd, double x0, double y0, double x1, double y1);
// A convex polygon filled as a fan of triangles from its first point.
void FillFan(BaseDraw* bd, const Vector* points, int count, const Vector& colour);

// The projector's camera (in op's cache) when bd looks through it, else null.
BaseObject* LookThroughCamera(BaseObject* op, BaseDraw* bd);
// Where the target (2) and screen-width (3) icons go while the view looks through the
// projector's own camera: about the view's centre. False for any other handle or view.
bool ProjectorCameraCenteredIconPos(BaseObject* op, BaseDraw* bd, int handle, Vector& pos);

// What the banking knob's look-through position is measured from.
struct BankingKnobView {
  BaseObject* camera = nullptr;      // the projector's camera the view looks through
  Matrix mg;                         // the projector's global matrix
  const Vector* lensPin = nullptr;   // world cm: the pinned lens, else the camera's position
  const Vector* aimPoint = nullptr;  // world cm: the aim point, else the handle's centre
  bool ringKnown = false;            // the banking ring's axes in object space (x, y span it)
  Vector ringX, ringY;
  double banking = 0;                // radians
};
// The banking knob's screen point while the view looks through the projector's camera, and
// the turn of its icon along the ring (0 without the ring). False when the lens and the
// point it looks at coincide or the view has no size.
bool BankingKnobLookThrough(BaseDraw* bd, const BankingKnobView& view, const HandleInfo& info, Vector& pos,
                            double& angle);

} // namespace cinema
