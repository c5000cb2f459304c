// "Sonde": registered here; its measurement belongs to the light-measurement subsystem.
#include "../main/plugin_registrations.h"
#include "../ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class SondeGenerator : public ObjectData {
public:
  static NodeData* Alloc() { return new (std::nothrow) SondeGenerator(); }
};
} // namespace

Bool RegisterSondeGenerator() {
  BaseBitmap* icon = BwMakeCommandIcon(BwIcon::SONDE);
  const Bool ok = RegisterObjectPlugin(1069767, String("Sonde"), 0x20000004, SondeGenerator::Alloc, String("osonde"), icon, 0);
  BaseBitmap::Free(icon);
  return ok;
}

} // namespace cinema
