// "Lux Meter": registered here; its measurement belongs to the light-measurement subsystem.
#include "../main/plugin_registrations.h"
#include "../ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class LuxMeterTool : public DescriptionToolData {};
} // namespace

Bool RegisterLuxMeterTool() {
  auto* tool = new (std::nothrow) LuxMeterTool();
  if (!tool) return false;
  BaseBitmap* icon = BwMakeCommandIcon(BwIcon::LUX_METER);
  const Bool ok = RegisterToolPlugin(
      1069640, String("Lux Meter"), 0, icon,
      String("Hover a surface to list the projectors lighting that point; left-click to add a Sonde there"), tool);
  BaseBitmap::Free(icon);
  return ok;
}

} // namespace cinema
