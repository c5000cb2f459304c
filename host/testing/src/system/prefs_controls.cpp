// Test controls of world preferences: their file, loading, saves and a fresh start.
#include "host_testing.h"
#include "system/system_state.h"

namespace hosttest {

using namespace cinema;

void SetPreferencesFile(const std::string& path) { hostprefs::SetPreferencesFile(path); }
bool LoadWorldPreferences() { return hostprefs::LoadWorldPreferences(); }
int WorldPreferencesSaveCount() { return hostprefs::WorldPreferencesSaveCount(); }
void ResetWorldPreferences() { hostprefs::ResetWorldPreferences(); }

} // namespace hosttest
