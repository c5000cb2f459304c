#pragma once

// Bad documents kept as files (fuzz finds included) in
// tests/kestrune/corpus/<folder>, each listed in messages.tsv beside them
// with the message it must be refused with.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace kestrune::testing {

inline std::string ReadCorpusFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// read(text, error) answers whether the reader took the document.
inline void ReplayBadDocumentCorpus(const char* folderName,
                                    const std::function<bool(const std::string&, std::string*)>& read) {
  const std::filesystem::path folder = std::filesystem::path(BW_SOURCE_DIR) / "tests/kestrune/corpus" / folderName;
  std::istringstream index(ReadCorpusFile(folder / "messages.tsv"));
  std::string line;
  std::size_t replayed = 0;
  while (std::getline(index, line)) {
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string file = line.substr(0, tab);
    SCOPED_TRACE(file);
    ASSERT_TRUE(std::filesystem::exists(folder / file));
    std::string error;
    EXPECT_FALSE(read(ReadCorpusFile(folder / file), &error));
    EXPECT_EQ(error, line.substr(tab + 1));
    ++replayed;
  }
  std::size_t documents = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) documents += entry.path().extension() == ".json";
  EXPECT_EQ(replayed, documents) << "every document in the folder needs its message";
}

}  // namespace kestrune::testing
