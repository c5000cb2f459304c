// "Projector DB Texture": registered here; the casing textures belong to the test-card subsystem.
#include "../main/plugin_registrations.h"
#include "../ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class ProjectorTextureShader : public ShaderData {
public:
  static NodeData* Alloc() { return new (std::nothrow) ProjectorTextureShader(); }
};
} // namespace

Bool RegisterProjectorTextureShader() {
  if (!RegisterShaderPlugin(1069828, String("Projector DB Texture"), 0, ProjectorTextureShader::Alloc,
                            String("Xprojectortexture"), 0))
    return false;
  if (const BwIconPtr icon{BwMakeCommandIcon(BwIcon::DB_TEXTURE)}) RegisterIcon(1069828, icon.get());
  return true;
}

} // namespace cinema
