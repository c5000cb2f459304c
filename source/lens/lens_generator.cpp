// "Lens Generator": registered here; its geometry belongs to the generator subsystem.
#include "../main/plugin_registrations.h"
#include "../ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class LensGenerator : public ObjectData {
public:
  static NodeData* Alloc() { return new (std::nothrow) LensGenerator(); }
};
} // namespace

Bool RegisterLensGenerator() {
  BaseBitmap* icon = nullptr;
  const Bool ok = RegisterObjectPlugin(1068748, String("Lens Generator"), 0x20000004, LensGenerator::Alloc, String("lens_generator"), icon, 0);
  BaseBitmap::Free(icon);
  return ok;
}

} // namespace cinema
