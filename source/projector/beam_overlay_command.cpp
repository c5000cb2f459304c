// "Set Up Viewport And Render": registered here; its settings belong to the scene hook subsystem.
#include "main/plugin_registrations.h"
#include "ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
// Puts a viewport set-up command into the host's command list with its name, icon and long help
// text. The command class adds nothing to CommandData here.
class ProjectorViewportSetupCommand : public CommandData {};
} // namespace

Bool RegisterBeamSimulationCommand() {
  // The nothrow form turns a failed allocation into a null pointer, so the caller gets false
  // rather than an exception.
  auto* command = new (std::nothrow) ProjectorViewportSetupCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::VIEWPORT_SETUP));
  return RegisterCommandPlugin(ID_VIEWPORT_RENDER_SETUP_COMMAND, String("Set Up Viewport And Render"), 0, icon.get(),
                               String("Set this viewport's shadows to Colored Layered at high quality with a 2048 map, and raise Cinema 4D's ceilings on viewport lights and on shadow-casting lights to cover every projector. Merged shadows cannot keep one projector's mask apart from another's, and a light past the ceiling gets no mask at all, so beams bleed through each other's enclosures. Also sets the render's anti-aliasing to Best: Geometry gives a projected slide one sample per pixel, and the test card's thin strokes fray."), command);
}

} // namespace cinema
