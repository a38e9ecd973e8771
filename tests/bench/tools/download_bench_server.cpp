// The loopback HTTPS server of scripts/bench-download: serves one file, held
// in memory, to every GET with a Content-Length, one connection at a time,
// with a certificate from the tests' throw-away CA. The shared test server
// copies each reply's body per request, which would add the same large
// constant to every figure; this one sends straight from the loaded file.
//
//   download_bench_server PAYLOAD READY_FILE
//
// Writes {"port": N, "caFile": PATH} to READY_FILE once it listens, then
// serves until its standard input closes.
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "support/socket_util.hpp"
#include "support/test_ca.hpp"

namespace {

// Reads one request head; false when the peer is gone.
bool read_request(SSL* ssl) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const int got = SSL_read(ssl, buffer, sizeof buffer);
    if (got <= 0) return false;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

void serve_connection(SSL_CTX* ctx, int fd, std::string_view payload) {
  SSL* ssl = SSL_new(ctx);
  if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
    while (read_request(ssl)) {
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
          "Content-Length: " +
          std::to_string(payload.size()) + "\r\n\r\n";
      if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) <= 0) break;
      std::string_view rest = payload;
      bool sent = true;
      while (sent && !rest.empty()) {
        const std::string_view piece = rest.substr(0, std::size_t{1} << 20);
        sent = SSL_write(ssl, piece.data(), static_cast<int>(piece.size())) > 0;
        rest.remove_prefix(piece.size());
      }
      if (!sent) break;
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: download_bench_server PAYLOAD READY_FILE\n";
    return 2;
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(argv[1], error);
  std::ifstream in(argv[1], std::ios::binary);
  std::string payload(error ? 0 : size, '\0');
  if (error || payload.empty() || !in.read(payload.data(), static_cast<std::streamsize>(size))) {
    std::cerr << "download_bench_server: cannot read " << argv[1] << "\n";
    return 1;
  }
  cxa::test::ignore_sigpipe();
  const cxa::test::TestCa& ca = cxa::test::test_ca();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, ca.server_cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, ca.server_key.c_str(), SSL_FILETYPE_PEM) != 1) {
    std::cerr << "download_bench_server: TLS set-up failed\n";
    return 1;
  }
  SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY);
  int port = 0;
  const int listener = cxa::test::listen_on_loopback(port);

  const cxa::Json ready = {{"port", port}, {"caFile", ca.ca_pem.string()}};
  const std::string ready_file = argv[2];
  {
    std::ofstream out(ready_file + ".tmp");
    out << ready.dump() << "\n";
  }
  std::rename((ready_file + ".tmp").c_str(), ready_file.c_str());

  // Serve until the script closes our standard input.
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) {
      char byte;
      if (::read(STDIN_FILENO, &byte, 1) <= 0) break;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd >= 0) serve_connection(ctx, fd, payload);
    }
  }
  ::close(listener);
  SSL_CTX_free(ctx);
  return 0;
}
