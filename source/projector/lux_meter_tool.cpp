// "Lux Meter": registered here; its measurement belongs to the light-measurement subsystem.
#include "main/plugin_registrations.h"
#include "ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class LuxMeterTool : public DescriptionToolData {};
} // namespace

Bool RegisterLuxMeterTool() {
  auto* tool = new (std::nothrow) LuxMeterTool();
  if (!tool) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::LUX_METER));
  return RegisterToolPlugin(
      ID_LUX_METER_TOOL, String("Lux Meter"), 0, icon.get(),
      String("Hover a surface to list the projectors lighting that point; left-click to add a Sonde there"), tool);
}

} // namespace cinema
