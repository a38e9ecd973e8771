// The proxy Codex takes to a line, from the environment and the Codex home's
// .env. The precedence rows were measured with Codex 0.177.3 and a recording
// CONNECT proxy: a name the .env assigns replaces that name in the
// environment; upper case before lower case; an empty value set first hides
// the other spelling; the scheme's variable before ALL_PROXY; NO_PROXY from
// either place.
#include "http/line_proxy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace cxa::test {
namespace {

using http::LineProxy;
using http::ProxySource;
using Vars = std::map<std::string, std::string, std::less<>>;

http::EnvLookup lookup_in(const Vars& vars) {
  return [&vars](std::string_view name) -> std::optional<std::string> {
    const auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

constexpr const char* kA = "http://127.0.0.1:7001";
constexpr const char* kB = "http://127.0.0.1:7002";
constexpr const char* kLine = "https://line.example/v1/responses";

struct Case {
  const char* name;
  Vars environment;
  Vars env_file;
  const char* url;
  LineProxy expected;
};

const LineProxy kDirect{};
LineProxy from_env(const char* proxy) { return {proxy, ProxySource::environment}; }
LineProxy from_file(const char* proxy) { return {proxy, ProxySource::codex_env_file}; }

TEST(LineProxy, CodexsPrecedenceBetweenTheEnvironmentAndTheCodexHomesEnvFile) {
  const Case cases[] = {
      {"nothing set", {}, {}, kLine, kDirect},
      {"environment only", {{"HTTPS_PROXY", kA}}, {}, kLine, from_env(kA)},
      {"lower case in the environment", {{"https_proxy", kA}}, {}, kLine, from_env(kA)},
      {".env only", {}, {{"HTTPS_PROXY", kB}}, kLine, from_file(kB)},
      {".env replaces the same name",
       {{"HTTPS_PROXY", kA}},
       {{"HTTPS_PROXY", kB}},
       kLine,
       from_file(kB)},
      {"upper case of the environment before lower case of .env",
       {{"HTTPS_PROXY", kA}},
       {{"https_proxy", kB}},
       kLine,
       from_env(kA)},
      {"upper case of .env before lower case of the environment",
       {{"https_proxy", kA}},
       {{"HTTPS_PROXY", kB}},
       kLine,
       from_file(kB)},
      {"the scheme's variable before ALL_PROXY",
       {{"ALL_PROXY", kA}},
       {{"HTTPS_PROXY", kB}},
       kLine,
       from_file(kB)},
      {"the scheme's variable of the environment before ALL_PROXY of .env",
       {{"HTTPS_PROXY", kA}},
       {{"ALL_PROXY", kB}},
       kLine,
       from_env(kA)},
      {"ALL_PROXY alone", {}, {{"all_proxy", kB}}, kLine, from_file(kB)},
      {"an empty HTTPS_PROXY hides https_proxy",
       {{"HTTPS_PROXY", ""}},
       {{"https_proxy", kB}},
       kLine,
       kDirect},
      {"an empty HTTPS_PROXY leaves ALL_PROXY",
       {{"HTTPS_PROXY", ""}, {"ALL_PROXY", kA}},
       {},
       kLine,
       from_env(kA)},
      {"HTTP_PROXY is not for https", {{"HTTP_PROXY", kA}}, {{"http_proxy", kB}}, kLine, kDirect},
      {"NO_PROXY of the environment exempts the line from .env's proxy",
       {{"NO_PROXY", "line.example"}},
       {{"HTTPS_PROXY", kB}},
       kLine,
       kDirect},
      {"NO_PROXY of .env, a suffix with a dot",
       {},
       {{"HTTPS_PROXY", kB}, {"NO_PROXY", ".example"}},
       kLine,
       kDirect},
      {"NO_PROXY naming another host",
       {{"HTTPS_PROXY", kA}, {"no_proxy", "other.example"}},
       {},
       kLine,
       from_env(kA)},
      {"NO_PROXY with an IP address",
       {{"HTTPS_PROXY", kA}, {"NO_PROXY", "localhost,127.0.0.1"}},
       {},
       "https://127.0.0.1:8443/v1",
       kDirect},
      {"a loopback line is proxied without NO_PROXY",
       {},
       {{"HTTPS_PROXY", kB}},
       "https://127.0.0.1:8443/v1",
       from_file(kB)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http::proxy_for_line(c.url, lookup_in(c.environment), lookup_in(c.env_file)),
              c.expected)
        << c.name;
  }
}

TEST(LineProxy, NoProxyEntries) {
  struct Entry {
    const char* no_proxy;
    const char* host;
    bool exempt;
  };
  const Entry entries[] = {
      {"example.com", "example.com", true},
      {"example.com", "api.example.com", true},
      {"example.com", "notexample.com", false},
      {".example.com", "example.com", true},
      {" other.org , Example.COM ", "api.example.com", true},
      {"example.com", "example.com.", true},
      {"*", "anything.example", true},
      {"*", "10.1.2.3", true},
      {"127.0.0.0/8", "127.1.2.3", true},
      {"10.0.0.0/8", "127.0.0.1", false},
      {"::1", "[::1]", true},
      {"127.0.0.1", "localhost", false},
      {"", "example.com", false},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(http::no_proxy_exempts(e.no_proxy, e.host), e.exempt)
        << e.no_proxy << " / " << e.host;
  }
}

TEST(LineProxy, ProxyAddressLeavesOutSchemeAndCredentials) {
  EXPECT_EQ(http::proxy_address("http://127.0.0.1:7890"), "127.0.0.1:7890");
  EXPECT_EQ(http::proxy_address("http://user:secret@proxy.lan:3128/"), "proxy.lan:3128");
  EXPECT_EQ(http::proxy_address("127.0.0.1:7890"), "127.0.0.1:7890");
}

TEST(LineProxy, ProxyFaultsHaveTheirOwnWordsAndOneNextStep) {
  const AppError dead = http::proxy_fault_error(http::ProxyFault::unreachable, "127.0.0.1:7890", 0,
                                                "GET https://line.example/: Failed to connect");
  EXPECT_EQ(dead.to_ui().code, "proxy_unreachable");
  EXPECT_EQ(dead.to_ui().message, "代理 127.0.0.1:7890 没有响应：请打开代理软件，或移除环境代理。");
  EXPECT_EQ(dead.to_ui().detail, "GET https://line.example/: Failed to connect");
  const AppError refused =
      http::proxy_fault_error(http::ProxyFault::refused, "127.0.0.1:7890", 502, "");
  EXPECT_EQ(refused.to_ui().code, "proxy_refused");
  EXPECT_NE(refused.to_ui().message.find("HTTP 502"), std::string::npos);
  const AppError auth = http::proxy_fault_error(http::ProxyFault::auth, "127.0.0.1:7890", 407, "");
  EXPECT_EQ(auth.to_ui().code, "proxy_auth_required");
  for (const AppError* error : {&dead, &refused, &auth}) EXPECT_TRUE(http::is_proxy_fault(*error));
  EXPECT_FALSE(http::is_proxy_fault(AppError::network("x", NetworkFault::unreachable)));
  EXPECT_FALSE(http::is_proxy_fault(AppError::user("host_not_allowed", "x")));
}

}  // namespace
}  // namespace cxa::test
