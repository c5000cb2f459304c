// "Luma Map": registered here; the heat map belongs to the light-measurement subsystem.
#include "main/plugin_registrations.h"

#include <new>

namespace cinema {
namespace {
class LumaMapVideoPost : public VideoPostData {
public:
  static NodeData* Alloc() { return new (std::nothrow) LumaMapVideoPost(); }
};
} // namespace

Bool RegisterLumaMapVideoPost() {
  return RegisterVideoPostPlugin(ID_LUMA_MAP_VIDEOPOST, String("Luma Map"), 0, LumaMapVideoPost::Alloc,
                                 String("vplumamap"), 0, 500);
}

} // namespace cinema
