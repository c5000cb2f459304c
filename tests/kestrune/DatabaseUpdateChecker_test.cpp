/*
 * Tests the database update client against local TLS servers, from a single download up to a
 * complete installation. The fetch tests use FetchToFile alone and look at headers, URL forms,
 * redirects, certificates and lost connections. The protocol tests add a server that hands out a
 * manifest and a database, run CheckForUpdate, Update or DownloadFullDb, and compare the
 * installation folder, the requests and the temporary folder with what is expected. The server's
 * behaviour comes from a script or a framing function that is set before the checker sends its
 * request. TMPDIR is changed for the whole process, so these tests must not run side by side in
 * one process.
 */
#include "DatabaseUpdateChecker.h"

#include "RawTlsServer.h"
#include "TlsTestServer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;
using bwtest::Certificates;
using bwtest::HttpAnswer;
using bwtest::RawAnswer;
using bwtest::RawTlsServer;
using bwtest::TestServer;
using kestrune::DatabaseUpdateChecker;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is closed on return, so a reader that follows at once sees the complete content.
// Truncating drops the tail of a longer old file.
void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Each test works in a folder of its own, which also serves as the system's
// temporary directory of the checker.
class UpdateClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the six X's, hence a string of its own that may be changed
    // through data().
    std::string pattern = (fs::temp_directory_path() / "bw-update-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    temp_ = root_ / "tmp";
    install_ = root_ / "plugin" / "modules" / "kestrune" / "data" / "db";
    // The folder must exist before TMPDIR points to it, because the lookup of the temporary
    // directory fails for a missing one, as NoTemporaryDirectoryIsAnError shows.
    fs::create_directories(temp_);
    fs::create_directories(install_);
    if (const char* old = std::getenv("TMPDIR")) oldTmpdir_ = old;
    setenv("TMPDIR", temp_.c_str(), 1);
    // The servers' good certificate is accepted through this bundle; a checker without it refuses
    // the connection.
    caBundle_ = root_ / "ca.pem";
    bwtest::WritePem(Certificates::Get().ca.cert.get(), caBundle_);
  }

  void TearDown() override {
    // A variable that was not set before is removed again, since an empty TMPDIR is not the same
    // as none.
    if (oldTmpdir_)
      setenv("TMPDIR", oldTmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    // The overload with an error code does not throw, so a failed cleanup cannot turn a passed
    // test into a failed one.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Gives a checker with the token that Serve demands and limits of 5 seconds, which keep a
  // hanging transfer from blocking the run. Tests that need other limits or another token set them
  // afterwards on the returned checker.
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

  // A 404 is an answer and not a failure, so neither fetch may write to error; the marker text
  // shows that.
  std::string error = "untouched";
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/data", destination, &error), 200);
  EXPECT_EQ(ReadFile(destination), "payload bytes");
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/missing", destination, &error), 404);
  // These 8 bytes replace the 13 of the first fetch, so the destination is emptied before it is
  // written again.
  EXPECT_EQ(ReadFile(destination), "not here");
  EXPECT_EQ(error, "untouched");

  checker.SetAuthorizationHeader("");
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/data", destination, nullptr), 200);

  const auto seen = server.Requests();
  // ASSERT instead of EXPECT, because the elements up to index 2 are read below.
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
  // The answer repeats the path the server parsed, so the body shows how the client split the URL.
  // The query is not part of request.path, hence /a/b for /a/b?c=1.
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
  // In order: a scheme other than https, a port that is not a number, a port beyond 65535 and an
  // empty host.
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    std::string error;
    EXPECT_EQ(checker.FetchToFile(url, root_ / "refused", &error), -1);
    EXPECT_EQ(error.rfind("Network error: ", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(root_ / "refused"));
  }
  // The three accepted URLs made one request each; the four refused ones made none.
  EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST_F(UpdateClientTest, FetchReportsFilesItCannotWrite) {
  TestServer server(&Certificates::Get().good,
                    [](const auto&, auto& response) { Reply(response, 200, "body"); });
  const DatabaseUpdateChecker checker = Checker(server.Origin());

  const fs::path noFolder = root_ / "missing" / "out";
  std::string error;
  // The destination fails before a request goes out, so an unwritable path costs the server
  // nothing.
  EXPECT_EQ(checker.FetchToFile(server.Origin() + "/x", noFolder, &error), -1);
  EXPECT_EQ(error, "Cannot open destination file: " + noFolder.native());
  EXPECT_TRUE(server.Requests().empty());

  // A full disk must not pass for a complete download.
  if (fs::exists("/dev/full")) {
    // /dev/full can be opened like a file, but writing to it fails for lack of space. A body of 4
    // bytes may sit in a buffer at first, so the error may not show before the flush or close.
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
  // Three identities fail when the certificate is verified. The plain listener does not speak TLS
  // at all, so the handshake itself fails and the message differs.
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
    // The token travels in the request, so an empty list proves that it was not given to a server
    // whose identity did not hold.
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
      // Three times the client's read limit of 300 ms, so the limit fires long before the answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(900));
      Reply(response, 200, "late");
    } else {
      // Promises 1000 bytes, sends 100, then hangs up.
      response.set_content_provider(1000, "application/octet-stream",
                                    [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // The first call hands over 100 bytes. The next one has
                                      // offset 100, and returning false makes the library drop the
                                      // connection with 900 bytes owing.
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
    // A real server takes a port and gives it back at the end of the block, which yields a number
    // that was free a moment ago.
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
  // The handler holds this by reference and it is filled in once the server has its port. No
  // request arrives before that.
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
    // Host and port stay the same and just the scheme falls back to http. The port is whatever
    // follows the last colon of the origin.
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
  // Each hop stays within the origin, so nothing but the limit on the number of redirects ends
  // this.
  EXPECT_EQ(checker.FetchToFile(origin + "/loop", destination, &error), -1);
  EXPECT_EQ(error, "Network error: ExceedRedirectCount");

  for (const char* path : {"/other-port", "/other-host", "/downgrade"}) {
    SCOPED_TRACE(path);
    error.clear();
    EXPECT_EQ(checker.FetchToFile(origin + path, destination, &error), -1);
    // The text is compared up to the target, because the ports in it change from run to run.
    EXPECT_EQ(error.rfind("Network error: refused redirect to ", 0), 0u) << error;
  }
  // The token never reached the other server, nor anything at all.
  EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST(RedirectTarget, ResolvesReferencesAgainstTheRequestPath) {
  // A relative reference replaces the last segment and the query, so "final" is looked up in
  // /a/b/.
  const std::string base = "https://h.test:8443/a/b/c?q=1";
  const std::string origin = "https://h.test:8443";
  struct Case {
    const char* location;
    std::string expected;
  };
  // Climbing above the root stops there, so "../../../../final" gives /final. Empty segments
  // survive, as in g//final. Dots inside a query are left alone and a fragment is dropped. An
  // empty reference gives the base with its query, and one that begins with // takes over the
  // scheme. An empty result marks a reference that cannot be used, such as ftp or "https:final".
  // Resolving does not judge the origin: http and other.test come out as targets, and refusing
  // them is left to the fetch.
  const Case cases[] = {
      {"final", origin + "/a/b/final"},
      {"./final", origin + "/a/b/final"},
      {"../final", origin + "/a/final"},
      {"../../../../final", origin + "/final"},
      {".", origin + "/a/b/"},
      {"..", origin + "/a/"},
      {"./", origin + "/a/b/"},
      {"g//h/../final", origin + "/a/b/g//final"},
      {"/x/./y/../final", origin + "/x/final"},
      {"/../final", origin + "/final"},
      {"/x/y/..", origin + "/x/"},
      {"?r=2", origin + "/a/b/c?r=2"},
      {"final?x=/../y#frag", origin + "/a/b/final?x=/../y"},
      {"", origin + "/a/b/c?q=1"},
      {"//h.test:8443/a/../final", "https://h.test:8443/final"},
      {"//other.test/x", "https://other.test/x"},
      {"https://h.test:8443/p/./q/../final", "https://h.test:8443/p/final"},
      {"HTTPS://h.test:8443/final", "https://h.test:8443/final"},
      {"http://h.test/final", "http://h.test/final"},
      {"https://h.test:8443", "https://h.test:8443"},
      {"ftp://h.test/final", ""},
      {"https:final", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(kestrune::ResolveRedirectTarget(base, c.location), c.expected);
  }
}

// A server that does not normalise paths finds the resource only when the
// client resolves the reference itself.
TEST_F(UpdateClientTest, FetchResolvesRelativeRedirects) {
  TestServer server(&Certificates::Get().good, [](const auto& request, auto& response) {
    const std::string& path = request.path;
    if (path == "/manifest/moved") return Reply(response, 200, "moved here");
    if (path == "/manifest/projectors.manifest") return response.set_redirect("../manifest/moved", 302);
    if (path == "/manifest/dot") return response.set_redirect("./moved", 302);
    // From /manifest/deep/ the two steps up lead to the root, then manifest/./moved gives
    // /manifest/moved.
    if (path == "/manifest/deep/up") return response.set_redirect("../../manifest/./moved", 307);
    Reply(response, 404, "unresolved " + path);
  });
  const DatabaseUpdateChecker checker = Checker(server.Origin());
  for (const char* path : {"/manifest/projectors.manifest", "/manifest/dot", "/manifest/deep/up"}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_EQ(checker.FetchToFile(server.Origin() + path, root_ / "out", &error), 200) << error;
    EXPECT_EQ(ReadFile(root_ / "out"), "moved here");
  }
  // Looking for "/." catches both ./ and ../ segments, so this fails if the client leaves the
  // resolving to the server.
  for (const std::string& path : server.Paths()) EXPECT_EQ(path.find("/."), std::string::npos) << path;
}

// --- Update protocol ---------------------------------------------------------------

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Sets length to 32 for SHA-256, which makes 64 hexadecimal digits below.
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so the byte 0xAF becomes "af".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// A small but real catalogue file; `label` tells one edition from another.
std::string CatalogueBytes(const fs::path& scratch, const std::string& label) {
  // A file left from an earlier call would make CREATE TABLE fail and keep its old rows.
  fs::remove(scratch);
  sqlite3* db = nullptr;
  sqlite3_open(scratch.c_str(), &db);
  const std::string sql = "CREATE TABLE Brands (IdBrand INTEGER PRIMARY KEY, Label TEXT);"
                          "INSERT INTO Brands (Label) VALUES ('" + label + "');";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  // The connection is closed before the file is read, so the bytes taken are the final ones.
  sqlite3_close(db);
  std::string bytes = ReadFile(scratch);
  fs::remove(scratch);
  return bytes;
}

// The defaults are what the server offers: version 1.4.10 in the schema the client supports. The
// sha256 value is a made-up one that serves to tell editions of the same version apart; the
// downloaded file is checked against payload_hash instead.
struct ManifestFields {
  std::string version = "1.4.10";
  std::string sha256 = std::string(64, 'a');
  std::string schema = "1.10";
  bool withPayload = true;
};

// The payload lines are computed from the bytes passed in. Passing other bytes than those served
// is how a test makes size or hash disagree.
std::string ManifestText(const ManifestFields& f, const std::string& payload) {
  std::string text = "version=" + f.version + "\nsha256=" + f.sha256 +
                     "\nsize_bytes=4096\nencrypted=1\nschema=" + f.schema + "\n";
  // Without these two lines the manifest can still be parsed, but a full download refuses it.
  if (f.withPayload)
    text += "payload_hash=" + Sha256Hex(payload) +
            "\npayload_bytes=" + std::to_string(payload.size()) + "\n";
  return text;
}

constexpr const char* kChannel = "/api/downloads/db/prod";

// What the update server does this time.
struct ServerScript {
  int manifestStatus = 200;
  std::string manifest;
  // Takes effect in Normal mode; the other modes fix their own status or redirect.
  int databaseStatus = 200;
  std::string database;
  enum class Database { Normal, HangUp, Stall, RedirectElsewhere, RedirectPlain, RedirectLoop };
  Database databaseMode = Database::Normal;
  std::string elsewhere;  // origin of a second server
};

class UpdateProtocolTest : public UpdateClientTest {
 protected:
  void SetUp() override {
    // The base class comes first because it creates root_, where the scratch database is written.
    UpdateClientTest::SetUp();
    // Both labels have 11 characters, so the two editions differ in content without one being a
    // longer text.
    oldPayload_ = CatalogueBytes(root_ / "scratch.db", "old edition");
    newPayload_ = CatalogueBytes(root_ / "scratch.db", "new edition");
    script_.database = newPayload_;
    script_.manifest = ManifestText({}, newPayload_);
  }

  // The payload hash and size fit the installed file, so the installation counts as intact and the
  // version rules alone decide. An empty sha stands for 64 b's, which differ from the a's in the
  // default server manifest.
  void InstallOld(const std::string& version = "1.4.2", const std::string& sha = "") {
    ManifestFields fields;
    fields.version = version;
    fields.sha256 = sha.empty() ? std::string(64, 'b') : sha;
    WriteFile(install_ / "projectors.db.enc", oldPayload_);
    WriteFile(install_ / "projectors.manifest", ManifestText(fields, oldPayload_));
  }

  // Runs on the server's threads while the test waits inside the checker. The script and port have
  // no lock, so they may be changed between requests but not during one.
  void Serve(const httplib::Request& request, httplib::Response& response) const {
    // Checked before the path, so a request without the right token gets 401 whatever it asks for.
    if (request.get_header_value("Authorization") != "Bearer test-token")
      return Reply(response, 401, "unauthorised");
    const std::string base = kChannel;
    if (request.path == base + "/manifest/projectors.manifest")
      return Reply(response, script_.manifestStatus, script_.manifest);
    if (request.path != base + "/full/projectors.db.enc") return Reply(response, 404, "");
    using Mode = ServerScript::Database;
    switch (script_.databaseMode) {
      case Mode::Normal:
        return Reply(response, script_.databaseStatus, script_.database);
      case Mode::HangUp: {
        // The answer promises the full size but delivers the first half. The provider is called
        // after this method has returned, hence the copy of head in the lambda; a reference to it
        // would dangle.
        const std::string head = script_.database.substr(0, script_.database.size() / 2);
        response.set_content_provider(
            script_.database.size(), "application/octet-stream",
            [head](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              if (offset > 0) return false;
              sink.write(head.data(), head.size());
              return true;
            });
        return;
      }
      case Mode::Stall:
        // Twice the read limit of 1000 ms that the time-out case sets.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        return Reply(response, 200, script_.database);
      case Mode::RedirectElsewhere:
        return response.set_redirect(script_.elsewhere + request.path, 302);
      case Mode::RedirectPlain:
        return response.set_redirect("http://127.0.0.1:" + std::to_string(port_) + request.path,
                                     302);
      case Mode::RedirectLoop:
        // The target is the path just requested, so following it leads back here until the client
        // gives up.
        return response.set_redirect(request.path, 307);
    }
  }

  // Without an identity the good certificate is used. The handler keeps a pointer to the fixture,
  // so the server must be gone before the fixture is; the tests hold it in a local variable.
  std::unique_ptr<TestServer> StartServer(const bwtest::Identity* identity = nullptr) {
    auto server = std::make_unique<TestServer>(
        identity ? identity : &Certificates::Get().good,
        [this](const auto& request, auto& response) { Serve(request, response); });
    // The port is known once the server exists. RedirectPlain needs it later to build its target.
    port_ = server->Port();
    return server;
  }

  DatabaseUpdateChecker ChannelChecker(const TestServer& server) const {
    return Checker(server.Origin() + kChannel);
  }

  // Maps file names to contents, so a single comparison reveals a changed, missing or additional
  // file.
  std::map<std::string, std::string> Installed() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(install_))
      files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
  }

  // Working folders left in the temporary directory.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::string oldPayload_;
  std::string newPayload_;
  ServerScript script_;
  int port_ = 0;
};

TEST_F(UpdateProtocolTest, FirstRunDownloadsAndInstalls) {
  auto server = StartServer();
  DatabaseUpdateChecker checker = ChannelChecker(*server);

  const kestrune::UpdateResult result = checker.DownloadFullDb();
  EXPECT_TRUE(result.success) << result.error;
  EXPECT_EQ(result.version, "1.4.10");
  EXPECT_EQ(result.changes, 0);
  EXPECT_EQ(ReadFile(install_ / "projectors.db.enc"), newPayload_);
  EXPECT_EQ(ReadFile(install_ / "projectors.manifest"), script_.manifest);
  // The manifest comes first because it holds the size and hash against which the database is
  // checked.
  EXPECT_EQ(server->Paths(), (std::vector<std::string>{
                                 std::string(kChannel) + "/manifest/projectors.manifest",
                                 std::string(kChannel) + "/full/projectors.db.enc"}));
  const auto seen = server->Requests();
  EXPECT_EQ(seen[1].authorization, "Bearer test-token");
  EXPECT_EQ(seen[1].payloadEncoding, "deflate");
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(Installed().size(), 2u);  // no staging, backup or journal files beside them
}

TEST_F(UpdateProtocolTest, UpdateFollowsTheVersionRules) {
  struct Case {
    const char* name;
    std::string localVersion, localSha, remoteVersion, remoteSha, remoteSchema;
    bool installs;
    int requests;
  };
  const std::string shaA(64, 'a'), shaB(64, 'b');
  // The requests are those of Update: one manifest fetch when there is nothing to do, and three
  // when it installs, as a full download asks for the manifest and the database itself. 1.4.2 is
  // older than 1.4.10 because 2 is less than 10, although it sorts later as text. 99999999999999.1
  // saturates to 2147483647.1, which is newer than 2147483647.0. For equal versions a different
  // checksum triggers the download, unless one of the two is empty.
  const Case cases[] = {
      {"newer, compared as numbers", "1.4.2", shaA, "1.4.10", shaA, "1.10", true, 3},
      {"older on the server", "1.5.0", shaA, "1.4.9", shaB, "1.10", false, 1},
      {"same version, same checksum", "1.4.10", shaA, "1.4.10", shaA, "1.10", false, 1},
      {"same version, other checksum", "1.4.10", shaB, "1.4.10", shaA, "1.10", true, 3},
      {"same version, one checksum empty", "1.4.10", shaB, "1.4.10", "", "1.10", false, 1},
      {"1.2 equals 1.2.0", "1.2", shaA, "1.2.0", shaA, "1.10", false, 1},
      {"not a number reads 0.0.0", "beta", shaA, "0.0.1", shaA, "1.10", true, 3},
      {"huge numbers saturate", "99999999999999.1", shaA, "2147483647.0", shaA, "1.10", false, 1},
      {"schema 1.11 accepted", "1.4.2", shaA, "1.4.10", shaA, "1.11", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites what the previous case installed, so the cases do not depend on their order.
    InstallOld(c.localVersion, c.localSha);
    ManifestFields remote;
    remote.version = c.remoteVersion;
    remote.sha256 = c.remoteSha;
    remote.schema = c.remoteSchema;
    script_.manifest = ManifestText(remote, newPayload_);
    auto server = StartServer();
    DatabaseUpdateChecker checker = ChannelChecker(*server);

    const kestrune::UpdateCheckResult check = checker.CheckForUpdate();
    EXPECT_TRUE(check.error.empty()) << check.error;
    EXPECT_EQ(check.updateAvailable, c.installs);
    EXPECT_EQ(check.localVersion, c.localVersion);
    EXPECT_EQ(check.remoteVersion, c.remoteVersion);
    EXPECT_EQ(check.remoteSchema, c.remoteSchema);
    EXPECT_EQ(check.localSchema, "1.10");

    const kestrune::UpdateResult result = checker.Update();
    EXPECT_TRUE(result.success) << result.error;
    // Having nothing to install is a success too, and the result then names the version already in
    // place.
    EXPECT_EQ(result.version, c.installs ? c.remoteVersion : c.localVersion);
    EXPECT_EQ(ReadFile(install_ / "projectors.db.enc"), c.installs ? newPayload_ : oldPayload_);
    // The previous database is not kept beside the new one once it is in place.
    EXPECT_EQ(Installed().size(), 2u);
    // The extra request is the manifest fetched by CheckForUpdate above.
    EXPECT_EQ(server->Requests().size(), static_cast<std::size_t>(1 + c.requests));
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(UpdateProtocolTest, NewerSchemaWantsANewerPlugin) {
  InstallOld();
  ManifestFields remote;
  // The client supports 1.10. A higher second number such as 1.11 is accepted in
  // UpdateFollowsTheVersionRules, while a higher first number is not.
  remote.schema = "2.0";
  script_.manifest = ManifestText(remote, newPayload_);
  auto server = StartServer();
  DatabaseUpdateChecker checker = ChannelChecker(*server);
  const auto before = Installed();

  const kestrune::UpdateCheckResult check = checker.CheckForUpdate();
  EXPECT_TRUE(check.error.empty());
  EXPECT_TRUE(check.newerPluginRequired);
  EXPECT_FALSE(check.updateAvailable);
  EXPECT_EQ(check.remoteSchema, "2.0");

  // For Update a newer schema means there is nothing it can install, which is no error, and the
  // local version stays. DownloadFullDb was told to install, so the same manifest makes it fail.
  const kestrune::UpdateResult update = checker.Update();
  EXPECT_TRUE(update.success);
  EXPECT_TRUE(update.newerPluginRequired);
  EXPECT_EQ(update.version, "1.4.2");

  const kestrune::UpdateResult full = checker.DownloadFullDb();
  EXPECT_FALSE(full.success);
  EXPECT_TRUE(full.newerPluginRequired);
  EXPECT_EQ(full.error,
            "The server database uses schema 2.0 but this client supports schema 1.10. Update the "
            "plugin to receive database updates.");
  // The schema is judged from the manifest, before the database is requested.
  for (const std::string& path : server->Paths())
    EXPECT_EQ(path.find("/full/"), std::string::npos) << "the database was fetched";
  EXPECT_EQ(Installed(), before);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UpdateProtocolTest, UnreadableManifests) {
  auto server = StartServer();
  DatabaseUpdateChecker checker = ChannelChecker(*server);

  // No installed manifest: the check cannot compare, but an update still
  // brings the installation back (the database alone is not enough).
  WriteFile(install_ / "projectors.db.enc", oldPayload_);
  EXPECT_EQ(checker.CheckForUpdate().error, "Cannot read local manifest: unable to open manifest file");
  kestrune::UpdateResult result = checker.Update();
  EXPECT_TRUE(result.success) << result.error;
  EXPECT_EQ(result.version, "1.4.10");
  EXPECT_EQ(ReadFile(install_ / "projectors.db.enc"), newPayload_);

  // A server manifest without its required keys.
  InstallOld();
  const auto before = Installed();
  // The server reads the script at each request, so it can be changed here without a restart.
  script_.manifest = "version=1.4.10\n";
  EXPECT_EQ(checker.CheckForUpdate().error,
            "Cannot parse remote manifest: manifest is missing required keys");
  result = checker.DownloadFullDb();
  EXPECT_EQ(result.error,
            "Failed to install encrypted DB: cannot parse remote manifest: manifest is missing "
            "required keys");
  EXPECT_EQ(Installed(), before);

  ManifestFields noPayload;
  noPayload.withPayload = false;
  script_.manifest = ManifestText(noPayload, newPayload_);
  result = checker.DownloadFullDb();
  EXPECT_EQ(result.error,
            "Failed to install encrypted DB: remote manifest carries no payload_hash/payload_bytes: "
            "the CDN is not published for encrypted-at-rest clients");
  EXPECT_EQ(Installed(), before);
  EXPECT_TRUE(Leftovers().empty());
}

// Every way an update can fail before the install leaves the installation
// byte for byte as it was, and no working folder behind.
TEST_F(UpdateProtocolTest, FailuresLeaveTheInstallationUntouched) {
  const Certificates& certs = Certificates::Get();
  using Mode = ServerScript::Database;
  TestServer elsewhere(&certs.good, [](const auto&, auto& response) { Reply(response, 200, "x"); });

  struct Case {
    const char* name;
    // May be empty, as in the certificate cases, where the identity alone causes the failure and
    // the script stays at its defaults.
    std::function<void(ServerScript&)> script;
    const bwtest::Identity* identity;
    std::string error;  // the whole text, or its beginning when it ends in "..."
  };
  // A short body arrives with a matching length, so the transfer is complete and the size check
  // finds it afterwards; a longer one is stopped during the transfer. The expected texts also show
  // the stage reached, with the real HTTP status when there was an answer and -1 when the transfer
  // failed.
  const Case cases[] = {
      {"manifest 404", [](ServerScript& s) { s.manifestStatus = 404; }, nullptr,
       "Failed to fetch remote manifest (HTTP 404): "},
      {"manifest 500", [](ServerScript& s) { s.manifestStatus = 500; }, nullptr,
       "Failed to fetch remote manifest (HTTP 500): "},
      {"database 404", [](ServerScript& s) { s.databaseStatus = 404; }, nullptr,
       "Failed to download full DB (HTTP 404): "},
      {"database 500", [](ServerScript& s) { s.databaseStatus = 500; }, nullptr,
       "Failed to download full DB (HTTP 500): "},
      {"connection lost mid-body", [](ServerScript& s) { s.databaseMode = Mode::HangUp; }, nullptr,
       "Failed to download full DB (HTTP -1): Network error: Read"},
      {"short body", [&](ServerScript& s) { s.database = newPayload_.substr(0, 100); }, nullptr,
       "Failed to install encrypted DB: downloaded file size does not match payload_bytes "
       "(truncated download?)"},
      {"longer body", [&](ServerScript& s) { s.database = newPayload_ + "tail"; }, nullptr,
       "Failed to download full DB (HTTP -1): Network error: answer larger than the expected " +
           std::to_string(newPayload_.size()) + " bytes"},
      {"checksum mismatch",
       [&](ServerScript& s) {
         s.database = newPayload_;
         // One changed bit keeps the size right, so the hash has to find it.
         s.database.back() ^= 1;
       },
       nullptr, "Failed to install encrypted DB: downloaded file hash does not match payload_hash"},
      {"not a catalogue",
       [&](ServerScript& s) {
         // The manifest is rebuilt for the unusable bytes. Size and hash then agree, and the case
         // gets as far as opening the file as a database.
         s.database = std::string(newPayload_.size(), 'z');
         s.manifest = ManifestText({}, s.database);
       },
       nullptr, "Failed to install encrypted DB: downloaded database does not open as a catalogue: ..."},
      {"untrusted certificate", nullptr, &certs.untrusted,
       "Failed to fetch remote manifest (HTTP -1): Network error: SSLServerVerification"},
      {"wrong host name", nullptr, &certs.otherHost,
       "Failed to fetch remote manifest (HTTP -1): Network error: SSLServerVerification"},
      {"expired certificate", nullptr, &certs.expired,
       "Failed to fetch remote manifest (HTTP -1): Network error: SSLServerVerification"},
      {"time-out", [](ServerScript& s) { s.databaseMode = Mode::Stall; }, nullptr,
       "Failed to download full DB (HTTP -1): Network error: Read"},
      {"redirect to another host",
       [&](ServerScript& s) {
         s.databaseMode = Mode::RedirectElsewhere;
         s.elsewhere = elsewhere.Origin();
       },
       nullptr, "Failed to download full DB (HTTP -1): Network error: refused redirect to ..."},
      {"redirect to http", [](ServerScript& s) { s.databaseMode = Mode::RedirectPlain; }, nullptr,
       "Failed to download full DB (HTTP -1): Network error: refused redirect to http://..."},
      {"redirect loop", [](ServerScript& s) { s.databaseMode = Mode::RedirectLoop; }, nullptr,
       "Failed to download full DB (HTTP -1): Network error: ExceedRedirectCount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallOld();
    script_ = ServerScript{};
    script_.database = newPayload_;
    script_.manifest = ManifestText({}, newPayload_);
    // Applied after the defaults, so a case that changes the database still meets a manifest
    // written for newPayload_.
    if (c.script) c.script(script_);
    const auto before = Installed();
    auto server = StartServer(c.identity);
    DatabaseUpdateChecker checker = ChannelChecker(*server);
    // Long enough for the manifest on a busy machine, shorter than the stall.
    checker.SetReadTimeout(std::chrono::milliseconds(c.name == std::string("time-out") ? 1000 : 5000));

    const kestrune::UpdateResult result = checker.Update();
    EXPECT_FALSE(result.success);
    const std::string_view expected(c.error);
    // The three dots are cut off and the rest must stand at the very start: rfind with position 0
    // looks nowhere else.
    if (expected.ends_with("..."))
      EXPECT_EQ(result.error.rfind(expected.substr(0, expected.size() - 3), 0), 0u) << result.error;
    else
      EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(Installed(), before);
    EXPECT_TRUE(Leftovers().empty());
  }
  EXPECT_TRUE(elsewhere.Requests().empty()) << "the token reached another host";
}

// SIGPIPE's default action for the length of a test, whatever the test runner
// set: a write to a reset socket would end the program.
class DefaultSigpipe {
 public:
  DefaultSigpipe() {
    // The word struct is needed because sigaction is also the name of a function.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGPIPE, &dfl, &previous_);
  }
  // Runs even when an assertion ends the test early, so the next test gets the old disposition
  // back.
  ~DefaultSigpipe() { sigaction(SIGPIPE, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

// A null new set makes pthread_sigmask report the thread's mask without changing it. Pending
// signals count as well: one that was raised while blocked and left there would strike as soon as
// it is unblocked.
bool SigpipeBlockedOrPending() {
  sigset_t mask;
  sigset_t pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigpending(&pending);
  return sigismember(&mask, SIGPIPE) || sigismember(&pending, SIGPIPE);
}

// A server that resets the connection at any point gives an ordinary network
// error: the process lives on, the installation stays byte for byte, and the
// thread's signal mask is as it was.
TEST_F(UpdateProtocolTest, ConnectionResetsAreNetworkErrors) {
  const DefaultSigpipe sigpipe;
  const std::string manifestPath = std::string(kChannel) + "/manifest/projectors.manifest";
  // Promises the whole database, so a reset after these headers leaves the client waiting for
  // bytes it was told to expect.
  const std::string headersOnly =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(newPayload_.size()) + "\r\n\r\n";
  struct Case {
    const char* name;
    bool resetManifest;  // else the database answer is reset
    std::string sentBeforeReset;
    std::string error;
  };
  const Case cases[] = {
      {"reset before any answer", true, "", "Failed to fetch remote manifest (HTTP -1): Network error: "},
      {"reset before the manifest's body", true, "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n",
       "Failed to fetch remote manifest (HTTP -1): Network error: "},
      {"reset in the manifest's headers", true, "HTTP/1.1 200 OK\r\nContent-Le",
       "Failed to fetch remote manifest (HTTP -1): Network error: "},
      {"reset before the database's body", false, headersOnly,
       "Failed to download full DB (HTTP -1): Network error: "},
      {"reset in the middle of the database", false, headersOnly + newPayload_.substr(0, newPayload_.size() / 2),
       "Failed to download full DB (HTTP -1): Network error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallOld();
    const auto before = Installed();
    const std::string manifest = ManifestText({}, newPayload_);
    RawTlsServer server(Certificates::Get().good, [&](const std::string& path) {
      const bool isManifest = path == manifestPath;
      // The chosen answer is cut by a reset after the given bytes and the other goes out whole, so
      // the database cases get past the manifest.
      if (isManifest == c.resetManifest) return RawAnswer{c.sentBeforeReset, true};
      return RawAnswer{HttpAnswer(200, isManifest ? manifest : newPayload_), false};
    });
    DatabaseUpdateChecker checker = Checker(server.Origin() + kChannel);

    const kestrune::UpdateResult result = checker.Update();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
    EXPECT_EQ(Installed(), before);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_FALSE(SigpipeBlockedOrPending());

    // The same fault met by a direct download, which names its manifest fetch differently from
    // Update.
    const kestrune::UpdateResult full = checker.DownloadFullDb();
    EXPECT_EQ(full.error.rfind(c.resetManifest ? "Failed to download remote manifest for full-DB verify (HTTP -1): "
                                               : "Failed to download full DB (HTTP -1): ",
                               0),
              0u)
        << full.error;
    EXPECT_EQ(Installed(), before);
    EXPECT_FALSE(SigpipeBlockedOrPending());
  }
}

// Framings that another server's stack may choose; a clean transfer in each.
TEST_F(UpdateProtocolTest, AnswerFramingsOfOtherServers) {
  const std::string manifestPath = std::string(kChannel) + "/manifest/projectors.manifest";
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::function<std::string(const std::string& body)> frame;
    std::string manifestPrefix;
  };
  const auto chunked = [](const std::string& body) {
    std::ostringstream out;
    out << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += 1000) {
      const std::string piece = body.substr(at, 1000);
      // Chunk sizes are hexadecimal: a body of 2500 bytes goes out as 3e8, 3e8 and 1f4, and the
      // chunk of size 0 ends it.
      out << std::hex << piece.size() << "\r\n" << piece << "\r\n";
    }
    out << "0\r\n\r\n";
    return out.str();
  };
  // Without a length the end of the connection is the end of the body, so the transfer alone
  // cannot show that something is missing; payload_bytes and payload_hash in the manifest can.
  const Case cases[] = {
      {"content length", [](const std::string& body) { return HttpAnswer(200, body); }, ""},
      {"chunked", chunked, ""},
      {"closed without a length",
       [](const std::string& body) { return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body; }, ""},
      {"manifest with a byte-order mark", [](const std::string& body) { return HttpAnswer(200, body); }, bom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallOld();
    // The mark stands directly before "version=", so that key is found only if the mark is
    // skipped.
    const std::string manifest = c.manifestPrefix + ManifestText({}, newPayload_);
    RawTlsServer server(Certificates::Get().good, [&](const std::string& path) {
      return RawAnswer{c.frame(path == manifestPath ? manifest : newPayload_), false};
    });
    DatabaseUpdateChecker checker = Checker(server.Origin() + kChannel);
    const kestrune::UpdateResult result = checker.Update();
    EXPECT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.version, "1.4.10");
    EXPECT_EQ(ReadFile(install_ / "projectors.db.enc"), newPayload_);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// Answers that HTTP allows but the HTTP library of the system may misread (a
// chunk trailer, an informational answer before the real one): whatever the
// library makes of them, the update either installs the right file or fails
// and leaves the installation as it was.
TEST_F(UpdateProtocolTest, AnswersTheLibraryMayMisreadNeverDamageTheInstall) {
  const std::string manifestPath = std::string(kChannel) + "/manifest/projectors.manifest";
  const auto withTrailer = [](const std::string& body) {
    std::ostringstream out;
    // The body is a single chunk. The trailer field comes between the chunk of size 0 and the
    // blank line, where a simple reader expects the blank line at once.
    out << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Checksum\r\nConnection: close\r\n\r\n"
        << std::hex << body.size() << "\r\n" << body << "\r\n0\r\nX-Checksum: 1\r\n\r\n";
    return out.str();
  };
  const auto earlyHints = [](const std::string& body) {
    // The 103 answer has no body and is followed on the same connection by the real one. A client
    // that takes it for the final answer sees neither status 200 nor the content.
    return "HTTP/1.1 103 Early Hints\r\nLink: </full/projectors.db.enc>; rel=preload\r\n\r\n" +
           HttpAnswer(200, body);
  };
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> frame;
    bool frameManifest;  // else the database answer
  };
  const Case cases[] = {
      {"manifest with a trailer", withTrailer, true},
      {"database with a trailer", withTrailer, false},
      {"early hints before the manifest", earlyHints, true},
      {"early hints before the database", earlyHints, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallOld();
    const auto before = Installed();
    const std::string manifest = ManifestText({}, newPayload_);
    RawTlsServer server(Certificates::Get().good, [&](const std::string& path) {
      const bool isManifest = path == manifestPath;
      const std::string& body = isManifest ? manifest : newPayload_;
      // One of the two answers is framed unusually and the other plainly, so a failure can be
      // traced to the manifest or to the database.
      return RawAnswer{isManifest == c.frameManifest ? c.frame(body) : HttpAnswer(200, body), false};
    });
    DatabaseUpdateChecker checker = Checker(server.Origin() + kChannel);
    const kestrune::UpdateResult result = checker.Update();
    // Both outcomes are accepted. What fails the test is a success with a wrong file, or a failure
    // that has changed the installation.
    if (result.success)
      EXPECT_EQ(ReadFile(install_ / "projectors.db.enc"), newPayload_);
    else
      EXPECT_EQ(Installed(), before) << result.error;
    EXPECT_TRUE(Leftovers().empty());
  }
}

// An installed file that no longer matches its manifest is downloaded again,
// even when the server holds the same version.
TEST_F(UpdateProtocolTest, DamagedInstallIsDownloadedAgain) {
  auto server = StartServer();
  DatabaseUpdateChecker checker = ChannelChecker(*server);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    bool downloads;
  };
  // The intact case is the control: it shows that the other three download because of the damage
  // and not because of the version.
  const Case cases[] = {
      {"intact", [](const fs::path&) {}, false},
      {"one byte flipped",
       [](const fs::path& db) {
         std::string bytes = ReadFile(db);
         // The size stays the same, so the damage is found by the content and not by the length.
         bytes[bytes.size() / 2] ^= 0x20;
         WriteFile(db, bytes);
       },
       true},
      {"truncated", [](const fs::path& db) { fs::resize_file(db, 100); }, true},
      {"missing", [](const fs::path& db) { fs::remove(db); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed: the server's own version and file.
    WriteFile(install_ / "projectors.db.enc", newPayload_);
    // Version and sha256 equal the server's, so the version rules alone would leave this
    // installation as it is.
    WriteFile(install_ / "projectors.manifest", script_.manifest);
    c.damage(install_ / "projectors.db.enc");
    // One server serves all the cases, so its request list keeps growing and the difference is
    // what counts.
    const std::size_t requestsBefore = server->Requests().size();

    const kestrune::UpdateResult result = checker.Update();
    EXPECT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.version, "1.4.10");
    EXPECT_EQ(ReadFile(install_ / "projectors.db.enc"), newPayload_);
    EXPECT_EQ(server->Requests().size() - requestsBefore, c.downloads ? 3u : 1u);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A transfer ends when the caller's threads stop or the operation's overall
// time runs out, however the server holds it: silent or trickling.
TEST_F(UpdateProtocolTest, TransfersEndOnStopAndDeadline) {
  const std::string manifestPath = std::string(kChannel) + "/manifest/projectors.manifest";
  // Written by the test thread and read by the server's threads, hence atomic.
  std::atomic<bool> release{false};
  TestServer server(&Certificates::Get().good, [&](const auto& request, auto& response) {
    if (request.path == manifestPath) return Reply(response, 200, ManifestText({}, newPayload_));
    // One byte every 20 ms, or nothing at all, until released.
    const bool silent = request.path.ends_with("/silent");
    response.set_content_provider(
        newPayload_.size(), "application/octet-stream",
        [&, silent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (silent) {
            // Ends after 500 waits of 20 ms, about 10 seconds, even if release is not set, so the
            // server's thread cannot hang for good.
            for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
          }
          if (release) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          // The offset counts the bytes already sent, so the trickle is the true file, one byte at
          // a time. At 20 ms each, 1000 bytes take 20 seconds, far beyond the limits tested here,
          // while each arriving byte keeps the read limit from firing.
          sink.write(&newPayload_[offset], 1);
          return true;
        });
  });

  struct Case {
    const char* name;
    const char* path;
    bool stop;  // else the overall time runs out
    std::string error;
  };
  const Case cases[] = {
      {"stopped while trickling", "/full/projectors.db.enc", true, "Network error: transfer cancelled"},
      {"stopped while silent", "/full/silent", true, "Network error: transfer cancelled"},
      {"overall time while trickling", "/full/projectors.db.enc", false,
       "Network error: no complete answer within the overall limit of 1 s"},
      {"overall time while silent", "/full/silent", false,
       "Network error: no complete answer within the overall limit of 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DatabaseUpdateChecker checker = Checker(server.Origin() + kChannel);
    // Longer than any case may take: only the stop or the overall time ends it.
    checker.SetReadTimeout(std::chrono::seconds(30));
    const auto started = std::chrono::steady_clock::now();
    if (c.stop) {
      // Turns true 300 ms after the start, in the middle of the transfer, so the checker has to
      // ask again while it waits and not just at the beginning.
      checker.SetStopRequested(
          [&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(300); });
    } else {
      checker.SetOverallTimeout(std::chrono::seconds(1));
    }
    std::string error;
    EXPECT_EQ(checker.FetchToFile(server.Origin() + kChannel + c.path, root_ / "out", &error), -1);
    EXPECT_EQ(error, c.error);
  }

  // A whole download under one clock, the manifest included.
  InstallOld();
  const auto before = Installed();
  DatabaseUpdateChecker checker = Checker(server.Origin() + kChannel);
  // The manifest is answered at once and the trickling database uses up the rest of the 3500 ms,
  // so the limit is met in the second request.
  checker.SetOverallTimeout(std::chrono::milliseconds(3500));
  const kestrune::UpdateResult result = checker.DownloadFullDb();
  // Handlers that are still waiting see this and finish, so the server can shut down without
  // sitting out their loops.
  release = true;
  // A limit of whole seconds is written as "1 s" above, while 3500 ms is not a whole number of
  // seconds and stays in milliseconds.
  EXPECT_EQ(result.error, "Failed to download full DB (HTTP -1): Network error: no complete answer within "
                          "the overall limit of 3500 ms");
  EXPECT_EQ(Installed(), before);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UpdateProtocolTest, NoTemporaryDirectoryIsAnError) {
  InstallOld();
  const auto before = Installed();
  auto server = StartServer();
  DatabaseUpdateChecker checker = ChannelChecker(*server);
  // Replaces the folder that SetUp provided; TearDown puts the original value back.
  setenv("TMPDIR", (root_ / "no-such-folder").c_str(), 1);
  EXPECT_EQ(checker.Update().error.rfind("Cannot find the temporary directory: ", 0), 0u);
  EXPECT_EQ(checker.DownloadFullDb().error.rfind("Cannot find the temporary directory: ", 0), 0u);
  // The temporary directory is looked up before the first request, so a machine without one does
  // not trouble the server.
  EXPECT_TRUE(server->Requests().empty());
  EXPECT_EQ(Installed(), before);
}

TEST_F(UpdateProtocolTest, WrongTokenIsRefusedByTheServer) {
  InstallOld();
  auto server = StartServer();
  DatabaseUpdateChecker checker = ChannelChecker(*server);
  checker.SetAuthorizationHeader("wrong");
  // The server did answer, so the message carries 401 and not -1. Nothing follows the colon,
  // because a fetch that gets an HTTP status leaves the error text empty.
  EXPECT_EQ(checker.Update().error, "Failed to fetch remote manifest (HTTP 401): ");
}

}  // namespace
