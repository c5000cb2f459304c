// "Force Database Update": registered here; the download itself belongs to the update client.
#include "../main/plugin_registrations.h"
#include "../ui/command_icons.h"

#include <new>

namespace cinema {
namespace {
class ForceDatabaseDownloadCommand : public CommandData {};
} // namespace

Bool RegisterForceDatabaseDownloadCommand() {
  auto* command = new (std::nothrow) ForceDatabaseDownloadCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::DB_UPDATE));
  return RegisterCommandPlugin(
      1069365, String("Force Database Update"), 0, icon.get(),
      String("Force download the latest projector database from the server, bypassing the version check."), command);
}

} // namespace cinema
