// The "Sonde" probe object (1069767): a small body that shows, in the active view, the
// illuminance at its own position.
#pragma once

#include "lux/lux_measure.h"

#include <cinema/cinema.h>

namespace cinema {

enum : Int32 {
  SONDE_BODY = 2001,          // build the probe's body
  SONDE_ALWAYS_SHOW = 2002,   // show the readout while not selected
  SONDE_OCCLUSION = 2003,     // leave out projectors whose light is blocked
  SONDE_SHOW_PITCH = 2005,
  SONDE_SHOW_LUX = 2006,
  SONDE_SHOW_DISTANCE = 2007,
};

class SondeGenerator : public ObjectData {
public:
  static NodeData* Alloc();
  Bool Init(GeListNode* node, Bool isCloneInit) override;
  Bool Message(GeListNode* node, Int32 type, void* data) override;
  DRAWRESULT Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) override;
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override;

  const LuxSceneMeasure& Measure() const { return _measure; }

private:
  LuxSceneMeasure _measure;
};

} // namespace cinema
