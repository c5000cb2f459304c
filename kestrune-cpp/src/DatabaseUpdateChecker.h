#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kestrune {

// What CheckForUpdate learnt; on failure `error` is set and both flags are false.
struct UpdateCheckResult {
  bool updateAvailable = false;
  bool newerPluginRequired = false;
  std::string remoteVersion;
  std::string localVersion;
  std::string remoteSchema;
  std::string localSchema;
  std::string error;
};

// Outcome of Update and DownloadFullDb; `success` also when nothing had to be done.
struct UpdateResult {
  bool success = false;
  bool newerPluginRequired = false;
  std::int32_t changes = 0;
  std::string version;
  std::string error;
};

// The absolute URL that a redirect's Location value sends a request for
// `requestUrl` to: relative references are resolved against the request's
// path, dot segments included. Empty when the value names a scheme other than
// https or http.
std::string ResolveRedirectTarget(const std::string& requestUrl, const std::string& location);

// One conversation with the update server: built on the caller's stack for one
// sync or forced download, on whichever thread runs it. Keeps no connection
// and no state between operations; checkers on different threads share nothing
// but the system's temporary directory.
class DatabaseUpdateChecker {
 public:
  static constexpr const char* kDefaultCaBundlePath = "/etc/ssl/cert.pem";

  DatabaseUpdateChecker(std::string baseUrl, std::filesystem::path dbPath,
                        std::filesystem::path manifestPath);

  void SetAuthorizationHeader(const std::string& token);

  // The certificate authorities that vouch for the server (a PEM bundle file).
  void SetCaBundlePath(std::filesystem::path caBundle);
  void SetConnectionTimeout(std::chrono::microseconds timeout);
  void SetReadTimeout(std::chrono::microseconds timeout);
  // The longest a whole operation (a check, a full download, an update) may
  // take, however steadily the server keeps sending.
  void SetOverallTimeout(std::chrono::milliseconds timeout);
  // Asked while a transfer runs; answering true ends it at once with a
  // network error (the caller's threads are stopping).
  void SetStopRequested(std::function<bool()> stopRequested);

  // One HTTPS GET streamed into `destination`. Returns the HTTP status of the
  // answer (its body is written whatever the status), or -1 with a text in
  // *error when the file cannot be written or no usable answer arrives.
  int FetchToFile(const std::string& url, const std::filesystem::path& destination,
                  std::string* error) const;

  UpdateCheckResult CheckForUpdate() const;
  UpdateResult Update();
  UpdateResult DownloadFullDb();

 private:
  using Clock = std::chrono::steady_clock;

  // Starts the overall clock of an operation, unless an enclosing one runs.
  class OperationClock {
   public:
    explicit OperationClock(const DatabaseUpdateChecker& checker);
    ~OperationClock();
    OperationClock(const OperationClock&) = delete;
    OperationClock& operator=(const OperationClock&) = delete;

   private:
    const DatabaseUpdateChecker& checker_;
    bool owner_ = false;
  };

  int Fetch(const std::string& url, const std::filesystem::path& destination,
            std::optional<std::uint64_t> maxBytes, std::string* error) const;
  // True with the installed database's own file intact as its manifest
  // records it (payload checksum and size); otherwise *why says what is wrong.
  bool InstalledFileIntact(std::string* why) const;

  std::string baseUrl;
  std::filesystem::path dbPath;
  std::filesystem::path manifestPath;
  std::string authorizationHeader;
  std::filesystem::path caBundlePath = kDefaultCaBundlePath;
  std::chrono::microseconds connectionTimeout = std::chrono::seconds(10);
  std::chrono::microseconds readTimeout = std::chrono::seconds(60);
  std::chrono::milliseconds overallTimeout = std::chrono::minutes(15);
  std::function<bool()> stopRequested;
  mutable std::optional<Clock::time_point> deadline;
};

}  // namespace kestrune
