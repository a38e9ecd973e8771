/*
 * Checks the counting of recorded sessions per provider, from parsing one first line up to walking
 * a whole sessions folder. The fixture writes rollout files below a temporary Codex home and
 * tallies them through an index that lives as long as the test, so a second count can answer from
 * what the first one read. Tests that need every file read again pass a fresh SessionIndex
 * instead. The later tests set the file bound, the clock and the file times to show when a count
 * is cut and when a file is reread.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "codexconfig/commands.hpp"
#include "codexconfig/session_count.hpp"
#include "codexconfig/session_tally.hpp"
#include "support/test_context.hpp"
#include "system/file_status.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// The outer timestamp is a dummy, so a test that sees the right start time proves that the
// payload's own was used. No line break is added: callers append one where they want it, and a
// file without one must count too.
std::string meta_line(const std::string& provider, const std::string& started_at) {
  return R"({"timestamp":"x","type":"session_meta","payload":{"id":"1","timestamp":")" +
         started_at + R"(","cwd":"/tmp","instructions":"be brief","model_provider":")" + provider +
         R"("}})";
}

// A provider that is empty or not a string is treated as not named, and the line is still a
// session. A wrong type, a payload that is not an object, truncated JSON or trailing text makes
// the line no session at all.
TEST(SessionMeta, ReadsTheProviderAndStartFromTheFirstLine) {
  const struct {
    std::string line;
    std::optional<std::string> provider;  // nullopt with started_at "-": not a session
    std::string started_at;
    // Defaults to empty so that rows whose payload has no id can leave it out.
    std::string id = "";
  } cases[] = {
      {R"({"type":"session_meta","payload":{"timestamp":"2026-12-01T10:00:00.000Z","model_provider":"deepseek"}})",
       "deepseek", "2026-12-01T10:00:00.000Z"},
      // Older files: the time only on the line itself, no provider named.
      {R"({"timestamp":"2025-01-02T03:04:05Z","type":"session_meta","payload":{"id":"a"}})",
       std::nullopt, "2025-01-02T03:04:05Z", "a"},
      {R"({"type":"session_meta","payload":{"model_provider":""}})", std::nullopt, ""},
      {R"({"type":"session_meta","payload":{"model_provider":7}})", std::nullopt, ""},
      // The instructions before the provider: escaped quotes and
      // backslashes, nested objects and arrays, all skipped.
      {R"({"timestamp":"t","type":"session_meta","payload":{"id":"019b-1","base_instructions":{"text":"say \"model_provider\":\"no\" \\","x":[1,{"y":"}"}]},"model_provider":"relay","timestamp":"2026-12-02T00:00:00Z"}})",
       "relay", "2026-12-02T00:00:00Z", "019b-1"},
      {R"({"type":"session_meta","payload":{"model_provider":"d\u0065epseek","id":"x"}})",
       "deepseek", "", "x"},
      {R"({"type":"response_item","payload":{"model_provider":"x"}})", std::nullopt, "-"},
      {R"({"type":"session_meta","payload":"text"})", std::nullopt, "-"},
      {R"({"type":"session_meta"})", std::nullopt, "-"},
      {R"(["session_meta"])", std::nullopt, "-"},
      {R"({"type":"session_meta","payload":{)", std::nullopt, "-"},
      {R"({"type":"session_meta","payload":{"model_provider":"a"}} trailing)", std::nullopt, "-"},
      {"", std::nullopt, "-"},
  };
  for (const auto& c : cases) {
    const auto meta = parse_session_meta(c.line);
    if (c.started_at == "-") {
      EXPECT_FALSE(meta.has_value()) << c.line;
      // There is no value to compare for a line that is not a session.
      continue;
    }
    ASSERT_TRUE(meta.has_value()) << c.line;
    EXPECT_EQ(meta->provider, c.provider) << c.line;
    EXPECT_EQ(meta->started_at, c.started_at) << c.line;
    EXPECT_EQ(meta->id, c.id) << c.line;
  }
}

class ListCodexSessions : public ::testing::Test {
 protected:
  test::TestContext t{"https://127.0.0.1:9"};
  // Initialised from t, so it has to be declared after it.
  fs::path sessions = t.home.codex_home() / "sessions";

  // For day 2026/12/01 and stamp 2026-12-01T08-00-00 the file is
  // 2026/12/01/rollout-2026-12-01T08-00-00-0199a.jsonl. The stamp is the varying part of the name,
  // so two calls with the same day and stamp would write the same file.
  fs::path rollout(const std::string& day, const std::string& stamp, const std::string& body) {
    const fs::path file = sessions / day / ("rollout-" + stamp + "-0199a.jsonl");
    write_file(file, body);
    return file;
  }

  Json list() {
    auto listed = tally_codex_sessions(t.ctx, t.sessions);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. On failure the null Json makes the caller's comparison fail as well.
    EXPECT_TRUE(listed.has_value()) << (listed ? "" : listed.error().display_text());
    return listed ? Json(*listed) : Json();
  }
};

TEST_F(ListCodexSessions, NoSessionsFolderIsAnEmptyCompleteList) {
  EXPECT_EQ(list(), Json::parse(R"({"sessions":[],"complete":true})"));
  fs::create_directories(t.home.codex_home());
  // Puts a regular file at the folder's path, which must read as no sessions and not as an error.
  write_file(sessions, "a file where the folder would be");
  EXPECT_EQ(list(), Json::parse(R"({"sessions":[],"complete":true})"));
}

// Groups are ordered by their newest session and not by size: newapi with one session from 12-02
// comes before deepseek with two, the later from 12-01. The session that names no provider forms a
// group of its own under null.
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
  // The line is well formed but holds over 1.2 million characters, so its provider, which comes
  // last, must not appear in the result.
  rollout("2026/12/02", "2026-12-02T10-00-00",
          R"({"type":"session_meta","payload":{"instructions":")" + std::string(1200000, 'x') +
              R"(","model_provider":"huge"}})");
  // Opening a pipe for reading blocks until a writer appears, so a count that did not check the
  // file type would hang here.
  ASSERT_EQ(::mkfifo((sessions / "2026/12/02/rollout-fifo.jsonl").c_str(), 0600), 0);
  // Following the link would count the newapi session twice.
  fs::create_symlink(sessions / "2026/12/02/rollout-2026-12-02T07-00-00-0199a.jsonl",
                     sessions / "2026/12/02/rollout-link.jsonl");

  EXPECT_EQ(list(), Json::parse(R"({"sessions":[
      {"provider":"newapi","count":1,"newest":"2026-12-02T07:00:00Z"},
      {"provider":"deepseek","count":2,"newest":"2026-12-01T08:00:00Z"},
      {"provider":null,"count":1,"newest":"2026-10-01T00:00:00Z"}],"complete":true})"));
}

// Turns a number of seconds into a time of day: 5000 gives 2026-12-01T01-23-20. The zero padding
// keeps text order equal to time order, on which the choice of the newest files relies.
std::string stamp_of(int i) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "2026-12-01T%02d-%02d-%02d", i / 3600, (i / 60) % 60, i % 60);
  return stamp;
}

TEST_F(ListCodexSessions, CountsEveryFileAndABoundThatCutsSaysSoKeepingTheNewest) {
  // More files than the count once stopped at: all of them are counted.
  constexpr int kFiles = 5'001;
  for (int i = 0; i < kFiles; ++i) {
    // File 0 has the earliest stamp and a provider of its own, so leaving out the oldest file
    // shows as a missing group.
    rollout("2026/12/01", stamp_of(i), meta_line(i == 0 ? "oldest" : "deepseek", stamp_of(i)));
  }
  EXPECT_EQ(list()["complete"], true);
  EXPECT_EQ(list()["sessions"][0]["count"], kFiles - 1);
  EXPECT_EQ(list()["sessions"][1]["provider"], "oldest");

  // A bound that cuts the count: the oldest is the one left out.
  SessionIndex fresh;
  // With 5,001 files and a bound of 5,000, one file is dropped. The fresh index makes this count
  // start without the results of the earlier ones.
  const auto cut = count_codex_sessions(t.ctx, fresh, {.max_files = kFiles - 1});
  ASSERT_TRUE(cut.has_value());
  EXPECT_FALSE(cut->list.complete);
  ASSERT_EQ(cut->list.sessions.size(), 1u);
  EXPECT_EQ(cut->list.sessions[0].provider, "deepseek");
  EXPECT_EQ(cut->list.sessions[0].count, kFiles - 1);
}

TEST_F(ListCodexSessions, TheTimeBoundStopsOnlyTheReadingOfNewFiles) {
  for (int i = 0; i < 4; ++i)
    rollout("2026/12/01", stamp_of(i), meta_line("deepseek", stamp_of(i)));
  // This first count also fills t.sessions, so the four files are known before the clock is
  // changed.
  ASSERT_EQ(list()["sessions"][0]["count"], 4);
  rollout("2026/12/02", "2026-12-02T00-00-00", meta_line("relay", "2026-12-02T00:00:00Z"));
  // A clock that has always run out: the known files still count, the new
  // one is left for the next count, and the count says it is cut.
  auto steady = t.ctx.clock.steady_now;
  int calls = 0;
  // The first reading is zero and every later one is an hour on, so a time limit shorter than an
  // hour has passed by the second reading. The lambda refers to the local counter, another reason
  // to put the saved clock back below.
  t.ctx.clock.steady_now = [&] {
    return std::chrono::steady_clock::time_point{} + std::chrono::hours(calls++ == 0 ? 0 : 1);
  };
  const auto cut = count_codex_sessions(t.ctx, t.sessions);
  ASSERT_TRUE(cut.has_value());
  EXPECT_FALSE(cut->list.complete);
  EXPECT_EQ(Json(cut->list)["sessions"], Json::parse(R"([
      {"provider":"deepseek","count":4,"newest":"2026-12-01T00-00-03"}])"));
  t.ctx.clock.steady_now = steady;
  // With the real clock back, the same index picks up the relay file that was left for later.
  EXPECT_EQ(list()["complete"], true);
  EXPECT_EQ(list()["sessions"].size(), 2u);
}

// Sets a file's modification time back to what `before` recorded.
void keep_mtime(const fs::path& file, const struct stat& before) {
  // utimensat takes the access time first and the modification time second.
  const std::array<timespec, 2> times = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times.data(), 0), 0);
}

TEST_F(ListCodexSessions, AFileUnchangedInSizeAndTimeIsNotReadAgain) {
  const fs::path kept = rollout("2026/12/01", "2026-12-01T10-00-00",
                                meta_line("deepseek", "2026-12-01T10:00:00Z") + "\n");
  const fs::path grown = rollout("2026/12/01", "2026-12-01T11-00-00",
                                 meta_line("deepseek", "2026-12-01T11:00:00Z") + "\n");
  const fs::path gone = rollout("2026/12/01", "2026-12-01T12-00-00",
                                meta_line("relay", "2026-12-01T12:00:00Z") + "\n");
  ASSERT_EQ(list()["sessions"].size(), 2u);

  // Rewritten behind the index's back, same size, same time: the index
  // still answers for it (which proves it was not read again).
  const auto status = system::file_status(kept);
  ASSERT_TRUE(status.has_value());
  const struct stat before = *status;
  // "deepzeek" is as long as "deepseek", so the size stays the same. The time has to be put back
  // after this write, because writing changes it.
  write_file(kept, meta_line("deepzeek", "2026-12-01T10:00:00Z") + "\n");
  keep_mtime(kept, before);
  // Changed in size: read again. Removed: no longer counted.
  write_file(grown, meta_line("newapi", "2026-12-01T11:00:00Z") + "\n{}\n");
  fs::remove(gone);

  // The relay group is gone with its file, and grown has moved from deepseek to newapi, which
  // leaves deepseek with the stale entry for kept.
  EXPECT_EQ(list()["sessions"], Json::parse(R"([
      {"provider":"newapi","count":1,"newest":"2026-12-01T11:00:00Z"},
      {"provider":"deepseek","count":1,"newest":"2026-12-01T10:00:00Z"}])"));
  // A fresh index reads every file.
  SessionIndex fresh;
  const auto recount = tally_codex_sessions(t.ctx, fresh);
  ASSERT_TRUE(recount.has_value());
  // Index 1, because this session started at 10:00 and the newapi one at 11:00 sorts first.
  EXPECT_EQ(Json(*recount)["sessions"][1]["provider"], "deepzeek");
}

}  // namespace
}  // namespace cxa::codexconfig
