#include "http/proxy_env.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Env = std::map<std::string, std::string, std::less<>>;

cxa::http::EnvLookup lookup(const Env& env) {
  return [&env](std::string_view name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

struct ProxyCase {
  const char* name;
  Env env;
  const char* scheme;
  std::string proxy;
  std::string no_proxy;
};

class ChooseProxyTest : public testing::TestWithParam<ProxyCase> {};

TEST_P(ChooseProxyTest, PicksTheVariableForTheScheme) {
  const auto choice = cxa::http::choose_proxy(GetParam().scheme, lookup(GetParam().env));
  EXPECT_EQ(choice.proxy, GetParam().proxy);
  EXPECT_EQ(choice.no_proxy, GetParam().no_proxy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseProxyTest,
    testing::Values(
        ProxyCase{"none", {}, "https", "", ""},
        ProxyCase{"upper_https", {{"HTTPS_PROXY", "http://p:1"}}, "https", "http://p:1", ""},
        ProxyCase{"lower_https", {{"https_proxy", "http://p:2"}}, "https", "http://p:2", ""},
        ProxyCase{"upper_before_lower",
                  {{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:1"}},
                  "https",
                  "http://upper:1",
                  ""},
        ProxyCase{"empty_upper_falls_to_lower",
                  {{"HTTPS_PROXY", ""}, {"https_proxy", "http://lower:1"}},
                  "https",
                  "http://lower:1",
                  ""},
        ProxyCase{
            "all_proxy_fallback", {{"ALL_PROXY", "socks5://s:1"}}, "https", "socks5://s:1", ""},
        ProxyCase{"lower_all_proxy", {{"all_proxy", "http://a:1"}}, "https", "http://a:1", ""},
        ProxyCase{"scheme_variable_before_all",
                  {{"ALL_PROXY", "http://all:1"}, {"https_proxy", "http://https:1"}},
                  "https",
                  "http://https:1",
                  ""},
        ProxyCase{"http_proxy_not_for_https", {{"HTTP_PROXY", "http://h:1"}}, "https", "", ""},
        ProxyCase{"http_proxy_for_http", {{"HTTP_PROXY", "http://h:1"}}, "http", "http://h:1", ""},
        ProxyCase{"no_proxy_upper",
                  {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "127.0.0.1,.corp"}},
                  "https",
                  "http://p:1",
                  "127.0.0.1,.corp"},
        ProxyCase{"no_proxy_lower",
                  {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", "localhost"}},
                  "https",
                  "http://p:1",
                  "localhost"},
        ProxyCase{"no_proxy_without_proxy_is_moot", {{"NO_PROXY", "*"}}, "https", "", ""}),
    [](const testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

}  // namespace
