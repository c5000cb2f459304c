// Rendering one frame of the installation report from the scene, on a whole-document
// copy so that the user's document is never changed. Main thread only.
#pragma once

#include <cinema/cinema.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ground/host_ptr.h"
#include "report/report_model.h"

namespace cinema {

class BaseBitmap;

// Render settings every report frame writes with a fixed value after its resolution,
// whatever the document holds under them, so that a frame depends only on what the report
// asks for. The host's renderer keeps them without reading them.
struct RbFixedRenderSetting {
  Int32 id;
  Int32 value;  // 0 and 1 also stand for off and on
};
inline constexpr RbFixedRenderSetting kRbFixedRenderSettings[] = {
    {5016, 1}, {6014, 0}, {5076, 0}, {5036, 0}, {5202, 0}};

namespace report {

// What one frame asks of the renderer. Keys name the camera ("top", "view", "cam:<guid>",
// "proj:<marker>"); projectors named in patternKeys show their test card, in contentKeys
// their content (a test card becomes white light); with soloKey only that projector
// lights the scene. A time limit of 0 or less means none; engine < 0 takes the quality's
// default engine. The document's projectors, in its order, where the caller has them
// collected; none given, they are collected for the frame.
struct FrameRequest {
  std::string cameraKey;
  int width = 0;
  int height = 0;
  RbQuality quality = RbQuality::Viewport;
  std::vector<std::string> patternKeys;
  double timeLimitSeconds = 0.0;
  int engine = -1;
  std::string soloKey;
  std::vector<std::string> contentKeys;
  std::vector<BaseObject*> projectors;
};

}  // namespace report

// The error of a render that ran out of memory.
inline constexpr const char* kRbRenderOutOfMemory = "Memory ran out while rendering.";

// A new 24-bit bitmap of the request's size, or null with `error` set.
HostPtr<BaseBitmap> RbRenderFrame(BaseDocument* doc, const report::FrameRequest& request, std::string& error);

// One view of RbRenderViews: its camera's key and its picture's size.
struct RbView {
  std::string cameraKey;
  int width = 0;
  int height = 0;
};

// Handed each view of RbRenderViews in their order: its picture, lent for the call (null
// where the render failed, with `error` saying why). False stops the views.
using RbViewTaker = std::function<bool(size_t index, BaseBitmap* picture, const std::string& error)>;

// Each view rendered as RbRenderFrame renders `common` with the view's camera and size, of
// one document that stays as it is meanwhile. Views of projectors whose cameras are alike
// (machines hung together, each looking through its own lens at the one place) at one size
// are one picture, rendered once and handed to each.
void RbRenderViews(BaseDocument* doc, const report::FrameRequest& common, const std::vector<RbView>& views,
                   const RbViewTaker& take);

// Report frames rendered of one document that stays as it is meanwhile (a planning run's
// export), so that a later frame of the same block whose projector view is alike, as
// RbRenderViews tells views apart, takes the picture already rendered. Main thread only.
class RbAlikeFrames {
public:
  RbAlikeFrames();
  ~RbAlikeFrames();
  RbAlikeFrames(const RbAlikeFrames&) = delete;
  RbAlikeFrames& operator=(const RbAlikeFrames&) = delete;

  // The frame of the block noted before whose request sees alike; -1 when none. Within one
  // block two requests differ only by their camera, size, card and solo.
  int Find(BaseDocument* doc, int block, const report::FrameRequest& request);
  // That the block's frame was rendered for the request, most often the one just given to
  // Find, whose view it takes from there.
  void Note(BaseDocument* doc, int block, int frame, const report::FrameRequest& request);

private:
  struct Seen;
  struct Asked;
  std::vector<Seen> _seen;
  std::unique_ptr<Asked> _asked;
};

// What the last top-view camera was placed from: bounds, centre, position, lens.
std::string RbTopViewReport();

}  // namespace cinema
