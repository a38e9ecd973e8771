/*
 * Runs read_codex_config over files laid out under .codex in a temporary home directory and
 * compares the state or error it gives. The context's home_dir callback is what leads the reader
 * to that directory. Two kinds of failure are kept apart: text that is not TOML still gives a
 * state, with the error inside it, while bytes that are not UTF-8, a directory in the file's
 * place, a backups path that cannot be listed or a missing home directory fail the call itself.
 */
#include "codexconfig/config_state.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "codexconfig/commands.hpp"
#include "support/file_mode.hpp"
#include "support/temp_dir.hpp"

namespace cxa::codexconfig {
namespace {

namespace fs = std::filesystem;
using test::write_file;

class ConfigState : public ::testing::Test {
 protected:
  // Must stay the first member: paths and the callback in ctx use it, and members are initialised
  // in declaration order.
  test::TempDir dir;
  CodexPaths paths = CodexPaths::under(dir.path() / ".codex");
  // The lambda runs at once to build the context. The callback it installs captures the fixture
  // and asks dir for its path at each call.
  Context ctx = [this] {
    Context c;
    c.home_dir = [this] { return std::optional<fs::path>(dir.path()); };
    return c;
  }();

  // For tests that expect the call to succeed. A failure is recorded without ending the test, and
  // a default state is returned so that the caller never dereferences an error. Tests of a failing
  // call use read_codex_config directly.
  CodexConfigState read() {
    auto state = read_codex_config(ctx);
    EXPECT_TRUE(state) << (state ? "" : state.error().display_text());
    return state ? *state : CodexConfigState{};
  }
};

// A home without .codex is an ordinary state: exists is false but parseable is true, and absent
// values are written as null, not left out.
TEST_F(ConfigState, NoCodexHomeAtAll) {
  const CodexConfigState state = read();
  Json json;
  to_json(json, state);
  // The paths are pasted into the JSON text unescaped, so the temporary path must hold no quotes
  // or backslashes.
  EXPECT_EQ(json, Json::parse(R"({"path":")" + paths.config_path.string() + R"(","modelsPath":")" +
                              paths.models_path.string() +
                              R"(","exists":false,"parseable":true,"status":"未配置",)"
                              R"("currentProvider":null,"currentModel":null,"lastModified":null,)"
                              R"("backups":[],"error":null})"));
  // The order of the keys is checked by itself, so the test does not depend on whether comparing
  // two objects takes order into account.
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "modelsPath", "exists", "parseable", "status",
                                            "currentProvider", "currentModel", "lastModified",
                                            "backups", "error"}));
}

// One config text and what must be read from it; an empty optional means that no usable string was
// found at the top level.
struct StatusCase {
  std::string text;
  std::string status;
  std::optional<std::string> provider;
  std::optional<std::string> model;
};

// A number, an array, a dotted subkey or a key inside [profiles.x] counts as absent, yet the file
// stays parseable. The provider decides first: with model "m" but a numeric provider, the model is
// reported while the status still says that no route was recognised.
TEST_F(ConfigState, StatusFromTheTopLevelStringsOnly) {
  const std::vector<StatusCase> cases = {
      {"", "配置文件存在，但未识别当前线路", {}, {}},
      {"model_provider = \"deepseek\"\n", "已配置 deepseek，但未选择模型", "deepseek", {}},
      {"model_provider = 'my relay'\nmodel = \"gpt-5\"\n", "已配置 my relay / gpt-5", "my relay",
       "gpt-5"},
      {"model_provider = 3\nmodel = \"m\"\n", "配置文件存在，但未识别当前线路", {}, "m"},
      {"model = [\"a\"]\nmodel_provider = \"p\"\n", "已配置 p，但未选择模型", "p", {}},
      {"[profiles.x]\nmodel_provider = \"p\"\nmodel = \"m\"\n",
       "配置文件存在，但未识别当前线路",
       {},
       {}},
      {"model_provider.name = \"p\"\n", "配置文件存在，但未识别当前线路", {}, {}},
  };
  for (const auto& c : cases) {
    write_file(paths.config_path, c.text);
    const CodexConfigState state = read();
    EXPECT_TRUE(state.exists);
    EXPECT_TRUE(state.parseable);
    EXPECT_EQ(state.status, c.status) << c.text;
    EXPECT_EQ(state.current_provider, c.provider) << c.text;
    EXPECT_EQ(state.current_model, c.model) << c.text;
    EXPECT_FALSE(state.error.has_value());
  }
}

TEST_F(ConfigState, TextThatIsNotTomlIsAStateWithARedactedOneLineDetail) {
  const std::string secret = "sk-live-0123456789abcdefghijklmnop";
  // The secret stands on the very line that breaks the syntax, so a parser message that quotes its
  // source would carry it.
  write_file(paths.config_path, "model_provider = \"x\"\ntoken " + secret + "\n= broken\n");
  const CodexConfigState state = read();
  EXPECT_TRUE(state.exists);
  EXPECT_FALSE(state.parseable);
  EXPECT_EQ(state.status, "配置文件存在但无法解析");
  EXPECT_FALSE(state.current_provider);
  EXPECT_FALSE(state.current_model);
  ASSERT_TRUE(state.error);
  EXPECT_EQ(state.error->code, "config_parse_error");
  EXPECT_EQ(state.error->message, "Codex 配置文件无法解析。");
  ASSERT_TRUE(state.error->detail);
  EXPECT_FALSE(state.error->detail->empty());
  EXPECT_EQ(state.error->detail->find('\n'), std::string::npos);
  // Searches for an inner piece of the secret, so that a detail masking only its ends would fail
  // too.
  EXPECT_EQ(state.error->detail->find("0123456789abcdef"), std::string::npos);
}

TEST_F(ConfigState, AKeyTheParserQuotesInItsErrorStaysOutOfTheDetail) {
  // The TOML parser names a redefined key between apostrophes.
  const std::string secret = "sk-abcdefghijklmnopqrstuvwxyz0123";
  write_file(paths.config_path, secret + " = 1\n" + secret + " = 2\n");
  const CodexConfigState state = read();
  ASSERT_TRUE(state.error);
  EXPECT_EQ(state.error->code, "config_parse_error");
  ASSERT_TRUE(state.error->detail);
  // The mask has to be present: it shows that the detail did quote the key and that the key was
  // replaced, not merely left unmentioned.
  EXPECT_NE(state.error->detail->find("[已脱敏]"), std::string::npos) << *state.error->detail;
  EXPECT_EQ(state.error->detail->find("abcdefghijklmnop"), std::string::npos)
      << *state.error->detail;
}

TEST_F(ConfigState, UnreadableConfigurationFailsTheCall) {
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so this is a file_error of the call and not a
  // config_parse_error inside a state.
  write_file(paths.config_path, "model = \"\xff\xfe\"\n");
  const auto not_utf8 = read_codex_config(ctx);
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().code(), "file_error");

  // The file has to go first, because a directory cannot be created where a regular file stands.
  fs::remove(paths.config_path);
  fs::create_directories(paths.config_path);
  const auto directory = read_codex_config(ctx);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().code(), "file_error");
}

// The fraction has zero, three, six or nine digits, whichever is the shortest that loses nothing:
// 120000 ns gives .000120, while 7 ns needs all nine digits.
TEST_F(ConfigState, LastModifiedIsLocalRfc3339WithTheShortestFraction) {
  write_file(paths.config_path, "");
  const auto set_mtime = [&](long nanoseconds) {
    // UTIME_OMIT leaves the access time alone; the second entry sets the modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'785'758'709, nanoseconds}};
    // A fatal assertion leaves only this lambda, so the loop below would carry on after a failure
    // here.
    ASSERT_EQ(::utimensat(AT_FDCWD, paths.config_path.c_str(), times, 0), 0);
  };
  const std::vector<std::pair<long, std::string>> cases = {
      {0, ""}, {500'000'000, ".500"}, {120'000, ".000120"}, {7, ".000000007"}};
  for (const auto& [nanoseconds, fraction] : cases) {
    set_mtime(nanoseconds);
    const auto stamp = read().last_modified;
    ASSERT_TRUE(stamp);
    // Date, time and offset are matched by shape alone because they depend on the machine's time
    // zone. The dot of the fraction is escaped to match literally, and an empty fraction admits no
    // digits after the seconds.
    const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})" +
                          std::regex_replace(fraction, std::regex(R"(\.)"), R"(\.)") +
                          R"([+-]\d{2}:\d{2})");
    EXPECT_TRUE(std::regex_match(*stamp, form)) << *stamp;
  }
}

// Ten directories for days 10 to 19 are made and eight are kept, so the list runs from day 19 down
// to day 12.
TEST_F(ConfigState, BackupsListedWithoutAConfigNewestEightDirectoriesOnly) {
  for (int day = 10; day < 20; ++day) {
    fs::create_directories(paths.backups_dir / ("backup-202608" + std::to_string(day) + "-120000"));
  }
  // This file and the directory below carry a 2099 date, so either would come first in the list if
  // it were wrongly accepted.
  write_file(paths.backups_dir / "backup-20990101-000000", "a plain file");
  fs::create_directories(paths.backups_dir / "snapshot-20990101-000000");
  const CodexConfigState state = read();
  EXPECT_EQ(state.status, "未配置");
  ASSERT_EQ(state.backups.size(), 8u);
  EXPECT_EQ(state.backups.front().name, "backup-20260819-120000");
  EXPECT_EQ(state.backups.back().name, "backup-20260812-120000");
  EXPECT_EQ(state.backups.front().created_at, "20260819-120000");
  // The config_path of an entry is the backup's directory, not a file inside it.
  EXPECT_EQ(state.backups.front().config_path,
            (paths.backups_dir / "backup-20260819-120000").string());
}

// The name "backup" lacks the dash and is left out. The others are listed in descending order,
// which puts the bare prefix last.
TEST_F(ConfigState, OddBackupNames) {
  fs::create_directories(paths.backups_dir / "backup-");
  fs::create_directories(paths.backups_dir / "backup-backup-1");
  fs::create_directories(paths.backups_dir / "backup-\xff");
  fs::create_directories(paths.backups_dir / "backup");
  const CodexConfigState state = read();
  ASSERT_EQ(state.backups.size(), 3u);
  // The undecodable byte is shown as U+FFFD, so the name is valid UTF-8.
  EXPECT_EQ(state.backups[0].name, "backup-\xEF\xBF\xBD");
  EXPECT_EQ(state.backups[1].name, "backup-backup-1");
  // The prefix is stripped repeatedly: "backup-backup-1" gives "1", not "backup-1".
  EXPECT_EQ(state.backups[1].created_at, "1");
  EXPECT_EQ(state.backups[2].name, "backup-");
  EXPECT_EQ(state.backups[2].created_at, "");
}

// A missing backups directory gives an empty list, but a path that exists and is no directory is
// an error.
TEST_F(ConfigState, BackupsDirectoryThatCannotBeListedFailsTheCall) {
  write_file(paths.backups_dir, "a file, not a directory");
  const auto state = read_codex_config(ctx);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().code(), "file_error");
}

TEST_F(ConfigState, NoHomeDirectory) {
  ctx.home_dir = [] { return std::optional<fs::path>(); };
  const auto state = read_codex_config(ctx);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().code(), "home_dir_missing");
}

}  // namespace
}  // namespace cxa::codexconfig
