#include "DatabaseUpdateChecker.h"

#include "DatabaseUpdater.h"
#include "ProjectorDatabase.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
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

// Removes "." and ".." segments as URI references are resolved: a ".."
// never climbs above the root.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  const auto dropLastSegment = [&out] {
    const std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      dropLastSegment();
    } else if (in == "/..") {
      in = "/";
      dropLastSegment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const std::size_t end = in.find('/', 1);
      const std::size_t take = end == std::string_view::npos ? in.size() : end;
      out.append(in.substr(0, take));
      in.remove_prefix(take);
    }
  }
  return out;
}

// The path with its dot segments resolved; a query stays as it stands.
std::string NormalisePath(std::string_view pathAndQuery) {
  const std::size_t query = pathAndQuery.find('?');
  std::string path = RemoveDotSegments(pathAndQuery.substr(0, query));
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  if (query != std::string_view::npos) path.append(pathAndQuery.substr(query));
  return path;
}

// The scheme of an absolute reference, lower-cased; empty for a relative one.
std::string SchemeOf(std::string_view reference) {
  const std::size_t colon = reference.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(reference[0])) return {};
  std::string scheme;
  for (const char c : reference.substr(0, colon)) {
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return scheme;
}

// "scheme://authority" and the normalised path of an absolute URL of ours.
std::string WithNormalisedPath(std::string_view scheme, std::string_view afterScheme) {
  // afterScheme begins with "//": the authority runs to the next "/" or "?".
  const std::size_t end = afterScheme.find_first_of("/?", 2);
  if (end == std::string_view::npos) return std::string(scheme) + ":" + std::string(afterScheme);
  return std::string(scheme) + ":" + std::string(afterScheme.substr(0, end)) +
         NormalisePath(afterScheme.substr(end));
}

}  // namespace

std::string ResolveRedirectTarget(const std::string& requestUrl, const std::string& location) {
  ParsedUrl from;
  if (!ParseUrl(requestUrl, from)) return {};
  std::string_view reference(location);
  reference = reference.substr(0, reference.find('#'));

  const std::string scheme = SchemeOf(reference);
  if (!scheme.empty()) {
    const std::string_view rest = reference.substr(scheme.size() + 1);
    // Only the two schemes the client speaks; the caller refuses the rest.
    if ((scheme != "https" && scheme != "http") || !rest.starts_with("//")) return {};
    return WithNormalisedPath(scheme, rest);
  }
  if (reference.starts_with("//")) return WithNormalisedPath(from.scheme, reference);

  const std::string origin = from.scheme + "://" + from.host + ":" + std::to_string(from.port);
  const std::string_view basePathAndQuery = from.path.empty() ? std::string_view("/") : from.path;
  const std::string_view basePath = basePathAndQuery.substr(0, basePathAndQuery.find('?'));
  if (reference.empty()) return origin + std::string(basePathAndQuery);
  if (reference.front() == '/') return origin + NormalisePath(reference);
  if (reference.front() == '?') return origin + std::string(basePath) + std::string(reference);
  const std::string folder(basePath.substr(0, basePath.rfind('/') + 1));
  return origin + NormalisePath(folder + std::string(reference));
}

namespace {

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

// Keeps SIGPIPE from the calling thread while it talks to the server. A server
// that resets the connection leaves the TLS shutdown writing to a dead socket,
// and the signal's default action would end the whole process, host and all.
// Only this thread's mask changes, for the length of the transfer; a signal
// raised meanwhile is consumed before the mask is restored, so the host's own
// signal handling never sees it.
class SigpipeShield {
 public:
  SigpipeShield() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &pipe_, &previous) == 0)
      active_ = !sigismember(&previous, SIGPIPE);
  }
  ~SigpipeShield() {
    if (!active_) return;
    const int savedErrno = errno;
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_UNBLOCK, &pipe_, nullptr);
    errno = savedErrno;
  }
  SigpipeShield(const SigpipeShield&) = delete;
  SigpipeShield& operator=(const SigpipeShield&) = delete;

 private:
  sigset_t pipe_;
  bool active_ = false;
};

enum class Interruption { kNone, kStopped, kDeadline };

// Shuts the client's socket from the watching thread. The library's stop() locks its
// socket mutex inside the library and ends with a tail call that unlocks it, so under
// ThreadSanitizer (told not to follow the library's own calls) the unlock looks as if
// made from this frame, on a mutex it never saw locked. tools/tsan.supp names this
// function for that one report; kept out of line so that it is a frame of its own.
[[gnu::noinline]] void ShutTransferSocket(httplib::ClientImpl& client) { client.stop(); }

// Ends a transfer from outside when the operation's deadline passes or the
// caller's threads are stopping. A blocked read waits up to the read time-out
// and a steady trickle never times out, so the client's socket is shut from a
// watching thread; the body callback also checks between chunks. The watching
// thread starts inside the SigpipeShield and inherits its signal mask.
class TransferWatch {
 public:
  using Clock = std::chrono::steady_clock;

  TransferWatch(httplib::ClientImpl& client, std::optional<Clock::time_point> deadline,
                const std::function<bool()>& stopRequested)
      : deadline_(deadline), stopRequested_(stopRequested) {
    if (!deadline_ && !stopRequested_) return;
    try {
      thread_ = std::thread([this, &client] { Watch(client); });
    } catch (const std::system_error&) {
      // Without a thread the body callback still checks between chunks.
    }
  }
  ~TransferWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;

  // Checks now, and remembers the first reason found.
  Interruption Check() {
    Interruption seen = reason_.load();
    if (seen != Interruption::kNone) return seen;
    if (stopRequested_ && stopRequested_())
      seen = Interruption::kStopped;
    else if (deadline_ && Clock::now() >= *deadline_)
      seen = Interruption::kDeadline;
    else
      return Interruption::kNone;
    Interruption expected = Interruption::kNone;
    reason_.compare_exchange_strong(expected, seen);
    return reason_.load();
  }

 private:
  static constexpr auto kPoll = std::chrono::milliseconds(50);

  void Watch(httplib::ClientImpl& client) {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (Check() != Interruption::kNone) {
        // Repeated: a stop that comes before the connection is made has no
        // socket to shut yet.
        lock.unlock();
        ShutTransferSocket(client);
        lock.lock();
      }
      wake_.wait_for(lock, kPoll, [this] { return done_; });
    }
  }

  const std::optional<Clock::time_point> deadline_;
  const std::function<bool()>& stopRequested_;
  std::atomic<Interruption> reason_{Interruption::kNone};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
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

void DatabaseUpdateChecker::SetOverallTimeout(std::chrono::milliseconds timeout) {
  overallTimeout = timeout;
}

void DatabaseUpdateChecker::SetStopRequested(std::function<bool()> stop) {
  stopRequested = std::move(stop);
}

DatabaseUpdateChecker::OperationClock::OperationClock(const DatabaseUpdateChecker& checker)
    : checker_(checker) {
  if (checker_.deadline) return;
  checker_.deadline = Clock::now() + checker_.overallTimeout;
  owner_ = true;
}

DatabaseUpdateChecker::OperationClock::~OperationClock() {
  if (owner_) checker_.deadline.reset();
}

int DatabaseUpdateChecker::FetchToFile(const std::string& url,
                                       const std::filesystem::path& destination,
                                       std::string* error) const {
  const OperationClock clock(*this);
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
  const auto interrupted = [&](Interruption reason) {
    if (reason == Interruption::kStopped) {
      SetError(error, "Network error: transfer cancelled");
    } else {
      const auto ms = overallTimeout.count();
      SetError(error, "Network error: no complete answer within the overall limit of " +
                          (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s"
                                          : std::to_string(ms) + " ms"));
    }
    return -1;
  };

  const SigpipeShield shield;
  std::string currentUrl = url;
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
    Interruption reason = Interruption::kNone;
    httplib::Result result = [&] {
      TransferWatch watch(client, deadline, stopRequested);
      httplib::Result answer = client.Get(
          path, headers,
          [&](const httplib::Response& response) {
            if (watch.Check() != Interruption::kNone) return false;
            if (IsRedirect(response.status) && response.has_header("Location")) {
              location = response.get_header_value("Location");
              return false;
            }
            return true;
          },
          [&](const char* data, std::size_t length) {
            if (watch.Check() != Interruption::kNone) return false;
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
      // A reason found only now still ends the transfer as interrupted when
      // the answer is incomplete.
      if (!answer) reason = watch.Check();
      return answer;
    }();
    if (reason != Interruption::kNone) return interrupted(reason);

    if (!location.empty()) {
      const std::string next = ResolveRedirectTarget(currentUrl, location);
      ParsedUrl nextTarget;
      // The bearer token must not follow a redirect to another server or to http.
      if (next.empty() || !ParseUrl(next, nextTarget) || !SameOrigin(target, nextTarget)) {
        SetError(error, "Network error: refused redirect to " + (next.empty() ? location : next));
        return -1;
      }
      target = std::move(nextTarget);
      currentUrl = next;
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

bool DatabaseUpdateChecker::InstalledFileIntact(std::string* why) const {
  return ProjectorDatabase::VerifyPayloadFile(manifestPath, dbPath, why);
}

UpdateCheckResult DatabaseUpdateChecker::CheckForUpdate() const {
  const OperationClock clock(*this);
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
  const OperationClock clock(*this);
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
  // The installed file must still be what its manifest records: a damaged
  // one is replaced by the server's, or the catalogue stays unusable.
  if (!InstalledFileIntact(nullptr)) return DownloadFullDb();
  result.success = true;
  result.version = check.localVersion;
  return result;
}

UpdateResult DatabaseUpdateChecker::DownloadFullDb() {
  const OperationClock clock(*this);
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
