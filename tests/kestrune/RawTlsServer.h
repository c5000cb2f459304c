#pragma once

// A loopback TLS server that answers with raw bytes, written with OpenSSL
// alone rather than the HTTP library the client uses: it can frame answers the
// library's own server never sends (informational answers, chunk trailers) and
// end a connection with a reset (a close with a zero linger) at any point.

#include "TlsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bwtest {

struct RawAnswer {
  std::string bytes;   // sent as they stand
  bool reset = false;  // then the connection is reset instead of closed
};

// Plain HTTP/1.1 framing for the common answers.
inline std::string HttpAnswer(int status, const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.1 " + std::to_string(status) + " Answer\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

// Serves one connection at a time on 127.0.0.1 until destroyed, at most
// kMaxConnections connections and kLifetime long.
class RawTlsServer {
 public:
  using Script = std::function<RawAnswer(const std::string& path)>;
  static constexpr auto kLifetime = std::chrono::seconds(120);
  static constexpr int kMaxConnections = 100;

  RawTlsServer(const Identity& identity, Script script) : script_(std::move(script)) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_ || SSL_CTX_use_certificate(context_, identity.cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context_, identity.key.get()) != 1)
      throw std::runtime_error("cannot set up the raw TLS server");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot bind the raw TLS server");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }

  ~RawTlsServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(context_);
  }

  RawTlsServer(const RawTlsServer&) = delete;
  RawTlsServer& operator=(const RawTlsServer&) = delete;

  int Port() const { return port_; }
  std::string Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

  std::vector<std::string> Paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  void Run() {
    // A client that goes away mid-answer must not end the test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const auto end = std::chrono::steady_clock::now() + kLifetime;
    for (int served = 0; !stopping_ && served < kMaxConnections && std::chrono::steady_clock::now() < end;) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ++served;
      Serve(connection);
    }
  }

  void Serve(int connection) {
    const timeval timeout{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    SSL* tls = SSL_new(context_);
    SSL_set_fd(tls, connection);
    RawAnswer answer;
    bool answered = false;
    if (SSL_accept(tls) == 1) {
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int got = SSL_read(tls, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      const std::size_t pathStart = head.find(' ');
      const std::size_t pathEnd = head.find(' ', pathStart + 1);
      if (pathStart != std::string::npos && pathEnd != std::string::npos) {
        const std::string path = head.substr(pathStart + 1, pathEnd - pathStart - 1);
        {
          std::lock_guard lock(mutex_);
          paths_.push_back(path);
        }
        answer = script_(path);
        answered = true;
        std::size_t sent = 0;
        while (sent < answer.bytes.size()) {
          const int put = SSL_write(tls, answer.bytes.data() + sent, static_cast<int>(answer.bytes.size() - sent));
          if (put <= 0) break;
          sent += static_cast<std::size_t>(put);
        }
      }
    }
    if (answered && answer.reset) {
      // Give the bytes a moment to leave, then drop the connection with a reset.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const linger abort{1, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
      SSL_shutdown(tls);
    }
    SSL_free(tls);
    ::close(connection);
  }

  Script script_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  std::thread thread_;
};

}  // namespace bwtest
