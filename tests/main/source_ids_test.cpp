// Every id a container call takes has a name in its owner's header: no call in the
// plug-in's source takes a bare number, and no loop runs over a list of bare ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Calls that take an id first: container reads and writes, description ids and levels,
// parameter access and the description page's visibility. The first argument is looked at
// without being consumed, so that a call inside it is looked at too.
const std::regex kIdCall(
    R"(\b(?:(?:Get|Set)(?:Int32|Int64|UInt32|Float|Bool|String|Vector|Link|Data|Matrix|Filename|Container|)"
    R"(ContainerInstance|DataPointer|Type|CustomDataType|Parameter|ParameterI)|FindIndex|RemoveData|InsData|)"
    R"(DescID|DescLevel|Hide)\((?=\s*([^,()]*)))");
// A number of two digits or more (ids), not part of a name or a fraction.
const std::regex kNumber(R"((?:^|[^\w.])\d{2,}(?![\w.]))");
// A loop of ids over a list of bare numbers.
const std::regex kIdLoop(R"(for\s*\(\s*(?:const\s+)?Int32\s+\w+\s*:\s*\{\s*-?\d)");

std::vector<std::string> BareIds(const std::string& line) {
  const std::string code = line.substr(0, line.find("//"));
  std::vector<std::string> found;
  for (std::sregex_iterator it(code.begin(), code.end(), kIdCall), end; it != end; ++it)
    if (std::regex_search((*it)[1].str(), kNumber)) found.push_back(it->str());
  if (std::regex_search(code, kIdLoop)) found.push_back("loop over bare ids");
  return found;
}

TEST(SourceIds, TheCheckFindsBareIds) {
  struct Case {
    const char* line;
    bool bare;
  };
  const Case cases[] = {
      {"settings.SetInt32(5016, 1);", true},
      {"page.Hide(7032, !customFrame);", true},
      {"op->SetParameter(DescID(41000 + shaderId), *value, DESCFLAGS_SET::NONE);", true},
      {"for (Int32 id : {6014, 5076}) settings.SetBool(id, false);", true},
      {"bc.GetFloat(PROJ_IMAGE_WIDTH, 500.0);", false},
      {"page.Hide(PROJ_STACK_FRAME_GROUP, !customFrame);", false},
      {"DescID(DescLevel(PROJ_TR_SCALE, ID_TR_SCALE_DATA, op->GetType()))", false},
      {"for (double k : {3.0, 6.0, 9.0}) bd->DrawLine2D(a, b);", false},
      {"// settings.SetInt32(5016, 1);", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!BareIds(c.line).empty(), c.bare) << c.line;
}

// The plug-in's source and the benchmarks, which drive the same containers.
TEST(SourceIds, NoContainerCallTakesABareNumber) {
  const struct {
    const char* folder;
    int atLeast;  // files, so that a moved folder does not pass unseen
  } folders[] = {{"source", 100}, {"bench", 10}};
  const fs::path top(BW_SOURCE_DIR);
  std::vector<std::string> bare;
  for (const auto& f : folders) {
    const fs::path root = top / f.folder;
    ASSERT_TRUE(fs::is_directory(root)) << f.folder;
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++files;
      std::ifstream in(e.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n)
        for (const std::string& call : BareIds(line))
          bare.push_back(fs::relative(e.path(), top).string() + ":" + std::to_string(n) + ": " + call);
    }
    EXPECT_GT(files, f.atLeast) << f.folder;
  }
  for (const std::string& b : bare) ADD_FAILURE() << b;
}

} // namespace
