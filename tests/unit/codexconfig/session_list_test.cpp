#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "codexconfig/commands.hpp"
#include "codexconfig/session_tally.hpp"
#include "support/test_context.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::write_file;

std::string meta_line(const std::string& provider, const std::string& started_at) {
  return R"({"timestamp":"x","type":"session_meta","payload":{"id":"1","timestamp":")" +
         started_at + R"(","cwd":"/tmp","instructions":"be brief","model_provider":")" + provider +
         R"("}})";
}

TEST(SessionMeta, ReadsTheProviderAndStartFromTheFirstLine) {
  const struct {
    const char* line;
    std::optional<std::string> provider;  // nullopt with started_at "-": not a session
    std::string started_at;
  } cases[] = {
      {R"({"type":"session_meta","payload":{"timestamp":"2026-12-01T10:00:00.000Z","model_provider":"deepseek"}})",
       "deepseek", "2026-12-01T10:00:00.000Z"},
      // Older files: the time only on the line itself, no provider named.
      {R"({"timestamp":"2025-01-02T03:04:05Z","type":"session_meta","payload":{"id":"a"}})",
       std::nullopt, "2025-01-02T03:04:05Z"},
      {R"({"type":"session_meta","payload":{"model_provider":""}})", std::nullopt, ""},
      {R"({"type":"session_meta","payload":{"model_provider":7}})", std::nullopt, ""},
      {R"({"type":"response_item","payload":{"model_provider":"x"}})", std::nullopt, "-"},
      {R"({"type":"session_meta","payload":"text"})", std::nullopt, "-"},
      {R"({"type":"session_meta"})", std::nullopt, "-"},
      {R"(["session_meta"])", std::nullopt, "-"},
      {R"({"type":"session_meta","payload":{)", std::nullopt, "-"},
      {"", std::nullopt, "-"},
  };
  for (const auto& c : cases) {
    const auto meta = parse_session_meta(c.line);
    if (c.started_at == "-") {
      EXPECT_FALSE(meta.has_value()) << c.line;
      continue;
    }
    ASSERT_TRUE(meta.has_value()) << c.line;
    EXPECT_EQ(meta->provider, c.provider) << c.line;
    EXPECT_EQ(meta->started_at, c.started_at) << c.line;
  }
}

class ListCodexSessions : public ::testing::Test {
 protected:
  test::TestContext t{"https://127.0.0.1:9"};
  fs::path sessions = t.home.codex_home() / "sessions";

  fs::path rollout(const std::string& day, const std::string& stamp, const std::string& body) {
    const fs::path file = sessions / day / ("rollout-" + stamp + "-0199a.jsonl");
    write_file(file, body);
    return file;
  }

  Json list() {
    auto listed = list_codex_sessions(t.ctx);
    EXPECT_TRUE(listed.has_value()) << (listed ? "" : listed.error().display_text());
    return listed ? Json(*listed) : Json();
  }
};

TEST_F(ListCodexSessions, NoSessionsFolderIsAnEmptyCompleteList) {
  EXPECT_EQ(list(), Json::parse(R"({"sessions":[],"complete":true})"));
  fs::create_directories(t.home.codex_home());
  write_file(sessions, "a file where the folder would be");
  EXPECT_EQ(list(), Json::parse(R"({"sessions":[],"complete":true})"));
}

TEST_F(ListCodexSessions, CountsPerProviderNewestGroupFirst) {
  rollout("2026/11/30", "2026-11-30T09-00-00",
          meta_line("deepseek", "2026-11-30T09:00:00Z") + "\n{}\n");
  rollout("2026/12/01", "2026-12-01T08-00-00",
          meta_line("deepseek", "2026-12-01T08:00:00Z") + "\n");
  rollout("2026/12/02", "2026-12-02T07-00-00", meta_line("newapi", "2026-12-02T07:00:00Z"));
  rollout("2026/10/01", "2026-10-01T00-00-00",
          R"({"timestamp":"2026-10-01T00:00:00Z","type":"session_meta","payload":{}})"
          "\n");
  // Not counted: other names, other first lines, an empty file, a line past
  // the bound, a named pipe and a link under a rollout's name.
  write_file(sessions / "2026/12/02/notes.jsonl", meta_line("other", "2026-12-03T00:00:00Z"));
  rollout("2026/12/02", "2026-12-02T08-00-00",
          R"({"type":"response_item"})"
          "\n");
  rollout("2026/12/02", "2026-12-02T09-00-00", "");
  rollout("2026/12/02", "2026-12-02T10-00-00",
          R"({"type":"session_meta","payload":{"instructions":")" + std::string(1200000, 'x') +
              R"(","model_provider":"huge"}})");
  ASSERT_EQ(::mkfifo((sessions / "2026/12/02/rollout-fifo.jsonl").c_str(), 0600), 0);
  fs::create_symlink(sessions / "2026/12/02/rollout-2026-12-02T07-00-00-0199a.jsonl",
                     sessions / "2026/12/02/rollout-link.jsonl");

  EXPECT_EQ(list(), Json::parse(R"({"sessions":[
      {"provider":"newapi","count":1,"newest":"2026-12-02T07:00:00Z"},
      {"provider":"deepseek","count":2,"newest":"2026-12-01T08:00:00Z"},
      {"provider":null,"count":1,"newest":"2026-10-01T00:00:00Z"}],"complete":true})"));
}

TEST_F(ListCodexSessions, StopsAtItsBoundAndSaysSoKeepingTheNewest) {
  // One file past the bound of files read: the oldest is the one left out.
  constexpr int kFiles = 5'001;
  for (int i = 0; i < kFiles; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-12-01T%02d-%02d-%02d", i / 3600, (i / 60) % 60,
                  i % 60);
    rollout("2026/12/01", stamp, meta_line(i == 0 ? "oldest" : "deepseek", stamp));
  }
  const Json listed = list();
  EXPECT_EQ(listed["complete"], false);
  ASSERT_EQ(listed["sessions"].size(), 1u);
  EXPECT_EQ(listed["sessions"][0]["provider"], "deepseek");
  EXPECT_EQ(listed["sessions"][0]["count"], kFiles - 1);
}

}  // namespace
}  // namespace cxa::codexconfig
