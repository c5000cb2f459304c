// "Force Database Update": fetches the server's full database without comparing versions,
// installs it, and tells the user the outcome in a box. Runs on the main thread.
#pragma once

#include <cinema/cinema.h>

#include <chrono>
#include <string>

namespace cinema {

class ForceDatabaseDownloadCommand : public CommandData {
public:
  Bool Execute(BaseDocument* document, GeDialog* parent) override;
  Int32 GetState(BaseDocument* document, GeDialog* parent) override;
};

Bool RegisterForceDatabaseDownloadCommand();

// True when a database was downloaded and installed; otherwise error says why and
// newerPluginRequired whether the server's database needs a newer plug-in.
bool ForceDownloadLatestDatabase(std::string& version, std::string& error, bool& newerPluginRequired);

// The longest the forced download may hold the main thread.
inline constexpr std::chrono::minutes kForcedDownloadTimeLimit{5};

namespace force_download_detail {
// Tests shorten the limit.
void SetTimeLimit(std::chrono::milliseconds limit);
} // namespace force_download_detail

} // namespace cinema
