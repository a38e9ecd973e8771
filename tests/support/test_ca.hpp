#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cxa::test {

// A certificate authority made for this test run, with one server
// certificate for 127.0.0.1 and localhost (EC P-256, valid for a day).
// Files are PEM; the folder is removed when the process exits.
//
//   const TestCa& ca = test_ca();
//   settings.extra_ca_file = ca.ca_pem;       // trust it
//   HttpsServer server;                       // serves ca.server_cert
// A host name no resolver knows: the server certificate names it too, so a
// line at https://line.proxy-only.test:<port> works exactly when a proxy
// (ConnectProxy with this alias) carries the connection to 127.0.0.1.
inline constexpr std::string_view kProxyOnlyHost = "line.proxy-only.test";

struct TestCa {
  std::filesystem::path dir;
  std::filesystem::path ca_pem;       // the CA certificate (what a client trusts)
  std::filesystem::path server_cert;  // leaf for 127.0.0.1 / localhost, signed by the CA
  std::filesystem::path server_key;   // its private key
};

// The shared CA of this process, made on first use (thread-safe).
const TestCa& test_ca();

// A second, unrelated CA with its own server certificate, for tests where a
// client trusting test_ca() must refuse the server.
const TestCa& untrusted_ca();

// Makes a fresh CA and server certificate in `dir` (created if missing).
TestCa make_test_ca(const std::filesystem::path& dir, const std::string& common_name);

}  // namespace cxa::test
