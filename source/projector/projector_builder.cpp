// "Projector Builder": registered here; its casing design belongs to the generator subsystem.
#include "main/plugin_registrations.h"
#include "ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class ProjectorBuilder : public ObjectData {
public:
  static NodeData* Alloc() { return new (std::nothrow) ProjectorBuilder(); }
};
} // namespace

Bool RegisterProjectorBuilder() {
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::GENERATOR));
  return RegisterObjectPlugin(1070176, String("Projector Builder"), OBJECT_GENERATOR, ProjectorBuilder::Alloc,
                              String("oprojectorbuilder"), icon.get(), 0);
}

} // namespace cinema
