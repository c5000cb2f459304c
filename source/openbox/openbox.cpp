// "OpenBox": registered here; its geometry belongs to the generator subsystem.
#include "../main/plugin_registrations.h"

#include <new>

namespace cinema {
namespace {
class OpenBox : public ObjectData {
public:
  static NodeData* Alloc() { return new (std::nothrow) OpenBox(); }
};
} // namespace

Bool RegisterOpenBox() {
  return RegisterObjectPlugin(1067570, String("OpenBox"), 0x20000004, OpenBox::Alloc, String("oopenbox"), nullptr, 0);
}

} // namespace cinema
