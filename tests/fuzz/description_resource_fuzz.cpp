// Any bytes as a description resource of a plug-in folder: the host either refuses it
// or answers parameters with distinct positive ids and ranges that are in order.
#include <cinema/description.h>

#include "host_testing.h"
#include "host_testing_gui.h"

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Calls abort directly instead of assert, so the checks still run when NDEBUG is defined.
void Require(bool ok) {
  if (!ok) std::abort();
}

struct Folder {
  fs::path root;
  fs::path file;
  Folder() {
    // The process id keeps fuzzers running in parallel out of each other's folder.
    root = fs::temp_directory_path() / ("bw_description_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(root / "res" / "description");
    file = root / "res" / "description" / "fuzzed.json";
    hosttest::AddResourceFolder(root.string());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the folder is registered with the host once and later inputs only overwrite its
  // file.
  static Folder folder;
  {
    // The inner scope closes the stream, flushing the bytes before LoadDescription runs.
    std::ofstream out(folder.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  cinema::Description description;
  if (!description.LoadDescription(cinema::String("fuzzed"))) return 0;
  std::set<cinema::Int32> ids;
  for (const auto& p : description.GetParameters()) {
    // insert reports false for a repeated id, so ids 5 and 5 abort on the second.
    Require(p.id > 0 && ids.insert(p.id).second);
    // Compares addresses: Find must return this very element, so p has to stay a reference.
    Require(description.Find(p.id) == &p);
    Require(std::isfinite(p.min) && std::isfinite(p.max) && std::isfinite(p.step));
    if (p.hasRange) Require(p.min <= p.max);
    Require(description.GetParameterI(cinema::DescID(p.id)) != nullptr);
  }
  return 0;
}
