#include "proxy/env_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cxa::proxy {
namespace {

constexpr std::string_view kBlock7890 =
    "# Codex network proxy\n"
    "HTTP_PROXY=http://127.0.0.1:7890\n"
    "HTTPS_PROXY=http://127.0.0.1:7890\n"
    "ALL_PROXY=http://127.0.0.1:7890\n"
    "http_proxy=http://127.0.0.1:7890\n"
    "https_proxy=http://127.0.0.1:7890\n"
    "all_proxy=http://127.0.0.1:7890\n";

struct FindCase {
  std::string label;
  std::string text;
  std::string name;
  std::optional<std::string> expected;
};

TEST(FindAssignment, ReadsTheFirstMatchingLineAsSpecifiedByItsStrippingOrder) {
  const FindCase cases[] = {
      {"plain", "HTTP_PROXY=http://a:1\n", "HTTP_PROXY", "http://a:1"},
      {"spaces around equals and apostrophes", "HTTP_PROXY = 'http://127.0.0.1:8080'\n",
       "HTTP_PROXY", "http://127.0.0.1:8080"},
      {"double quotes", "HTTP_PROXY=\"http://a:1\"", "HTTP_PROXY", "http://a:1"},
      // Quotes are stripped before apostrophes: the outer apostrophes protect
      // the inner quotes, which therefore stay.
      {"apostrophes around quotes", "HTTP_PROXY='\"v\"'", "HTTP_PROXY", "\"v\""},
      {"quotes around apostrophes", "HTTP_PROXY=\"'v'\"", "HTTP_PROXY", "v"},
      {"several quotes on each side", "HTTP_PROXY=\"\"v\"", "HTTP_PROXY", "v"},
      {"space inside quotes is kept", "HTTP_PROXY=\" v \"", "HTTP_PROXY", " v "},
      {"only the first equals splits", "HTTP_PROXY=a=b", "HTTP_PROXY", "a=b"},
      {"empty value is a value", "HTTP_PROXY=\n", "HTTP_PROXY", ""},
      {"first line wins", "HTTP_PROXY=one\nHTTP_PROXY=two\n", "HTTP_PROXY", "one"},
      {"CRLF line ends", "A=1\r\nHTTP_PROXY=v\r\n", "HTTP_PROXY", "v"},
      {"indented line", "   HTTP_PROXY=v", "HTTP_PROXY", "v"},
      {"ideographic spaces trimmed", "\u3000HTTP_PROXY\u3000=\u3000v\u3000", "HTTP_PROXY", "v"},
      {"comment skipped", "# HTTP_PROXY=c\nHTTP_PROXY=v", "HTTP_PROXY", "v"},
      {"indented comment skipped", "  #HTTP_PROXY=c", "HTTP_PROXY", std::nullopt},
      {"export prefix is another name", "export HTTPS_PROXY=v", "HTTPS_PROXY", std::nullopt},
      {"case-sensitive", "http_proxy=v", "HTTP_PROXY", std::nullopt},
      {"line without equals", "HTTP_PROXY\n", "HTTP_PROXY", std::nullopt},
      {"prefix of another name", "HTTP_PROXY_X=v", "HTTP_PROXY", std::nullopt},
      {"empty text", "", "HTTP_PROXY", std::nullopt},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(find_assignment(c.text, c.name), c.expected) << c.label;
  }
}

TEST(SplitLines, TreatsCarriageReturnOnlyBeforeLineFeedAsLineEnd) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("\n"), Lines{""});
  EXPECT_EQ(split_lines("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(split_lines("a\rb\r"), Lines{"a\rb\r"});
}

TEST(PortOfValue, TakesLeadingDigitsAfterTheLastColon) {
  const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
      {"http://127.0.0.1:7890", 7890},
      {"socks5://127.0.0.1:7897", 7897},
      {"http://127.0.0.1:7891/", 7891},
      {"http://user:pw@host:8080/path", 8080},
      {"7890", 7890},
      {"00007890", 7890},
      {"http://127.0.0.1:65535", 65535},
      {"http://127.0.0.1:0", std::nullopt},
      {"http://127.0.0.1:70000", std::nullopt},
      {"http://127.0.0.1:65536", std::nullopt},
      {"http://127.0.0.1:99999999999999999999", std::nullopt},
      {"http://127.0.0.1:", std::nullopt},
      {"http://127.0.0.1", std::nullopt},
      {"http://[::1]:", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, port] : cases) EXPECT_EQ(port_of_value(value), port) << value;
}

struct RewriteCase {
  std::string label;
  std::string before;
  bool enabled;
  std::uint16_t port;
  std::string after;
};

TEST(RewriteEnvFile, KeepsForeignLinesAndWritesTheBlockByteExactly) {
  const std::string block(kBlock7890);
  const RewriteCase cases[] = {
      {"enable on nothing", "", true, 7890, block},
      {"remove on nothing", "", false, 0, ""},
      {"enable after an assignment adds a blank line", "FOO=1\n", true, 7890, "FOO=1\n\n" + block},
      {"enable after an unterminated line", "FOO=1", true, 7890, "FOO=1\n\n" + block},
      {"enable after a blank line adds none", "FOO=1\n\n", true, 7890, "FOO=1\n\n" + block},
      {"white-space-only last line counts as blank", "FOO=1\n  \t", true, 7890,
       "FOO=1\n  \t\n" + block},
      {"enable twice leaves two headers", block, true, 7891,
       "# Codex network proxy\n\n# Codex network proxy\n"
       "HTTP_PROXY=http://127.0.0.1:7891\nHTTPS_PROXY=http://127.0.0.1:7891\n"
       "ALL_PROXY=http://127.0.0.1:7891\nhttp_proxy=http://127.0.0.1:7891\n"
       "https_proxy=http://127.0.0.1:7891\nall_proxy=http://127.0.0.1:7891\n"},
      {"remove leaves the header alone", block, false, 7890, "# Codex network proxy\n"},
      {"remove ignores the port", block, false, 0, "# Codex network proxy\n"},
      {"lines not starting with NAME= stay",
       "HTTP_PROXY = 'http://127.0.0.1:8080'\nexport HTTPS_PROXY=x\n  ALL_PROXY=y\n"
       "# HTTP_PROXY=c\nHTTP_PROXY_EXTRA=z\n",
       false, 0,
       "HTTP_PROXY = 'http://127.0.0.1:8080'\nexport HTTPS_PROXY=x\n# HTTP_PROXY=c\n"
       "HTTP_PROXY_EXTRA=z\n"},
      {"CRLF becomes LF, foreign order kept", "B=2\r\nhttps_proxy=old\r\nA=1\r\n", false, 0,
       "B=2\nA=1\n"},
      {"only proxy lines: file becomes empty", "all_proxy=x\n", false, 0, ""},
      {"a lone blank line collapses to an empty file", "\n", false, 0, ""},
      {"blank lines in the middle stay", "A=1\n\n\nB=2\n", false, 0, "A=1\n\n\nB=2\n"},
  };
  for (const RewriteCase& c : cases) {
    EXPECT_EQ(rewrite_env_file(c.before, c.enabled, c.port), c.after) << c.label;
  }
}

}  // namespace
}  // namespace cxa::proxy
