// Camera mapping of the shown document through main-thread jobs: a scene pass queues one
// job, the job runs the light budget and the camera-mapping sync, and asks for another
// pass until a sync finds nothing to do. With the preference off, one job removes what
// camera mapping left; a switch of the preference rebuilds every projector.
#pragma once

#include <cinema/cinema.h>

#include "scenehook/light_mapping_sync.h"
#include "scenehook/main_thread_job.h"

#include <atomic>
#include <optional>

namespace cinema {

class CameraMappingJobs {
public:
  // Main thread: whether a scene pass queues a job: when the preference was switched, when
  // on and the mapping's inputs changed, when off until one job has removed the mapping.
  bool Wanted(BaseDocument* doc) const;
  // Queues the job unless one waits.
  void Enqueue(BaseDocument* doc);
  // Any thread: whether the inputs changed since the last job stored their signature.
  bool InputChanged(BaseDocument* doc) const { return InputSig(doc) != _signature.load(); }
  // The preferences, then per projector its identity, selection and dirty count.
  UInt64 InputSig(BaseDocument* doc) const;
  // The job's work, on the main thread.
  void Run(BaseDocument* doc);

private:
  void RebuildProjectors(BaseDocument* doc);

  LightMappingSync _lightMapping;
  // The preference at the last job; nothing before the first.
  std::optional<bool> _lastOn;
  // Written by the job, read off the main thread; 0 asks for another pass.
  std::atomic<UInt64> _signature{0};
  MainThreadJob _job;
};

} // namespace cinema
