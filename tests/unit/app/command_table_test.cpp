/*
 * Checks the command table from three sides: the contract built from it, the lane its commands run
 * on, and what they do to the Codex home. The set of home-changing names below links the tests.
 * The first test proves those names are in the table, the second that they run on the worker pool,
 * and the last skips them and dispatches the rest. A command that starts to write to the Codex
 * home therefore has to be added to the set, or the last test fails.
 */
#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "app/contract.hpp"
#include "support/fake_programs.hpp"
#include "support/temp_dir.hpp"
#include "support/test_context.hpp"

namespace cxa::app {
namespace {

namespace fs = std::filesystem;

// The commands that may change the Codex home. Each takes the home's turn
// and its lock, so none may run on the main-thread lane.
const std::set<std::string_view> kChangesTheCodexHome = {
    "write_deepseek_config", "write_newapi_config",    "restore_backup",
    "fix_codex_config",      "write_env_proxy_config",
};

// The empty check must come first, since front() and back() on an empty view are undefined. Digits
// and capitals fail, while a doubled inner underscore such as "a__b" passes.
bool snake_case(std::string_view name) {
  return !name.empty() && name.front() != '_' && name.back() != '_' &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string_view::npos;
}

TEST(CommandTable, EveryRowStatesItsContractUnderOneName) {
  install::SessionStore session;
  codexconfig::SessionIndex sessions;
  const auto table = command_table(session, sessions);
  std::set<std::string_view> names;
  for (const Command& command : table) {
    EXPECT_TRUE(snake_case(command.name)) << command.name;
    // insert reports false in second when the name is already in the set, which is how a duplicate
    // row shows up.
    EXPECT_TRUE(names.insert(command.name).second) << "twice: " << command.name;
    EXPECT_TRUE(static_cast<bool>(command.contract)) << command.name;
  }
  // The placement test only looks at names it meets in the table, so a misspelt or removed writer
  // would slip through it unnoticed. This loop catches that.
  for (std::string_view writer : kChangesTheCodexHome)
    EXPECT_TRUE(names.contains(writer)) << writer;

  const auto contract = describe_contract(table);
  ASSERT_TRUE(contract.has_value()) << contract.error().display_text();
  const Json& types = (*contract)["types"];
  // Every named type a command or event refers to is described.
  std::function<void(const Json&)> resolves = [&](const Json& shape) {
    // A reference is looked up by name but not followed. The fields of each named type are walked
    // once in the last loop, so types that refer to themselves cannot cause endless recursion.
    if (shape["kind"] == "ref") {
      EXPECT_TRUE(types.contains(shape["name"].get<std::string>())) << shape.dump();
    }
    for (const char* inner : {"of", "items", "values"}) {
      if (shape.contains(inner)) resolves(shape[inner]);
    }
  };
  for (const Json& command : (*contract)["commands"]) {
    // The set is fresh for each command: two commands may share an argument key, but one command
    // may not use a key twice.
    std::set<std::string> keys;
    for (const Json& arg : command["args"]) {
      EXPECT_TRUE(keys.insert(arg["key"].get<std::string>()).second) << command.dump();
      resolves(arg["shape"]);
    }
    resolves(command["result"]);
  }
  for (const Json& event : (*contract)["events"]) resolves(event["payload"]);
  for (const auto& [name, type] : types.items()) {
    // A type without "fields" yields an empty array here and is passed over.
    for (const Json& field : type.value("fields", Json::array())) resolves(field["shape"]);
  }
}

TEST(CommandTable, CommandsThatChangeTheCodexHomeNeverRunOnTheMainThread) {
  install::SessionStore session;
  codexconfig::SessionIndex sessions;
  for (const Command& command : command_table(session, sessions)) {
    if (kChangesTheCodexHome.contains(command.name)) {
      EXPECT_EQ(command.placement, Placement::worker_pool) << command.name;
    }
  }
}

// A value of the shape an argument takes, plain enough that no command acts
// on it ("x" names no package, backup, URL or finding).
Json plain_argument(const Json& shape) {
  const std::string kind = shape["kind"];
  if (kind == "string") return "x";
  if (kind == "boolean") return false;
  if (kind == "number") return 0;
  if (kind == "array") return Json::array();
  // Other kinds, a ref for instance, get null.
  return nullptr;
}

// Every file under `dir` by relative path, with its bytes and permission bits.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Entries that are not regular files, such as folders, are kept with an empty content, so a new
  // empty folder or a changed mode also counts as a change. The mode is printed in decimal: a file
  // with mode 0600 holding "ab" becomes "384:ab".
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    const auto perms = static_cast<unsigned>(entry.symlink_status().permissions());
    std::string content;
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    files[name] = std::to_string(perms) + ":" + content;
  }
  return files;
}

TEST(CommandTable, NoOtherCommandChangesTheCodexHome) {
  test::TempDir scratch;
  // The fake programs need a directory of their own because the context takes its path when it is
  // built.
  test::FakeBin bin(scratch.path() / "bin");
  bin.add("open");  // the opener of open_install_dir and the like: a fake that succeeds
  test::TestContext t("https://127.0.0.1:9", {.macos_bin_dir = bin.dir(), .pool_threads = 2});
  const fs::path codex = t.home.codex_home();
  test::write_file(codex / "config.toml",
                   "model = \"deepseek-v4-flash\"\nmodel_provider = \"deepseek\"\n\n"
                   "[model_providers.deepseek]\nname = \"DeepSeek\"\n"
                   "base_url = \"https://127.0.0.1:9/v1\"\nwire_api = \"responses\"\n"
                   "experimental_bearer_token = \"sk-table-test-0123456789abcdef\"\n");
  test::write_file(codex / "models.json", "{\"models\":[]}\n");
  test::write_file(codex / ".env", "HTTPS_PROXY=http://127.0.0.1:9\n");
  test::write_file(codex / "backups/backup-20261201-100000/config.toml", "model = \"m\"\n");
  test::write_file(codex / "sessions/2026/12/01/rollout-2026-12-01T10-00-00-a.jsonl",
                   "{\"type\":\"session_meta\",\"payload\":{\"model_provider\":\"deepseek\"}}\n");
  // Taken once, after all the seed files are written. A change made by one command therefore also
  // fails the comparison for those after it, and the first name reported is the one to look at.
  const auto before = snapshot(codex);

  const auto table = command_table(t.session, t.sessions);
  const auto contract = describe_contract(table);
  ASSERT_TRUE(contract.has_value());
  Dispatcher dispatcher(t.ctx, table);
  for (const Json& command : (*contract)["commands"]) {
    const std::string name = command["name"];
    if (kChangesTheCodexHome.contains(name)) continue;
    Json args = Json::object();
    for (const Json& arg : command["args"])
      args[arg["key"].get<std::string>()] = plain_argument(arg["shape"]);
    // The answer may come from a pool thread, so get() below waits for it. That keeps the promise
    // alive until it is set, runs the commands one at a time, and takes the snapshot only after
    // the answer.
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    ASSERT_TRUE(dispatcher.dispatch(name, args, [&](Answer a) {
      answered.set_value(std::move(a));
    })) << name;
    const Answer got = answer.get();
    // An ordinary error answer is accepted, since "x" names nothing real. Only a bridge fault
    // fails.
    EXPECT_NE(got.kind, Answer::Kind::bridge_fault) << name << ": " << got.value.dump();
    EXPECT_EQ(snapshot(codex), before) << name << " changed the Codex home";
  }
}

}  // namespace
}  // namespace cxa::app
