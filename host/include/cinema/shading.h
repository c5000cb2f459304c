// What a render hands to shaders per sample (ChannelData with its VolumeData), and the
// thread handle whose break test long shader work polls.
#pragma once

#include <cinema/types.h>

#include <atomic>
#include <vector>

namespace cinema {

// A thread the host runs work on; TestBreak answers true once the work should stop.
class BWHOST_API BaseThread {
public:
  virtual ~BaseThread() = default;
  virtual Bool TestBreak() { return _break.load(std::memory_order_relaxed); }

private:
  std::atomic<Bool> _break{false};  // set when the host asks the work to stop
  friend struct RenderAccess;
};

struct BWHOST_API Ray {
  Vector p;  // origin
  Vector v;  // direction
};

// A polygon by its point indices; a triangle has c == d.
struct BWHOST_API RayPolygon {
  Int32 a = 0, b = 0, c = 0, d = 0;
};

// A render object: its points and polygons in world space.
struct BWHOST_API RayObject {
  std::vector<Vector> padr;
  std::vector<RayPolygon> vadr;
  Int32 GetPolygonCount() const { return static_cast<Int32>(vadr.size()); }
};

struct BWHOST_API RayLight {
  Matrix m;  // world placement; m.off is the light's position
};

enum class CAMERAPROJECTION : Int32 { PERSPECTIVE = 0, PARALLEL = 1 };

struct BWHOST_API RayCamera {
  Matrix m;  // world placement; the camera looks along m.v3
  Float zoom = 1;
  CAMERAPROJECTION projection = CAMERAPROJECTION::PERSPECTIVE;
};

// The pixels a render works on: left, top, right, bottom, inclusive.
struct BWHOST_API RayParameter {
  Int32 left = 0, top = 0, right = -1, bottom = -1;
};

// One surface seen through a pixel: where it is and how much of the pixel it covers
// (weight / 256, so 256 covers it whole). A pixel's fragments are chained by next.
struct BWHOST_API VPFragment {
  VPFragment* next = nullptr;
  Vector p;
  UInt16 weight = 0;
};

// Where a render keeps the fragments of its pixels.
class FragmentSource;

// The render's state at one sample: the surface point, the ray that reached it, what it
// hit, and the render's lights and camera.
class BWHOST_API VolumeData {
public:
  Vector p;                       // the surface point being shaded
  const Ray* ray = nullptr;       // the current ray
  const RayObject* op = nullptr;  // the object last hit, or null
  Int32 polygon = -1;             // the polygon of op last hit
  std::vector<RayLight> lights;
  const RayCamera* camera = nullptr;

  const RayParameter* rayParameter = nullptr;  // set during a render

  // The render's region; null outside a render.
  const RayParameter* GetRayParameter() const { return rayParameter; }
  // The fragment lists of cnt pixels from (x, y) (one entry per pixel, null for a pixel
  // that sees nothing); null when the render keeps no fragments or the range lies outside
  // the image. Each list goes back with FreeFragments.
  VPFragment** GetFragments(Int32 x, Int32 y, Int32 cnt) const;
  void FreeFragments(VPFragment** list) const;

  Int32 GetLightCount() const { return static_cast<Int32>(lights.size()); }
  const RayLight* GetLight(Int32 i) const { return i >= 0 && i < GetLightCount() ? &lights[size_t(i)] : nullptr; }
  const RayCamera* GetRayCamera() const { return camera; }

private:
  const FragmentSource* _fragments = nullptr;  // set while a video post that asked for them runs
  friend struct RenderAccess;
};

// One sample asked of a shader: texture coordinate p (x = u, y = v), its derivatives d,
// and the volume data (null outside a render, for example in a material preview).
struct BWHOST_API ChannelData {
  Vector p;
  Vector d;
  VolumeData* vd = nullptr;
};

} // namespace cinema
