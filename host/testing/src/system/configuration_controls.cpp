// Test controls of configuration values: command-line arguments and the entries defined.
#include "host_testing.h"
#include "system/system_state.h"

namespace hosttest {

using namespace cinema;

void SetConfigurationArguments(int argc, const char* const* argv) { hostconfig::SetConfigurationArguments(argc, argv); }
std::vector<ConfigurationEntry> ConfigurationEntries() { return hostconfig::ConfigurationEntries(); }

} // namespace hosttest
