// The render resolution while a view looks through a projector: the active render settings
// take the projector's output format, and get their own values back once no view does.
// Writes on the main thread only; off it, it only tells whether there is work.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

class ProjectorLinkRegistry;

class RenderSettingsSync {
public:
  explicit RenderSettingsSync(const ProjectorLinkRegistry& registry) : _registry(registry) {}

  // Main thread: writes the active render settings (and restores them).
  void Sync(BaseDocument* doc);
  // Whether the active view now looks through another projector (or format) than the
  // render settings were last synchronised to.
  bool HasWork(BaseDocument* doc) const;
  // The Custom Projector the camera belongs to (itself, or the one whose generated camera
  // it is), or null.
  BaseObject* ResolveActiveProjector(BaseObject* camera, BaseDocument* doc) const;
  // Writes the projector's output format into rd; true when a value changed.
  static bool ApplyRenderResolution(RenderData* rd, Int32 width, Int32 height);

private:
  // The render-sync target of the document's active view.
  struct Target {
    BaseObject* projector = nullptr;
    UInt64 key = 0;
    Int32 width = 0;
    Int32 height = 0;
    bool operator==(const Target&) const = default;
  };
  Target CurrentTarget(BaseDocument* doc) const;
  static void RestoreAll(BaseDocument* doc);
  static void Apply(RenderData* rd, const Target& target);

  const ProjectorLinkRegistry& _registry;
  // What the render settings were last synchronised to; starts unlike any target.
  Target _synced{nullptr, 0, -1, -1};
};

} // namespace cinema
