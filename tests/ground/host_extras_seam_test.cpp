// The calls only some hosts have are made in one unit of the plug-in: nothing else in its
// sources names them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(HostExtras, NoOtherUnitNamesTheCallsOnlySomeHostsHave) {
  const fs::path source = fs::path(BW_SOURCE_DIR) / "source";
  const fs::path seam = source / "ground" / "host_extras.h";
  const std::regex call(R"((^|[^A-Za-z0-9_])(maxon::|cinema::)?(CriticalOutput|SetExitCode)\s*\(|critical_output\.h)");
  int units = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h") || path == seam) continue;
    ++units;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch found;
    EXPECT_FALSE(std::regex_search(text, found, call)) << path << " names " << found.str();
  }
  EXPECT_GT(units, 100);
}

} // namespace
