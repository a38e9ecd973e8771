/*
 * Runs open_url against a fake "open" program and checks both its result and the process it
 * starts. A table of URLs covers the accepted and the refused addresses. For a refusal the exact
 * error code matters, and so does the absence of any recorded call. A separate test lets the URL
 * pass and makes the opener itself fail.
 */
#include <gtest/gtest.h>

#include "app/url_commands.hpp"
#include "support/fake_programs.hpp"
#include "support/run_task.hpp"
#include "support/test_context.hpp"

namespace cxa::app {
namespace {

struct OpenUrlCase {
  const char* name;
  const char* url;
  const char* code;  // "" when the URL is opened
};

class OpenUrlTest : public testing::TestWithParam<OpenUrlCase> {};

TEST_P(OpenUrlTest, OpensOnlyAllowedAddressesExactlyAsReceived) {
  const OpenUrlCase& c = GetParam();
  test::TestContext t("https://127.0.0.1:1", {});
  test::FakeBin bin(t.home.root() / "bin");
  bin.add("open");
  // Set after the context is built, because the fake program's directory lies under the context's
  // own home root.
  t.ctx.platform.flavor = platform::Flavor::macos;
  t.ctx.platform.bin_dir = bin.dir();
  t.ctx.settings.allowed_hosts = {"api.deepseek.com"};

  const auto result = test::run_task(open_url(t.ctx, c.url));
  if (std::string_view(c.code).empty()) {
    ASSERT_TRUE(result.has_value()) << result.error().to_ui().message;
    // The recorded calls must equal a single call with the URL byte for byte, so a host put into
    // lower case on the way would fail the upper-case row.
    EXPECT_EQ(bin.calls("open"), (test::FakeBin::Calls{{c.url}}));
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code(), c.code);
    EXPECT_TRUE(bin.calls("open").empty()) << "a refused URL must start no process";
  }
}

// Each row's name becomes part of a test name, so it must be unique and use only letters, digits
// and underscores. The subdomain and trailing-dot rows show that the host must match an allowed
// entry as a whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenUrlTest,
    testing::Values(OpenUrlCase{"allowed", "https://api.deepseek.com/api_keys", ""},
                    // The text goes out as received, not in its normalised form.
                    OpenUrlCase{"upper_case_host_unnormalised", "https://API.DeepSeek.com/x?y=1#z",
                                ""},
                    OpenUrlCase{"http", "http://api.deepseek.com/", "https_required"},
                    OpenUrlCase{"subdomain", "https://evil.api.deepseek.com/", "host_not_allowed"},
                    OpenUrlCase{"trailing_dot", "https://api.deepseek.com./", "host_not_allowed"},
                    OpenUrlCase{"not_a_url", "api.deepseek.com", "invalid_url"},
                    // A WHATWG parser reads the host as api.deepseek.com; an RFC 3986
                    // parser may read evil.example. Refused before the opener sees it.
                    OpenUrlCase{"backslash_userinfo_trick",
                                "https://api.deepseek.com\\@evil.example/", "invalid_url"},
                    OpenUrlCase{"embedded_tab", "https://api.deep\tseek.com/", "invalid_url"},
                    OpenUrlCase{"surrounding_space", " https://api.deepseek.com/", "invalid_url"}),
    [](const testing::TestParamInfo<OpenUrlCase>& info) { return std::string(info.param.name); });

// The host is allowed, so the error can only come from the exit code 1. The message shown is the
// general one for file errors, without the opener's own "no handler" text.
TEST(OpenUrl, AnOpenerThatFailsIsAFileError) {
  test::TestContext t("https://127.0.0.1:1", {});
  test::FakeBin bin(t.home.root() / "bin");
  bin.add("open", {.err = "no handler\n", .exit_code = 1});
  t.ctx.platform.flavor = platform::Flavor::macos;
  t.ctx.platform.bin_dir = bin.dir();
  t.ctx.settings.allowed_hosts = {"api.deepseek.com"};
  const auto result = test::run_task(open_url(t.ctx, "https://api.deepseek.com/"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_ui().code, "file_error");
  EXPECT_EQ(result.error().to_ui().message, "文件操作没有完成。");
}

}  // namespace
}  // namespace cxa::app
