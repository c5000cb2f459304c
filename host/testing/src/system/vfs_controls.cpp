// Test controls of RAM disks: a failing creation.
#include "host_testing.h"
#include "system/system_state.h"

namespace hosttest {

using namespace cinema;

void FailRamDiskCreation(int n) { hostvfs::FailRamDiskCreation(n); }

} // namespace hosttest
