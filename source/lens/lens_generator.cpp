// "Lens Generator": registered here; its geometry belongs to the generator subsystem.
#include "../main/plugin_registrations.h"

#include <new>

namespace cinema {
namespace {
class LensGenerator : public ObjectData {
public:
  static NodeData* Alloc() { return new (std::nothrow) LensGenerator(); }
};
} // namespace

Bool RegisterLensGenerator() {
  return RegisterObjectPlugin(1068748, String("Lens Generator"), 0x20000004, LensGenerator::Alloc,
                              String("lens_generator"), nullptr, 0);
}

} // namespace cinema
