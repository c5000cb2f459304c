// "Projector Builder": registered here; its casing design belongs to the generator subsystem.
#include "../main/plugin_registrations.h"
#include "../ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class ProjectorBuilder : public ObjectData {
public:
  static NodeData* Alloc() { return new (std::nothrow) ProjectorBuilder(); }
};
} // namespace

Bool RegisterProjectorBuilder() {
  BaseBitmap* icon = BwMakeCommandIcon(BwIcon::GENERATOR);
  const Bool ok = RegisterObjectPlugin(1070176, String("Projector Builder"), OBJECT_GENERATOR, ProjectorBuilder::Alloc, String("oprojectorbuilder"), icon, 0);
  BaseBitmap::Free(icon);
  return ok;
}

} // namespace cinema
