// Rendering a document into a bitmap, the thread object whose break test a render polls,
// and what a video post sees of a render (its image buffer and the call it gets).
#pragma once

#include <cinema/scene.h>
#include <cinema/shading.h>

#include <memory>

namespace cinema {

class BaseBitmap;

enum class RENDERRESULT : Int32 {
  OK = 0,
  OUTOFMEMORY = 1,
  // No document or bitmap, or a bitmap of another size than the settings ask for.
  INVALIDINPUT = 3,
  USERBREAK = 6,
};

enum class RENDERFLAGS : Int32 {
  NONE = 0,
  // A render for the user (the generators build for an external render); without it an
  // internal one (material previews and the like).
  EXTERNAL = 1,
  // Errors are reported (on the console: the host shows no dialogs headless).
  SHOWERRORS = 2,
};
constexpr RENDERFLAGS operator|(RENDERFLAGS a, RENDERFLAGS b) { return RENDERFLAGS(Int32(a) | Int32(b)); }

// A thread of the plug-in's own. A render polls TestDBreak through the host thread Get()
// hands out, whether the thread runs or not.
class BWHOST_API C4DThread {
public:
  C4DThread();
  virtual ~C4DThread();
  virtual void Main() = 0;
  virtual const Char* GetThreadName() = 0;
  // True once the work on this thread should stop.
  virtual Bool TestDBreak() { return false; }
  // The host's handle of this thread: its TestBreak answers TestDBreak (or an End asked for).
  BaseThread* Get() const;
  Bool TestBreak() const;
  // Asks the thread's work to stop.
  void End(Bool wait = true);

private:
  std::unique_ptr<BaseThread> _thread;
};

// Progress reports of a render: p in 0..1.
using ProgressHook = void(Float p, Int32 type, void* context);
using WriteProgressHook = void(Float p, void* context);

// Renders doc as its render view's camera sees it into bmp (its size must equal the
// settings' 5008 x 5009 when they are given), on the calling thread with ParallelFor
// workers, polling th (may be null) once per row. The document is copied and the copy
// evaluated with render build flags; doc itself is not changed.
//
// Settings read: 5008/5009 size, 6008 pixel aspect, 5002 anti-aliasing (2 or more: a fixed
// 2 x 2 grid per pixel; else one sample at the pixel's centre), 5300 engine (every engine
// renders the same way here; it is handed to the video posts' engine check). Others are ignored.
BWHOST_API RENDERRESULT RenderDocument(BaseDocument* doc, const BaseContainer& rdata, ProgressHook* prog, void* private_data,
                                       BaseBitmap* bmp, RENDERFLAGS renderflags, BaseThread* th,
                                       WriteProgressHook* wprog = nullptr, void* data = nullptr);

// ---- video posts ----

// A node bit of a switched-off video post.
enum : Int32 { BIT_VPDISABLED = 4 };

// What GetRenderInfo answers: keep the per-pixel fragments for Execute.
enum : Int32 { VIDEOPOSTINFO_NONE = 0, VIDEOPOSTINFO_STOREFRAGMENTS = 1 };

// The stage of a render a video post is called at (opening and closing).
enum class VIDEOPOSTCALL : Int32 { RENDER = 4 };

// Buffer types and what GetInfo reports.
enum : Int32 { VPBUFFER_RGBA = 1 };
enum class VPGETINFO : Int32 { XRESOLUTION = 0, YRESOLUTION = 1, BITDEPTH = 2, CPP = 3 };

// A render's float image: four linear channels (r, g, b, a) per pixel.
class BWHOST_API VPBuffer {
public:
  VPBuffer(Int32 w, Int32 h);
  Int32 GetInfo(VPGETINFO type) const;
  Int32 GetBw() const { return _w; }
  Int32 GetBh() const { return _h; }
  // cnt pixels from (x, y) as 32-bit floats, four per pixel; false outside the image or
  // for another bit depth.
  Bool GetLine(Int32 x, Int32 y, Int32 cnt, void* data, Int32 bitdepth, Bool dithering) const;
  Bool SetLine(Int32 x, Int32 y, Int32 cnt, const void* data, Int32 bitdepth, Bool dithering);

private:
  Int32 _w, _h;
  std::vector<Float32> _px;
};

// The render a video post is called for.
class BWHOST_API Render {
public:
  explicit Render(VPBuffer* rgba) : _rgba(rgba) {}
  // The RGBA buffer (type VPBUFFER_RGBA, id -1); null for others.
  VPBuffer* GetBuffer(Int32 type, Int32 id) const { return type == VPBUFFER_RGBA && id == -1 ? _rgba : nullptr; }

private:
  VPBuffer* _rgba;
};

struct BWHOST_API VideoPostStruct {
  VIDEOPOSTCALL vp = VIDEOPOSTCALL::RENDER;
  Bool open = false;  // true before the image is rendered, false after
  RENDERRESULT error = RENDERRESULT::OK;  // what went wrong so far in the render
  BaseDocument* doc = nullptr;            // the render's copy of the document
  Render* render = nullptr;
  VolumeData* vd = nullptr;
  BaseThread* thread = nullptr;           // the render's break test
  Bool linear = true;                     // the buffer holds linear colours
};

} // namespace cinema
