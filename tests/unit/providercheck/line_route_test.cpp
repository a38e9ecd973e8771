// The route of a request to a line (codexconfig/line_route.hpp; the live
// test, the balance and the relay's requests take it): the .env text read as
// Codex reads it at start, and the words the answers carry.
#include "codexconfig/line_route.hpp"

#include <gtest/gtest.h>

#include "codexconfig/config_facts.hpp"

namespace cxa::test {
namespace {

using codexconfig::env_file_assignments;
using codexconfig::line_route_from;

http::EnvLookup no_environment() {
  return [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
}

TEST(EnvFileAssignments, ReadAsCodexSetsThemAtStart) {
  const std::string text =
      "# Codex network proxy\n"
      "HTTPS_PROXY=http://127.0.0.1:7890\r\n"
      "export ALL_PROXY=\"http://127.0.0.1:1080\"\n"
      "NO_PROXY='localhost'\n"
      "HTTPS_PROXY=http://127.0.0.1:7891\n"
      "CODEX_HOME=/elsewhere\n"
      "codex_token=x\n"
      "EMPTY=\n"
      "not an assignment\n";
  const auto values = env_file_assignments(text);
  const std::map<std::string, std::string, std::less<>> expected{
      {"ALL_PROXY", "http://127.0.0.1:1080"},
      {"EMPTY", ""},
      {"HTTPS_PROXY", "http://127.0.0.1:7891"},
      {"NO_PROXY", "localhost"}};
  EXPECT_EQ(values, expected);
}

TEST(LineRoute, SaysWhichPathAndWhereItsProxyWasNamed) {
  const std::string url = "https://line.example/v1/responses";
  EXPECT_EQ(line_route_from(url, "", "~/.codex/.env", no_environment()).text, "直连");

  const auto from_file = line_route_from(url, "HTTPS_PROXY=http://127.0.0.1:7890\n",
                                         "~/.codex/.env", no_environment());
  EXPECT_EQ(from_file.text, "经由代理 127.0.0.1:7890（来自 ~/.codex/.env）");
  EXPECT_EQ(from_file.proxy.choice().proxy, "http://127.0.0.1:7890");

  const http::EnvLookup environment = [](std::string_view name) -> std::optional<std::string> {
    if (name == "https_proxy") return "http://u:secret@127.0.0.1:3128";
    return std::nullopt;
  };
  const auto from_environment = line_route_from(url, "", "~/.codex/.env", environment);
  EXPECT_EQ(from_environment.text, "经由代理 127.0.0.1:3128（来自环境变量）");

  const auto exempt =
      line_route_from(url, "HTTPS_PROXY=http://127.0.0.1:7890\nNO_PROXY=line.example\n",
                      "~/.codex/.env", no_environment());
  EXPECT_EQ(exempt.text, "直连");
  EXPECT_TRUE(exempt.proxy.choice().proxy.empty());
}

}  // namespace
}  // namespace cxa::test
