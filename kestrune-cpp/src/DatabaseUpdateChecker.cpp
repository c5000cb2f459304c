#include "DatabaseUpdateChecker.h"

#include "DatabaseUpdater.h"
#include "ProjectorDatabase.h"

#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace kestrune {

namespace {

// The client library's own limit, kept now that redirects are followed here.
constexpr int kMaxRedirects = 20;

// The newest schema this client reads; only the major decides.
constexpr SchemaVersion kSupportedSchema{1, 10};

constexpr const char* kManifestResource = "/manifest/projectors.manifest";
constexpr const char* kDatabaseResource = "/full/projectors.db.enc";

struct ParsedUrl {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string path;
};

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool ParseUrl(const std::string& url, ParsedUrl& out) {
  std::string rest;
  if (StartsWith(url, "https://")) {
    out.scheme = "https";
    out.port = 443;
    rest = url.substr(8);
  } else if (StartsWith(url, "http://")) {
    out.scheme = "http";
    out.port = 80;
    rest = url.substr(7);
  } else {
    out.scheme = "https";
    out.port = 443;
    rest = url;
  }
  const std::size_t slash = rest.find('/');
  std::string hostPart = rest.substr(0, slash);
  out.path = slash == std::string::npos ? std::string() : rest.substr(slash);
  const std::size_t colon = hostPart.rfind(':');
  if (colon != std::string::npos) {
    const std::string portText = hostPart.substr(colon + 1);
    int port = 0;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() ||
        port < 1 || port > 65535)
      return false;
    out.port = port;
    hostPart.resize(colon);
  }
  out.host = std::move(hostPart);
  return !out.host.empty();
}

bool SameOrigin(const ParsedUrl& a, const ParsedUrl& b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return a.scheme == b.scheme && a.port == b.port && a.host.size() == b.host.size() &&
         std::equal(a.host.begin(), a.host.end(), b.host.begin(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

// Resolves a Location value against the URL that answered with it.
std::string RedirectTarget(const ParsedUrl& from, const std::string& location) {
  if (StartsWith(location, "https://") || StartsWith(location, "http://"))
    return location;
  const std::string origin = from.scheme + "://" + from.host + ":" + std::to_string(from.port);
  if (StartsWith(location, "//")) return from.scheme + ":" + location;
  if (StartsWith(location, "/")) return origin + location;
  const std::size_t lastSlash = from.path.rfind('/');
  const std::string folder =
      lastSlash == std::string::npos ? "/" : from.path.substr(0, lastSlash + 1);
  return origin + folder + location;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Up to three dot-separated decimal numbers; reading stops at the first part
// that is not a number and missing parts count 0. Numbers saturate instead of
// overflowing.
std::array<std::int64_t, 3> ParseVersionTriple(const std::string& text) {
  std::array<std::int64_t, 3> parts{0, 0, 0};
  std::size_t at = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != '.') break;
      ++at;
    }
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9') break;
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      value = std::min(kLimit, value * 10 + (text[at] - '0'));
    parts[i] = negative ? -value : value;
  }
  return parts;
}

// A working folder of its own below the system's temporary directory, removed
// with its contents when the operation ends. A unique name keeps two runs, or
// two users, from meeting in one folder.
class WorkFolder {
 public:
  bool Create(const char* stem, std::string* error) {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
      SetError(error, "Cannot find the temporary directory: " + ec.message());
      return false;
    }
    std::string pattern = (temp / (std::string(stem) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
      SetError(error, "Cannot create working folder " + pattern + ": " + std::strerror(errno));
      return false;
    }
    path_ = pattern;
    return true;
  }
  ~WorkFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

DatabaseUpdateChecker::DatabaseUpdateChecker(std::string baseUrl_, std::filesystem::path dbPath_,
                                             std::filesystem::path manifestPath_)
    : baseUrl(std::move(baseUrl_)),
      dbPath(std::move(dbPath_)),
      manifestPath(std::move(manifestPath_)) {}

void DatabaseUpdateChecker::SetAuthorizationHeader(const std::string& token) {
  authorizationHeader = "Bearer " + token;
}

void DatabaseUpdateChecker::SetCaBundlePath(std::filesystem::path caBundle) {
  caBundlePath = std::move(caBundle);
}

void DatabaseUpdateChecker::SetConnectionTimeout(std::chrono::microseconds timeout) {
  connectionTimeout = timeout;
}

void DatabaseUpdateChecker::SetReadTimeout(std::chrono::microseconds timeout) {
  readTimeout = timeout;
}

int DatabaseUpdateChecker::FetchToFile(const std::string& url,
                                       const std::filesystem::path& destination,
                                       std::string* error) const {
  return Fetch(url, destination, std::nullopt, error);
}

int DatabaseUpdateChecker::Fetch(const std::string& url, const std::filesystem::path& destination,
                                 std::optional<std::uint64_t> maxBytes,
                                 std::string* error) const {
  ParsedUrl target;
  if (!ParseUrl(url, target)) {
    SetError(error, "Network error: invalid URL " + url);
    return -1;
  }
  // The token and the database never travel in clear.
  if (target.scheme != "https") {
    SetError(error, "Network error: refused insecure URL " + url);
    return -1;
  }

  FileHandle file(std::fopen(destination.c_str(), "wb"));
  if (!file) {
    SetError(error, "Cannot open destination file: " + destination.native());
    return -1;
  }

  httplib::Headers headers;
  if (!authorizationHeader.empty()) headers.emplace("Authorization", authorizationHeader);
  headers.emplace("X-Tarsel-Accept-Payload-Encoding", "deflate");
  headers.emplace("Connection", "close");

  const auto seconds = [](std::chrono::microseconds t) {
    return static_cast<time_t>(t.count() / 1000000);
  };
  const auto micros = [](std::chrono::microseconds t) {
    return static_cast<time_t>(t.count() % 1000000);
  };

  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    httplib::SSLClient client(target.host, target.port);
    // Redirects are followed below, where their target can be checked.
    client.set_follow_location(false);
    client.set_connection_timeout(seconds(connectionTimeout), micros(connectionTimeout));
    client.set_read_timeout(seconds(readTimeout), micros(readTimeout));
    client.set_ca_cert_path(caBundlePath.string(), std::string());
    client.enable_server_certificate_verification(true);

    std::string location;
    std::uint64_t written = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    const std::string path = target.path.empty() ? "/" : target.path;
    httplib::Result result = client.Get(
        path, headers,
        [&](const httplib::Response& response) {
          if (IsRedirect(response.status) && response.has_header("Location")) {
            location = response.get_header_value("Location");
            return false;
          }
          return true;
        },
        [&](const char* data, std::size_t length) {
          if (maxBytes && length > *maxBytes - written) {
            tooLarge = true;
            return false;
          }
          if (std::fwrite(data, 1, length, file.get()) != length) {
            writeFailed = true;
            return false;
          }
          written += length;
          return true;
        });

    if (!location.empty()) {
      const std::string next = RedirectTarget(target, location);
      ParsedUrl nextTarget;
      // The bearer token must not follow a redirect to another server or to http.
      if (!ParseUrl(next, nextTarget) || !SameOrigin(target, nextTarget)) {
        SetError(error, "Network error: refused redirect to " + next);
        return -1;
      }
      target = std::move(nextTarget);
      continue;
    }
    if (writeFailed) {
      SetError(error, "Cannot write destination file: " + destination.native());
      return -1;
    }
    if (tooLarge) {
      SetError(error, "Network error: answer larger than the expected " +
                          std::to_string(*maxBytes) + " bytes");
      return -1;
    }
    if (!result) {
      SetError(error, "Network error: " + httplib::to_string(result.error()));
      return -1;
    }
    if (std::fflush(file.get()) != 0 || std::fclose(file.release()) != 0) {
      SetError(error, "Cannot write destination file: " + destination.native());
      return -1;
    }
    return result->status;
  }
  SetError(error, "Network error: " + httplib::to_string(httplib::Error::ExceedRedirectCount));
  return -1;
}

UpdateCheckResult DatabaseUpdateChecker::CheckForUpdate() const {
  UpdateCheckResult result;
  ProjectorDatabaseManifest local;
  std::string error;
  if (!ProjectorDatabase::ParseManifestFile(manifestPath, local, &error)) {
    result.error = "Cannot read local manifest: " + error;
    return result;
  }
  result.localVersion = local.version;

  WorkFolder work;
  if (!work.Create("kestrune-check", &error)) {
    result.error = error;
    return result;
  }
  const std::filesystem::path remoteFile = work.Path() / "projectors.manifest";
  error.clear();
  const int status = FetchToFile(baseUrl + kManifestResource, remoteFile, &error);
  if (status != 200) {
    result.error = "Failed to fetch remote manifest (HTTP " + std::to_string(status) + "): " + error;
    return result;
  }
  ProjectorDatabaseManifest remote;
  if (!ProjectorDatabase::ParseManifestFile(remoteFile, remote, &error)) {
    result.error = "Cannot parse remote manifest: " + error;
    return result;
  }
  result.remoteVersion = remote.version;
  result.localSchema = FormatSchemaString(local.schema);
  result.remoteSchema = FormatSchemaString(remote.schema);

  if (remote.schema.major > kSupportedSchema.major) {
    result.newerPluginRequired = true;
    return result;
  }
  const auto localTriple = ParseVersionTriple(local.version);
  const auto remoteTriple = ParseVersionTriple(remote.version);
  result.updateAvailable =
      localTriple < remoteTriple ||
      (localTriple == remoteTriple && !local.sha256.empty() && !remote.sha256.empty() &&
       local.sha256 != remote.sha256);
  return result;
}

UpdateResult DatabaseUpdateChecker::Update() {
  // Without a readable manifest the installed version is unknown; only a full
  // download can bring the installation back to a known state.
  ProjectorDatabaseManifest local;
  if (!ProjectorDatabase::ParseManifestFile(manifestPath, local, nullptr)) return DownloadFullDb();

  const UpdateCheckResult check = CheckForUpdate();
  UpdateResult result;
  if (!check.error.empty()) {
    result.error = check.error;
    return result;
  }
  if (check.newerPluginRequired) {
    result.success = true;
    result.newerPluginRequired = true;
    result.version = check.localVersion;
    return result;
  }
  if (check.updateAvailable) return DownloadFullDb();
  result.success = true;
  result.version = check.localVersion;
  return result;
}

UpdateResult DatabaseUpdateChecker::DownloadFullDb() {
  UpdateResult result;
  WorkFolder work;
  if (!work.Create("kestrune-full-update", &result.error)) return result;
  const std::filesystem::path remoteManifest = work.Path() / "projectors.manifest";
  const std::filesystem::path download = work.Path() / "projectors.db.enc";

  std::string error;
  int status = FetchToFile(baseUrl + kManifestResource, remoteManifest, &error);
  if (status != 200) {
    result.error = "Failed to download remote manifest for full-DB verify (HTTP " +
                   std::to_string(status) + "): " + error;
    return result;
  }
  ProjectorDatabaseManifest remote;
  const bool manifestRead = ProjectorDatabase::ParseManifestFile(remoteManifest, remote, nullptr);
  if (manifestRead && remote.schema.major != kSupportedSchema.major) {
    result.newerPluginRequired = true;
    result.error = "The server database uses schema " + FormatSchemaString(remote.schema) +
                   " but this client supports schema " + FormatSchemaString(kSupportedSchema) +
                   ". Update the plugin to receive database updates.";
    return result;
  }

  // A body longer than the manifest announces is cut off at once rather than
  // filling the disk; the installer refuses what is left.
  std::optional<std::uint64_t> limit;
  if (manifestRead && remote.payload_bytes > 0) limit = remote.payload_bytes;
  error.clear();
  status = Fetch(baseUrl + kDatabaseResource, download, limit, &error);
  if (status != 200) {
    result.error = "Failed to download full DB (HTTP " + std::to_string(status) + "): " + error;
    return result;
  }

  error.clear();
  if (!DatabaseUpdater::ApplyEncryptedAtRestUpdate(download, remoteManifest, dbPath, manifestPath,
                                                   &error)) {
    result.error = "Failed to install encrypted DB: " + error;
    return result;
  }
  ProjectorDatabaseManifest installed;
  if (ProjectorDatabase::ParseManifestFile(manifestPath, installed, nullptr))
    result.version = installed.version;
  result.success = true;
  return result;
}

}  // namespace kestrune
