#include "DatabaseUpdateChecker.h"

#include "TlsTestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;
using bwtest::Certificates;
using bwtest::TestServer;
using kestrune::DatabaseUpdateChecker;

namespace {

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Each test works in a folder of its own, which also serves as the system's
// temporary directory of the checker.
class UpdateClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "bw-update-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    temp_ = root_ / "tmp";
    install_ = root_ / "plugin" / "modules" / "kestrune" / "data" / "db";
    fs::create_directories(temp_);
    fs::create_directories(install_);
    if (const char* old = std::getenv("TMPDIR")) oldTmpdir_ = old;
    setenv("TMPDIR", temp_.c_str(), 1);
    caBundle_ = root_ / "ca.pem";
    bwtest::WritePem(Certificates::Get().ca.cert.get(), caBundle_);
  }

  void TearDown() override {
    if (oldTmpdir_)
      setenv("TMPDIR", oldTmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  DatabaseUpdateChecker Checker(const std::string& baseUrl) const {
    DatabaseUpdateChecker checker(baseUrl, install_ / "projectors.db.enc",
                                  install_ / "projectors.manifest");
    checker.SetAuthorizationHeader("test-token");
    checker.SetCaBundlePath(caBundle_);
    checker.SetConnectionTimeout(std::chrono::seconds(5));
    checker.SetReadTimeout(std::chrono::seconds(5));
    return checker;
  }

  fs::path root_;
  fs::path temp_;
  fs::path install_;
  fs::path caBundle_;
  std::optional<std::string> oldTmpdir_;
};

void Reply(httplib::Response& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body, "application/octet-stream");
}

// --- Transport ---------------------------------------------------------------

TEST_F(UpdateClientTest, FetchSendsTheHeadersAndWritesAnyStatusBody) {
  TestServer server(&Certificates::Get().good, [](const auto& request, auto& response) {
    if (request.path == "/data")
      Reply(response, 200, "payload bytes");
    else
      Reply(response, 404, "not here");
  });
  DatabaseUpdateChecker checker = Checker(server.Origin());
  const fs::path destination = root_ / "out";

  std::string error = "untouched";
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/data", destination, &error), 200);
  EXPECT_EQ(ReadFile(destination), "payload bytes");
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/missing", destination, &error), 404);
  EXPECT_EQ(ReadFile(destination), "not here");
  EXPECT_EQ(error, "untouched");

  checker.SetAuthorizationHeader("");
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/data", destination, nullptr), 200);

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].authorization, "Bearer test-token");
  EXPECT_EQ(seen[0].payloadEncoding, "deflate");
  EXPECT_EQ(seen[0].connection, "close");
  // "Bearer " goes out; the server's parser drops the trailing blank.
  EXPECT_TRUE(seen[2].hasAuthorization);
  EXPECT_EQ(seen[2].authorization, "Bearer");

  // A checker that was never given a token sends no Authorization at all.
  DatabaseUpdateChecker anonymous(server.Origin(), install_ / "db", install_ / "manifest");
  anonymous.SetCaBundlePath(caBundle_);
  EXPECT_EQ(anonymous.FetchToFile(server.Origin() + "/data", destination, nullptr), 200);
  EXPECT_FALSE(server.Requests().back().hasAuthorization);
}

TEST_F(UpdateClientTest, FetchReadsTheUrlForms) {
  TestServer server(&Certificates::Get().good,
                    [](const auto& request, auto& response) { Reply(response, 200, request.path); });
  const DatabaseUpdateChecker checker = Checker(server.Origin());
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
  const fs::path destination = root_ / "out";

  struct Case {
    std::string url;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"https://" + hostPort + "/a/b?c=1", 200, "/a/b"},
      {hostPort + "/no-scheme", 200, "/no-scheme"},  // taken as https
      {"https://" + hostPort, 200, "/"},             // nothing after the host
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string error;
    EXPECT_EQ(checker.FetchToFile(c.url, destination, &error), c.status) << error;
    EXPECT_EQ(ReadFile(destination), c.body);
  }

  // Refused before the destination is touched and before anything is sent.
  const std::string refused[] = {
      "http://" + hostPort + "/plain",
      "https://" + std::string("127.0.0.1:port/x"),
      "https://127.0.0.1:99999/x",
      "https://:443/x",
  };
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    std::string error;
    EXPECT_EQ(checker.FetchToFile(url, root_ / "refused", &error), -1);
    EXPECT_EQ(error.rfind("Network error: ", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(root_ / "refused"));
  }
  EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST_F(UpdateClientTest, FetchReportsFilesItCannotWrite) {
  TestServer server(&Certificates::Get().good,
                    [](const auto&, auto& response) { Reply(response, 200, "body"); });
  const DatabaseUpdateChecker checker = Checker(server.Origin());

  const fs::path noFolder = root_ / "missing" / "out";
  std::string error;
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/x", noFolder, &error), -1);
  EXPECT_EQ(error, "Cannot open destination file: " + noFolder.native());
  EXPECT_TRUE(server.Requests().empty());

  // A full disk must not pass for a complete download.
  if (fs::exists("/dev/full")) {
    error.clear();
    EXPECT_EQ(checker.FetchToFile(server.Origin() + "/x", "/dev/full", &error), -1);
    EXPECT_EQ(error, "Cannot write destination file: /dev/full");
  }
}

TEST_F(UpdateClientTest, FetchRefusesServersItCannotTrust) {
  const Certificates& certs = Certificates::Get();
  struct Case {
    const char* name;
    const bwtest::Identity* identity;  // null: a plain HTTP listener
    std::string expected;
  };
  const Case cases[] = {
      {"untrusted CA", &certs.untrusted, "Network error: SSLServerVerification"},
      {"other host name", &certs.otherHost, "Network error: SSLServerVerification"},
      {"expired", &certs.expired, "Network error: SSLServerVerification"},
      {"plain http listener", nullptr, "Network error: SSLConnection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(c.identity, [](const auto&, auto& response) { Reply(response, 200, "x"); });
    const DatabaseUpdateChecker checker = Checker(server.Origin());
    std::string error;
    EXPECT_EQ(checker.FetchToFile(server.Origin() + "/x", root_ / "out", &error), -1);
    EXPECT_EQ(error, c.expected);
    EXPECT_TRUE(server.Requests().empty());
  }

  // Without its CA bundle the client trusts nobody.
  TestServer server(&certs.good, [](const auto&, auto& response) { Reply(response, 200, "x"); });
  DatabaseUpdateChecker checker = Checker(server.Origin());
  checker.SetCaBundlePath(root_ / "no-such-bundle.pem");
  std::string error;
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/x", root_ / "out", &error), -1);
  EXPECT_EQ(error.rfind("Network error: ", 0), 0u);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateClientTest, FetchFailsOnLostConnections) {
  TestServer server(&Certificates::Get().good, [](const auto& request, auto& response) {
    if (request.path == "/stall") {
      std::this_thread::sleep_for(std::chrono::milliseconds(900));
      Reply(response, 200, "late");
    } else {
      // Promises 1000 bytes, sends 100, then hangs up.
      response.set_content_provider(1000, "application/octet-stream",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset > 0) return false;
                                      sink.write(std::string(100, 'x').data(), 100);
                                      return true;
                                    });
    }
  });
  DatabaseUpdateChecker checker = Checker(server.Origin());
  checker.SetReadTimeout(std::chrono::milliseconds(300));

  std::string error;
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/stall", root_ / "out", &error), -1);
  EXPECT_EQ(error, "Network error: Read");
  error.clear();
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/cut", root_ / "out", &error), -1);
  EXPECT_EQ(error, "Network error: Read");

  // A port nobody listens on any more.
  std::string gone;
  {
    TestServer closed(&Certificates::Get().good, [](const auto&, auto&) {});
    gone = closed.Origin();
  }
  error.clear();
  EXPECT_EQ(checker.FetchToFile(gone + "/x", root_ / "out", &error), -1);
  EXPECT_EQ(error, "Network error: Connection");
}

TEST_F(UpdateClientTest, FetchFollowsOnlySameOriginRedirects) {
  TestServer elsewhere(&Certificates::Get().good,
                       [](const auto&, auto& response) { Reply(response, 200, "elsewhere"); });
  std::string origin;
  TestServer server(&Certificates::Get().good, [&](const auto& request, auto& response) {
    const std::string& path = request.path;
    if (path == "/final") return Reply(response, 200, "final");
    if (path == "/relative") return response.set_redirect("final", 307);
    if (path == "/absolute-path") return response.set_redirect("/final", 302);
    if (path == "/full-url") return response.set_redirect(origin + "/final", 301);
    if (path == "/loop") return response.set_redirect("/loop", 302);
    if (path == "/other-port") return response.set_redirect(elsewhere.Origin() + "/x", 302);
    if (path == "/other-host")
      return response.set_redirect("https://localhost:" + std::to_string(elsewhere.Port()), 302);
    if (path == "/downgrade")
      return response.set_redirect("http://127.0.0.1:" + origin.substr(origin.rfind(':') + 1) +
                                       "/final", 302);
    Reply(response, 404, "");
  });
  origin = server.Origin();
  const DatabaseUpdateChecker checker = Checker(origin);
  const fs::path destination = root_ / "out";

  for (const char* path : {"/relative", "/absolute-path", "/full-url"}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_EQ(checker.FetchToFile(origin + path, destination, &error), 200) << error;
    EXPECT_EQ(ReadFile(destination), "final");
  }

  std::string error;
  EXPECT_EQ(checker.FetchToFile(origin + "/loop", destination, &error), -1);
  EXPECT_EQ(error, "Network error: ExceedRedirectCount");

  for (const char* path : {"/other-port", "/other-host", "/downgrade"}) {
    SCOPED_TRACE(path);
    error.clear();
    EXPECT_EQ(checker.FetchToFile(origin + path, destination, &error), -1);
    EXPECT_EQ(error.rfind("Network error: refused redirect to ", 0), 0u) << error;
  }
  // The token never reached the other server, nor anything at all.
  EXPECT_TRUE(elsewhere.Requests().empty());
}

}  // namespace
