// Real projection lights for a budget of machines, and camera mapping for every other
// projector: hidden mapping cameras under each projector and camera-mapped texture tags
// on the objects its beam may reach. One instance per document, owned by the document's
// scene hook and used on the main thread only.
#pragma once

#include <cinema/cinema.h>

#include <memory>

namespace cinema {

class LightMappingSync {
public:
  LightMappingSync();
  ~LightMappingSync();
  LightMappingSync(const LightMappingSync&) = delete;
  LightMappingSync& operator=(const LightMappingSync&) = delete;

  // One camera-mapping pass (light budget first). True when it changed the document
  // (EventAdd has then been called) or tags still wait to be reviewed: the caller makes
  // sure another pass follows.
  Bool SyncCameraMapping(BaseDocument* doc);
  // Deletes every marked mapping camera and tag of the document and forgets all state;
  // the next pass is a full one. Light orders and real-light flags stay as they are.
  void RemoveCameraMapping(BaseDocument* doc);
  // The light budget alone: light orders (9020) and real-light flags (9021). Sets changed
  // when it altered the document, never clears it.
  void UpdateLightProjectors(BaseDocument* doc, Bool& changed);

  // Deletes every marked camera (with its children) and marked texture tag from first,
  // its following siblings and everything below them; adds what it deleted to count.
  static void RemoveCameraMappingIn(BaseObject* first, Int32& count);

  // Gives every projector of a render's copy a real light (9021), so that a render does
  // not depend on the light orders: a slide shown through camera mapping glows at the
  // slide's own brightness, whatever the surface, and does not add up with its
  // neighbours in a blend. Runs before the copy's projectors are built. The copy's light
  // orders stay as they are.
  static void GrantEveryLight(BaseDocument* copy);

  // Gives a render's copy of a document what the scene hook gives the document: mapping
  // cameras and camera-mapped tags for every emitting projector without a real light, and
  // none for a projector that does not emit. Runs once the copy's caches are built; the
  // real-light flags are taken as the copy holds them. Nothing is posted to the host.
  Bool SyncRenderCopy(BaseDocument* copy);

  // The document whose camera mapping was last removed; the scene hook reads it to decide
  // whether to queue another job, and clears it before each sync.
  BaseDocument* RemovalDocument() const;
  void ClearRemovalDocument();

  struct State;

private:
  Bool Pass(BaseDocument* doc, Bool forRender);
  std::unique_ptr<State> _state;
};

} // namespace cinema
