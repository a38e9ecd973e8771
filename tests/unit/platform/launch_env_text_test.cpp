/*
 * Pins the exact text the launch environment code produces: XML-escaped strings, the shell command
 * run at login, the LaunchAgent plist and the environment.d file. The login command is embedded in
 * the plist, so a change to it alters both expected strings. Whole strings are compared, so order,
 * separators and line ends count as much as the addresses.
 */
#include "platform/launch_env_text.hpp"

#include <gtest/gtest.h>

namespace cxa::platform {
namespace {

// If replacements run one after another, the ampersand has to go first, because the others
// introduce new ones: handled last, it would turn "<" into "&lt;" and then into "&amp;lt;".
TEST(XmlEscape, EscapesAmpersandFirstSoEntitiesAreNotDoubled) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain text", "plain text"},
      {"a&b", "a&amp;b"},
      {"&lt;", "&amp;lt;"},
      {"<x>", "&lt;x&gt;"},
      {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
      {"</string><true/>", "&lt;/string&gt;&lt;true/&gt;"},
      {"中文&", "中文&amp;"},
      {"", ""},
  };
  for (const auto& [raw, escaped] : cases) EXPECT_EQ(xml_escape(raw), escaped) << raw;
}

TEST(LaunchAgentLoginCommand, SetsTheSixVariablesInOrderWithoutTrailingSeparator) {
  EXPECT_EQ(launch_agent_login_command(7890),
            "/bin/launchctl setenv HTTP_PROXY http://127.0.0.1:7890; "
            "/bin/launchctl setenv HTTPS_PROXY http://127.0.0.1:7890; "
            "/bin/launchctl setenv ALL_PROXY http://127.0.0.1:7890; "
            "/bin/launchctl setenv http_proxy http://127.0.0.1:7890; "
            "/bin/launchctl setenv https_proxy http://127.0.0.1:7890; "
            "/bin/launchctl setenv all_proxy http://127.0.0.1:7890");
}

TEST(LaunchAgentPlist, MatchesTheTemplateByteForByte) {
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "  <key>Label</key>\n"
      "  <string>bond.brelk.codex-proxy-env</string>\n"
      "  <key>ProgramArguments</key>\n"
      "  <array>\n"
      "    <string>/bin/sh</string>\n"
      "    <string>-lc</string>\n"
      "    <string>/bin/launchctl setenv HTTP_PROXY http://127.0.0.1:1; "
      "/bin/launchctl setenv HTTPS_PROXY http://127.0.0.1:1; "
      "/bin/launchctl setenv ALL_PROXY http://127.0.0.1:1; "
      "/bin/launchctl setenv http_proxy http://127.0.0.1:1; "
      "/bin/launchctl setenv https_proxy http://127.0.0.1:1; "
      "/bin/launchctl setenv all_proxy http://127.0.0.1:1</string>\n"
      "  </array>\n"
      "  <key>RunAtLoad</key>\n"
      "  <true/>\n"
      "</dict>\n"
      "</plist>\n";
  // The command holds no character that XML escaping would change, so it stands in the plist as it
  // is.
  EXPECT_EQ(launch_agent_plist(1), expected);
}

TEST(EnvironmentDConf, ListsTheSixAssignmentsUnderTheHeader) {
  // 65535 is the highest TCP port. The last assignment also ends with a newline, unlike the login
  // command, which has no trailing separator.
  EXPECT_EQ(environment_d_conf(65535),
            "# Codex network proxy\n"
            "HTTP_PROXY=http://127.0.0.1:65535\n"
            "HTTPS_PROXY=http://127.0.0.1:65535\n"
            "ALL_PROXY=http://127.0.0.1:65535\n"
            "http_proxy=http://127.0.0.1:65535\n"
            "https_proxy=http://127.0.0.1:65535\n"
            "all_proxy=http://127.0.0.1:65535\n");
}

}  // namespace
}  // namespace cxa::platform
