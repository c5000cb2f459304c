// Test controls of Filename: paths of bytes that need not be UTF-8.
#include <cinema/filename.h>

#include "file/native_path.h"
#include "host_testing.h"

namespace hosttest {

cinema::Filename FilenameOfBytes(const std::string& bytes) { return hostfs::NativePath::Make(bytes); }

std::string BytesOfFilename(const cinema::Filename& name) { return hostfs::NativePath::Of(name); }

} // namespace hosttest
