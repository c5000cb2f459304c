// One walker for every corpus the tests replay: the fuzz targets' and the readers' own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace bwtest {

using CorpusFileFn = std::function<void(const std::string& name, std::span<const std::uint8_t> bytes)>;

// Calls `each` with the name and the bytes of every regular file in `dir`, in name order
// so that a failing input is the same one on every run. Answers how many files there
// were; a folder that is missing has none.
inline int ForEachCorpusFile(const std::filesystem::path& dir, const CorpusFileFn& each) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    each(file.filename().string(), {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
  }
  return static_cast<int>(files.size());
}

} // namespace bwtest
