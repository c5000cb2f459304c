/*
 * Builds throwaway keys and certificates in memory and runs an HTTP or HTTPS server that records
 * requests before passing them to a test's handler. Certificates are made on first use,
 * authorities before the leaves they sign, and an Identity from there is handed to TestServer. The
 * server runs one thread that listens and one that stops it when its lifetime ends. A single mutex
 * guards the request log and the stop flag, which test, server and watchdog threads share.
 */
#pragma once

// A loopback HTTPS server for the update client's tests, with certificates
// made on the spot: a test CA, a good server certificate, an expired one, one
// for another host name and one from a CA the client does not trust.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bwtest {

// Stateless deleters let unique_ptr release OpenSSL objects through their own free functions.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// Owns both halves, so it can be moved but not copied; functions that take raw pointers from it
// only borrow them.
struct Identity {
  KeyPtr key;
  CertPtr cert;
};

inline KeyPtr MakeKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("cannot make a test key");
  return key;
}

// The value uses OpenSSL's configuration syntax. The context carries issuer and subject because
// values such as "hash" and "keyid:always" are computed from those certificates.
inline void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  // Clears the configuration pointer, since the context starts uninitialised and no configuration
  // database is used.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("cannot make a certificate extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one must still be freed.
  X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by `issuer` (or by itself when null), valid
// from `notBefore` to `notAfter` seconds relative to now.
inline CertPtr MakeCert(EVP_PKEY* key, const std::string& commonName, const Identity* issuer,
                        bool isCa, const std::string& subjectAltName, long notBefore,
                        long notAfter) {
  // Counts up across calls so that certificates from one issuer never share a serial number.
  static long serial = 1;
  CertPtr cert(X509_new());
  // The field is zero-based: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
  // Must come before the subject key identifier below, which is a hash of this key.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // A self-signed certificate is its own signer, so its subject name has to be filled in before it
  // is copied as the issuer name.
  X509* signer = issuer ? issuer->cert.get() : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  AddExtension(cert.get(), signer, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "CA:FALSE");
  AddExtension(cert.get(), signer, NID_key_usage,
               isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Copies the issuer's subject key identifier, which is there because every certificate made here
  // gets one.
  if (issuer) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (!subjectAltName.empty())
    AddExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName);
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (!X509_sign(cert.get(), issuer ? issuer->key.get() : key, EVP_sha256()))
    throw std::runtime_error("cannot sign a test certificate");
  return cert;
}

inline Identity MakeCa(const std::string& name) {
  // The certificate needs the key, so its slot stays null until the next statement.
  Identity ca{MakeKey(), nullptr};
  ca.cert = MakeCert(ca.key.get(), name, nullptr, true, "", -3600, 86400);
  return ca;
}

inline Identity MakeLeaf(const Identity& ca, const std::string& subjectAltName, long notBefore,
                         long notAfter) {
  Identity leaf{MakeKey(), nullptr};
  leaf.cert = MakeCert(leaf.key.get(), "update server", &ca, false, subjectAltName, notBefore,
                       notAfter);
  return leaf;
}

inline void WritePem(X509* cert, const std::filesystem::path& file) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out || !PEM_write_X509(out, cert)) throw std::runtime_error("cannot write a PEM file");
  std::fclose(out);
}

// Every certificate the tests need, made once per test program.
struct Certificates {
  // Members are initialised in declaration order, so both authorities must stay above the leaves
  // they sign.
  Identity ca = MakeCa("Beamwright test CA");
  Identity otherCa = MakeCa("Untrusted test CA");
  Identity good = MakeLeaf(ca, "DNS:localhost,IP:127.0.0.1", -3600, 86400);
  // Valid from 48 to 24 hours ago; names and issuer match the good one, leaving the dates as the
  // sole reason to refuse it.
  Identity expired = MakeLeaf(ca, "DNS:localhost,IP:127.0.0.1", -172800, -86400);
  Identity otherHost = MakeLeaf(ca, "DNS:other.invalid,IP:127.0.0.2", -3600, 86400);
  Identity untrusted = MakeLeaf(otherCa, "DNS:localhost,IP:127.0.0.1", -3600, 86400);

  // The local static is built on the first call, and C++ makes that initialisation thread-safe.
  static const Certificates& Get() {
    static const Certificates certificates;
    return certificates;
  }
};

struct SeenRequest {
  std::string path;
  std::string authorization;
  // Tells a missing header from an empty one, since the stored value is an empty string in both
  // cases.
  bool hasAuthorization = false;
  std::string payloadEncoding;
  std::string connection;
};

// Serves GET on 127.0.0.1 (an ephemeral port) until destroyed, or at the
// latest after kLifetime or kMaxRequests, whichever comes first.
class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  static constexpr auto kLifetime = std::chrono::seconds(120);
  static constexpr int kMaxRequests = 200;

  // A TLS server presenting `identity`; plain HTTP when it is null.
  TestServer(const Identity* identity, Handler handler) : handler_(std::move(handler)) {
    if (identity)
      server_ = std::make_unique<httplib::SSLServer>(identity->cert.get(), identity->key.get());
    else
      server_ = std::make_unique<httplib::Server>();
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response);
    });
    // Binding before the thread starts makes the port known to the constructor; the thread then
    // listens on that bound socket.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // The wait returns false only when the lifetime runs out with stopped_ still unset. A
      // destructor that gets there first ends the wait without a stop from this thread.
      if (!stopping_.wait_for(lock, kLifetime, [this] { return stopped_; })) server_->stop();
    });
    // Waits up to 500 times 10 ms, or 5 seconds, for the listening loop to report that it is
    // running.
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  ~TestServer() {
    {
      // The lock must be released before the join below, because the watchdog needs the mutex to
      // see the flag and leave its wait.
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    stopping_.notify_all();
    watchdog_.join();
    // Makes the listening call return, without which the join that follows would not finish.
    server_->stop();
    listener_.join();
  }

  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return port_; }
  std::string Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // Returns a copy taken under the lock, so a test can read it while requests still arrive.
  std::vector<SeenRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    // Locking happens inside Requests(); taking the mutex here as well would deadlock, as it is
    // not recursive.
    for (const SeenRequest& seen : Requests()) paths.push_back(seen.path);
    return paths;
  }

 private:
  void Serve(const httplib::Request& request, httplib::Response& response) {
    {
      // The scope ends before the handler runs, so a handler may itself call Requests() or
      // Paths().
      std::lock_guard lock(mutex_);
      SeenRequest seen;
      seen.path = request.path;
      seen.hasAuthorization = request.has_header("Authorization");
      seen.authorization = request.get_header_value("Authorization");
      seen.payloadEncoding = request.get_header_value("X-Tarsel-Accept-Payload-Encoding");
      seen.connection = request.get_header_value("Connection");
      seen_.push_back(std::move(seen));
      // The request is logged before the count is checked: number 200 reaches the handler, while
      // number 201 is recorded but answered with 503.
      if (seen_.size() > kMaxRequests) {
        response.status = 503;
        return;
      }
    }
    handler_(request, response);
  }

  Handler handler_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::vector<SeenRequest> seen_;
  std::thread listener_;
  std::thread watchdog_;
};

}  // namespace bwtest
