// A plug-in folder, a loopback update server and the settings that point the plug-in's
// update client at it: shared by the start-up sync's and the forced download's tests.
#pragma once

#include "plugin_fixture.h"

#include "../kestrune/TlsTestServer.h"

#include "host_testing_dialogs.h"
#include "database/database_sync.h"
#include "ground/plugin_threads.h"

#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

namespace bwtest {

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// A manifest for payload; sha256 stands for the deciphered database.
inline std::string ManifestFor(const std::string& payload, const std::string& version,
                               const std::string& schema = "1.10", const std::string& sha256 = std::string(64, 'a')) {
  return "version=" + version + "\nsha256=" + sha256 + "\nsize_bytes=4096\nencrypted=1\nschema=" + schema +
         "\npayload_hash=" + Sha256Hex(payload) + "\npayload_bytes=" + std::to_string(payload.size()) + "\n";
}

// What the update server holds this time. The manifest request can be held until Release.
struct ServerScript {
  std::string manifest;
  std::string database;
  bool holdManifest = false;
  bool trickleDatabase = false;  // one byte every 20 ms until Release
};

// Every test gets a fresh plug-in folder, its own temporary directory, the test CA as the
// trusted bundle and a token; the server, when started, serves the "prod" and "test" channels.
class UpdateClientFixture : public ::testing::Test {
protected:
  static constexpr const char* kToken = "sync-token";
  static constexpr const char* kOffline = "127.0.0.1:1";  // nothing listens there

  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    hosttest::PumpMainThread();
    hosttest::ClearConsole();
    hosttest::ClearMessageDialogs();
    cinema::projector_db_detail::SetDevelopmentCandidates({});
    cinema::projector_db_detail::ResetSharedDatabase();
    cinema::g_schemaWarned = false;
    cinema::g_tarsel_beta_database = false;
    fs::create_directories(temp_);
    fs::create_directories(plugin_);
    cinema::SetPluginRootPath(plugin_);
    WritePem(Certificates::Get().ca.cert.get(), caBundle_);
    SaveEnv("TMPDIR", temp_.string());
    SaveEnv("BW_UPDATE_CA_BUNDLE", caBundle_.string());
    SaveEnv("BW_UPDATE_TOKEN", kToken);
    SaveEnv("BW_UPDATE_SERVER", kOffline);
    database_ = ReadBytes(fs::path(BW_DEV_MODULES_DB_DIR) / "projectors.db.enc");
    ASSERT_FALSE(database_.empty());
    script_.database = database_;
    script_.manifest = ManifestFor(database_, "2026.3.0");
  }

  void TearDown() override {
    Release();
    server_.reset();
    cinema::BwStopThreads(std::chrono::seconds(30));
    cinema::BwAllowThreads();
    hosttest::PumpMainThread();
    cinema::projector_db_detail::ResetSharedDatabase();
    cinema::SetPluginRootPath({});
    cinema::g_tarsel_beta_database = false;
    for (auto& [name, value] : savedEnv_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  void SaveEnv(const std::string& name, const std::string& value) {
    if (!savedEnv_.count(name)) {
      const char* old = std::getenv(name.c_str());
      savedEnv_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }

  void StartServer() {
    server_ = std::make_unique<TestServer>(&Certificates::Get().good, [this](const auto& request, auto& response) {
      Serve(request, response);
    });
    SaveEnv("BW_UPDATE_SERVER", "127.0.0.1:" + std::to_string(server_->Port()));
  }

  // A row of a table starts afresh: nothing installed, nothing shown, the notice not yet
  // given, and a new server when online (else the settings point where nothing listens).
  void StartCase(bool online) {
    std::error_code ec;
    fs::remove_all(plugin_ / "modules", ec);
    hosttest::ClearConsole();
    hosttest::ClearMessageDialogs();
    cinema::g_schemaWarned = false;
    server_.reset();
    SaveEnv("BW_UPDATE_SERVER", kOffline);
    if (online) StartServer();
  }

  // Lets a held manifest request go on.
  void Release() {
    {
      std::lock_guard guard(holdLock_);
      released_ = true;
    }
    holdChanged_.notify_all();
  }

  // Waits, bounded, until the server has seen n requests.
  bool WaitForRequests(size_t n) {
    for (int i = 0; i < 1000; ++i) {
      if (server_ && server_->Requests().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Runs the start-up sync's thread to its end; its boxes stay queued.
  void RunStartupSync() {
    cinema::SpawnUpdateCheck();
    ASSERT_TRUE(cinema::BwWaitForThreads(std::chrono::seconds(30)));
  }

  void InstallDatabase(const std::string& manifest) {
    WriteBytes(dbPath_, oldDatabase_);
    WriteBytes(manifestPath_, manifest);
  }

  std::map<std::string, std::string> InstalledFiles() const {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dbPath_.parent_path(), ec))
      files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
  }

  bool TempIsEmpty() const { return fs::is_empty(temp_); }

  std::vector<std::string> DialogTexts() const {
    std::vector<std::string> texts;
    for (const auto& d : hosttest::MessageDialogs()) {
      EXPECT_TRUE(d.onMainThread) << d.text;
      texts.push_back(d.text);
    }
    return texts;
  }

  std::string Channel(const char* name = "prod") const { return std::string("/api/downloads/db/") + name; }

  ScratchFolder scratch_{"update_client"};
  fs::path temp_ = scratch_.path() / "tmp";
  fs::path plugin_ = scratch_.path() / "plugin";
  fs::path caBundle_ = scratch_.path() / "ca.pem";
  fs::path dbPath_ = plugin_ / cinema::kDbRelPath;
  fs::path manifestPath_ = plugin_ / cinema::kManifestRelPath;
  // An installed database the server's replaces: any bytes tell them apart.
  std::string oldDatabase_ = "an older enciphered database";
  std::string database_;
  ServerScript script_;
  std::unique_ptr<TestServer> server_;

private:
  void Serve(const httplib::Request& request, httplib::Response& response) {
    const auto reply = [&](int status, const std::string& body) {
      response.status = status;
      response.set_content(body, "application/octet-stream");
    };
    if (request.get_header_value("Authorization") != std::string("Bearer ") + kToken) return reply(401, "");
    for (const char* channel : {"prod", "test"}) {
      const std::string base = Channel(channel);
      if (request.path == base + "/manifest/projectors.manifest") {
        if (script_.holdManifest) {
          std::unique_lock lock(holdLock_);
          holdChanged_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
        }
        return reply(200, script_.manifest);
      }
      if (request.path == base + "/full/projectors.db.enc") {
        if (!script_.trickleDatabase) return reply(200, script_.database);
        response.set_content_provider(script_.database.size(), "application/octet-stream",
                                      [this](size_t offset, size_t, httplib::DataSink& sink) {
                                        std::unique_lock lock(holdLock_);
                                        if (holdChanged_.wait_for(lock, std::chrono::milliseconds(20),
                                                                  [this] { return released_; }))
                                          return false;
                                        sink.write(&script_.database[offset], 1);
                                        return true;
                                      });
        return;
      }
    }
    reply(404, "");
  }

  std::map<std::string, std::optional<std::string>> savedEnv_;
  std::mutex holdLock_;
  std::condition_variable holdChanged_;
  bool released_ = false;
};

} // namespace bwtest
