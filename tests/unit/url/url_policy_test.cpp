// The outbound URL rule: https, and a host byte-equal to an allowed host after
// WHATWG normalisation; nothing else about the URL matters.

#include "url/url_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/settings.hpp"

namespace {

struct PolicyCase {
  std::string url;
  std::optional<cxa::UiError> refusal;  // nullopt: allowed
};

PolicyCase Allowed(std::string url) { return {std::move(url), std::nullopt}; }

PolicyCase NotAllowed(std::string url, std::string host) {
  return {std::move(url), cxa::UiError{"host_not_allowed", "服务地址不在允许列表中。", host}};
}

PolicyCase HttpsRequired(std::string url) {
  return {std::move(url), cxa::UiError{"https_required", "服务地址必须使用 HTTPS。", std::nullopt}};
}

PolicyCase InvalidUrl(std::string url, std::string description) {
  return {std::move(url), cxa::UiError{"invalid_url", "服务地址格式不正确。", description}};
}

cxa::Settings settings_with_allowed_hosts() {
  cxa::Settings settings;
  settings.allowed_hosts = {"api.deepseek.com", "xn--bcher-kva.example", "relay.example.net"};
  return settings;
}

class EnsureAllowedUrlTest : public testing::TestWithParam<PolicyCase> {};

TEST_P(EnsureAllowedUrlTest, AppliesTheRule) {
  const PolicyCase& c = GetParam();
  SCOPED_TRACE("url: " + c.url);
  const auto result = cxa::ensure_allowed_url(settings_with_allowed_hosts(), c.url);
  if (!c.refusal) {
    EXPECT_TRUE(result.has_value()) << result.error().to_ui().code;
    return;
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is_user());
  EXPECT_EQ(result.error().to_ui(), *c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, EnsureAllowedUrlTest,
    testing::Values(
        // The parser lower-cases the host, so capitals pass; a trailing dot is kept.
        Allowed("https://API.DeepSeek.COM/v1"), Allowed("HTTPS://api.deepseek.com"),
        NotAllowed("https://api.deepseek.com./", "api.deepseek.com."),
        // Port, user information, path, query and fragment play no part.
        Allowed("https://api.deepseek.com:8443/"), Allowed("https://user:pass@api.deepseek.com/"),
        Allowed("https://api.deepseek.com/any/path?q=1&r=2#frag"),
        // No subdomain or parent matching.
        NotAllowed("https://sub.api.deepseek.com/", "sub.api.deepseek.com"),
        NotAllowed("https://deepseek.com/", "deepseek.com"),
        // The scheme is judged before the host.
        HttpsRequired("http://api.deepseek.com/"), HttpsRequired("HTTP://evil.example/"),
        HttpsRequired("wss://api.deepseek.com/"), HttpsRequired("javascript:alert(1)"),
        // Not an absolute URL, or not a valid one: the parser's description is the detail.
        InvalidUrl("not a url", "the text is not an absolute URL: it has no scheme"),
        InvalidUrl("", "the text is not an absolute URL: it has no scheme"),
        InvalidUrl("/relative/path", "the text is not an absolute URL: it has no scheme"),
        InvalidUrl("https://api.deepseek.com:99999/", "the port is greater than 65535"),
        InvalidUrl("https://api deepseek.com/",
                   "the host contains a character that is not allowed in a domain"),
        // IP addresses are never allowed hosts, in whatever form they are written.
        NotAllowed("https://127.0.0.1/", "127.0.0.1"), NotAllowed("https://0x7f.1/", "127.0.0.1"),
        NotAllowed("https://[0:0::1]:8443/", "[::1]"),
        // The host is what follows the last "@" and precedes a backslash.
        NotAllowed("https://api.deepseek.com@evil.example/", "evil.example"),
        NotAllowed("https://evil.example\\@api.deepseek.com/", "evil.example"),
        Allowed("https://evil.example@api.deepseek.com/"),
        // Normalised forms of an allowed host pass.
        Allowed("https://api%2Edeepseek%2ecom/"), Allowed("https://ａｐｉ.deepseek.com/"),
        Allowed("https://Bücher.example/"), Allowed(" \thttps://api.deep\nseek.com/ "),
        NotAllowed("https://bucher.example/", "bucher.example")));

// The rule compares with the list as given: an empty list allows nothing.
TEST(EnsureAllowedUrl, EmptyListAllowsNothing) {
  const auto result = cxa::ensure_allowed_url(cxa::Settings{}, "https://api.deepseek.com/");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_ui().code, "host_not_allowed");
}

}  // namespace
