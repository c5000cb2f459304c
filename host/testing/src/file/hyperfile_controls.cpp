// Test controls of HyperFile: a file that fails after so many typed reads or writes.
#include <cinema/files.h>

#include "file/hyperfile_access.h"
#include "host_testing.h"

namespace hosttest {

void FailHyperFileAfter(cinema::HyperFile* hf, int n) {
  if (hf) cinema::HyperFileAccess::Budget(*hf) = n;
}

} // namespace hosttest
