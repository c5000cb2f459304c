// "Sonde": registered here; its measurement belongs to the light-measurement subsystem.
#include "main/plugin_registrations.h"
#include "ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class SondeGenerator : public ObjectData {
public:
  static NodeData* Alloc() { return new (std::nothrow) SondeGenerator(); }
};
} // namespace

Bool RegisterSondeGenerator() {
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::SONDE));
  return RegisterObjectPlugin(ID_SONDE, String("Sonde"), 0x20000004, SondeGenerator::Alloc, String("osonde"),
                              icon.get(), 0);
}

} // namespace cinema
