// "Frame": registered here; its geometry belongs to the generator subsystem.
#include "../main/plugin_registrations.h"

#include <new>

namespace cinema {
namespace {
class FrameGenerator : public ObjectData {
public:
  static NodeData* Alloc() { return new (std::nothrow) FrameGenerator(); }
};
} // namespace

Bool RegisterFrame() {
  return RegisterObjectPlugin(1067521, String("Frame"), 0x20000004, FrameGenerator::Alloc, String("frame"), nullptr, 0);
}

} // namespace cinema
