// The rendered pictures of the report's frames and the frames still waiting to
// be rendered, addressed by (block id, frame index). The cache owns every
// picture and lends it; main thread only.
//
// The editor, the layout and the self-test read it; RenderNext, which renders the
// frame at the front of the queue, lives with the frame renderer.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <cinema/bitmap.h>

#include "ground/host_ptr.h"

#include "report/report_model.h"

namespace cinema {

class BaseDocument;
class RbAlikeFrames;

struct RbFramePixels {
  int width = 16;
  int height = 16;
};

// The picture size of a frame printed w x h points: 2.5 pixels per point (180 per
// inch), at most 2400 on the longer side, at least 16 on each.
inline RbFramePixels RbFramePictureSize(double w, double h) {
  double pw = std::round(w * 2.5), ph = std::round(h * 2.5);
  const double longer = std::max(pw, ph);
  if (longer > 2400.0) {
    const double s = 2400.0 / longer;
    pw = std::round(pw * s);
    ph = std::round(ph * s);
  }
  return {int(std::max(pw, 16.0)), int(std::max(ph, 16.0))};
}

class RbRenderCache {
public:
  RbRenderCache() = default;
  RbRenderCache(RbRenderCache const&) = delete;
  RbRenderCache& operator=(RbRenderCache const&) = delete;

  void Clear() {
    pictures.clear();
    queue.clear();
    renderTimes.clear();
    renderedInPass.clear();
  }

  RbFrameState State(int block, int frame) const {
    for (auto const& pair : queue)
      if (pair.first == block && pair.second == frame) return RbFrameState::Queued;
    auto it = pictures.find({block, frame});
    return it != pictures.end() && it->second ? RbFrameState::Ready : RbFrameState::NoPicture;
  }

  BaseBitmap* Get(int block, int frame) const {
    auto it = pictures.find({block, frame});
    return it == pictures.end() ? nullptr : it->second.get();
  }

  // Moves every frame of the block to the end of the queue; pictures stay
  // visible until their frames are rendered again.
  void Queue(RbBlock const& b, RbSceneData const& scene) {
    RemoveQueued(b.id);
    renderedInPass.erase(b.id);
    const int count = RbBlockFrameCount(b, scene);
    for (int i = 0; i < count; ++i) queue.emplace_back(b.id, i);
  }

  // Renders the frame at the front of the queue (stale pairs are dropped on the way,
  // as failed frames, so that the rest of their block still gets its time):
  // true when a frame was rendered or tried, false when the queue ran empty. A failed
  // render leaves its reason in `error` and keeps any older picture. With `alike`, over
  // a document that stays as it is, a frame alike to one rendered before takes its picture.
  bool RenderNext(BaseDocument* doc, RbReport const& report, RbSceneData const& scene, std::string& error,
                  RbAlikeFrames* alike = nullptr);

  int PendingOf(int block) const {
    int n = 0;
    for (auto const& pair : queue) n += pair.first == block ? 1 : 0;
    return n;
  }

  std::string RenderedAt(int block) const {
    auto it = renderTimes.find(block);
    return it == renderTimes.end() ? std::string() : it->second;
  }

  void Drop(int block) {
    RemoveQueued(block);
    for (auto it = pictures.begin(); it != pictures.end();) {
      if (it->first.first == block) {
        it = pictures.erase(it);
      } else {
        ++it;
      }
    }
    renderTimes.erase(block);
    renderedInPass.erase(block);
  }

  // Takes the frame off the queue and keeps its new picture (owned from now
  // on); a null picture keeps an older one. Once none of the block's frames is
  // left in the queue, its render time is set if any of them got a picture:
  // when every one failed, the time of the pictures still shown stays.
  void Store(int block, int frame, HostPtr<BaseBitmap> picture, std::time_t when) {
    for (auto it = queue.begin(); it != queue.end(); ++it)
      if (it->first == block && it->second == frame) {
        queue.erase(it);
        break;
      }
    if (picture) {
      pictures[{block, frame}] = std::move(picture);
      renderedInPass.insert(block);
    }
    if (PendingOf(block) == 0 && renderedInPass.erase(block) > 0) {
      std::tm local{};
      localtime_r(&when, &local);
      char text[8];
      std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
      renderTimes[block] = text;
    }
  }

  std::map<std::pair<int, int>, HostPtr<BaseBitmap>> pictures;
  std::vector<std::pair<int, int>> queue;
  std::map<int, std::string> renderTimes;
  // Blocks that got a picture since their frames were last queued.
  std::set<int> renderedInPass;

private:
  void RemoveQueued(int block) {
    std::erase_if(queue, [block](auto const& pair) { return pair.first == block; });
  }
};

}  // namespace cinema
