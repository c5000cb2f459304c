// What the update server answers, as the client reads it: the first line is a
// redirect's Location value, the rest a manifest. A resolved redirect is an
// http(s) URL whose path holds no dot segment; a manifest reads or is refused
// without touching the record.
#include "DatabaseUpdateChecker.h"
#include "ProjectorDatabaseManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool HasDotSegment(std::string_view path) {
  for (std::size_t at = 0; at != std::string_view::npos;) {
    const std::size_t next = path.find('/', at + 1);
    const std::string_view segment = path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    if (segment == "." || segment == "..") return true;
    at = next;
  }
  return false;
}

void CheckRedirect(const std::string& location) {
  static const std::string kRequest = "https://updates.test:8443/api/downloads/db/prod/manifest/projectors.manifest?x=1";
  const std::string target = kestrune::ResolveRedirectTarget(kRequest, location);
  if (target.empty()) return;
  std::string_view rest(target);
  if (rest.starts_with("https://"))
    rest.remove_prefix(8);
  else if (rest.starts_with("http://"))
    rest.remove_prefix(7);
  else
    std::abort();
  const std::size_t pathStart = rest.find_first_of("/?");
  if (pathStart == std::string_view::npos) return;
  std::string_view path = rest.substr(pathStart);
  path = path.substr(0, path.find('?'));
  if (!path.empty() && (path.front() != '/' || HasDotSegment(path))) std::abort();
  if (target.find('#') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  CheckRedirect(std::string(input.substr(0, lineEnd)));

  const std::string_view body = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
  kestrune::ProjectorDatabaseManifest manifest;
  manifest.version = "untouched";
  std::string error;
  if (!kestrune::ParseManifestText(body, manifest, &error) && (error.empty() || manifest.version != "untouched"))
    std::abort();
  return 0;
}
