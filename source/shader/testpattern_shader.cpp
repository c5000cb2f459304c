// "Test Pattern": registered here; the card itself belongs to the test-card subsystem.
#include "../main/plugin_registrations.h"
#include "../ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class TestPatternShader : public ShaderData {
public:
  static NodeData* Alloc() { return new (std::nothrow) TestPatternShader(); }
};
} // namespace

Bool RegisterTestPatternShader() {
  maxon::ApplicationOutput("TarselEngine: Test Pattern shader build 2026-09-17 (issue #68 numbered card)");
  if (!RegisterShaderPlugin(1069758, String("Test Pattern"), 0, TestPatternShader::Alloc, String("Xtestpattern"), 0))
    return false;
  if (const BwIconPtr icon{BwMakeCommandIcon(BwIcon::TEST_PATTERN)}) RegisterIcon(1069758, icon.get());
  return true;
}

} // namespace cinema
