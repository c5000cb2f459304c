// "OpenBox": registered here; its geometry belongs to the generator subsystem.
#include "../main/plugin_registrations.h"
#include "../ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class OpenBox : public ObjectData {
public:
  static NodeData* Alloc() { return new (std::nothrow) OpenBox(); }
};
} // namespace

Bool RegisterOpenBox() {
  BaseBitmap* icon = nullptr;
  const Bool ok = RegisterObjectPlugin(1067570, String("OpenBox"), 0x20000004, OpenBox::Alloc, String("oopenbox"), icon, 0);
  BaseBitmap::Free(icon);
  return ok;
}

} // namespace cinema
