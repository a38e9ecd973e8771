// The Codex configuration commands through the dispatcher, with a temporary
// home, a DeepSeek-style setup script and a NewAPI-style relay on a local
// HTTPS server. After every flow the pasted secret must be found only in
// config.toml and its backups, never in another file, an answer or an error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "codexconfig/provider_config.hpp"
#include "codexconfig/secret_mask.hpp"
#include "codexconfig/toml_provider_edit.hpp"
#include "codexconfig_support.hpp"
#include "core/io_loop.hpp"
#include "support/https_server.hpp"
#include "support/test_context.hpp"

namespace cxa::test::codex_config {
namespace {

namespace fs = std::filesystem;

// Drives the dispatcher's commands against routes set on a local HTTPS server, then checks the
// answers and the bytes in a temporary Codex home. The fixture's wrappers record the key or token
// they are given before they run a command, so the answer is searched for it at once and the
// home's files at teardown. Tests of faults replace a route, or prepare a file, and check what the
// error leaves behind. The last two tests let writes overlap and compare config.toml with complete
// results, computed by applying the same edits to known texts.
const std::string kDeepSeekKey = "sk-deepseek-key-0123456789abcdef";

class ConfigFlows : public ::testing::Test {
 protected:
  HttpsServer server;
  // Members are built in this order: the context needs the server's URL, and the dispatcher needs
  // the context. They go away in reverse, so the server outlives both of its users.
  TestContext t{server.base_url(), TestContextOptions{.pool_threads = 2}};
  Dispatcher dispatcher{t.ctx, app::command_table(t.session, t.sessions)};
  fs::path codex = t.home.codex_home();
  // Filled by the wrappers below before they call run, which searches for what is listed at that
  // moment. A test that calls the dispatcher directly has to fill it by hand.
  std::vector<std::string> secrets_used;

  void SetUp() override { serve_relay_and_script(server); }

  // gtest calls this even when an ASSERT ended the test body early, so the files are searched
  // after a failed flow too.
  void TearDown() override {
    for (const std::string& secret : secrets_used) {
      EXPECT_EQ(files_leaking(t.home.home(), secret), std::vector<fs::path>{}) << secret;
    }
  }

  Answer run(std::string_view name, const Json& args = Json::object()) {
    Answer answer = call(dispatcher, name, args);
    // Answers and error details never carry a secret either.
    for (const std::string& secret : secrets_used) {
      EXPECT_EQ(answer.value.dump().find(secret), std::string::npos) << name;
    }
    return answer;
  }

  Answer deepseek(const std::string& key = kDeepSeekKey) {
    secrets_used.push_back(key);
    return run("write_deepseek_config", {{"apiKey", key}});
  }
  Answer newapi(const std::string& token, const std::string& model) {
    secrets_used.push_back(token);
    return run("write_newapi_config", {{"token", token}, {"model", model}});
  }
  Answer models(const std::string& token) {
    secrets_used.push_back(token);
    return run("list_newapi_models", {{"token", token}});
  }

  std::vector<fs::path> backups() const {
    std::vector<fs::path> found;
    // A directory_iterator on a missing folder throws, so no folder counts as no backups. The
    // order of the entries is unspecified; use front() only once the size is known to be 1.
    if (!fs::exists(codex / "backups")) return found;
    for (const auto& entry : fs::directory_iterator(codex / "backups")) found.push_back(entry);
    return found;
  }
};

// The ASSERT leaves this helper, not the calling test; it keeps the lookups below from reading a
// value that is not an error. An empty `message` means that the text is not checked.
void expect_error(const Answer& answer, const std::string& code, const std::string& message = {}) {
  ASSERT_EQ(answer.kind, Answer::Kind::error) << answer.value.dump();
  EXPECT_EQ(answer.value["code"], code) << answer.value.dump();
  if (!message.empty()) {
    EXPECT_EQ(answer.value["message"], message);
  }
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  // The mask drops the file type and keeps the permission and special bits. A file that cannot be
  // examined gives 0, so a comparison with 0600 fails for a missing file as well.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// ---- DeepSeek ----

TEST_F(ConfigFlows, DeepSeekOnAMachineWithoutACodexHome) {
  // The padding imitates a careless paste. The config must hold the bare key between its quotes,
  // as the bearer token check below demands.
  const Answer answer = deepseek("  " + kDeepSeekKey + "\n");
  ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
  EXPECT_EQ(answer.value["ok"], true);
  EXPECT_EQ(answer.value["message"], "DeepSeek 配置已写入，并已重新读取配置文件。");
  EXPECT_EQ(answer.value["config"]["status"], "已配置 deepseek / deepseek-v4-flash");

  EXPECT_EQ(file_text(codex / "models.json"), kCatalogue);
  // The file holds the token in plain text, so only its owner may read or write it.
  EXPECT_EQ(mode_of(codex / "config.toml"), 0600u);
  const std::string config = file_text(codex / "config.toml");
  EXPECT_NE(config.find("model_catalog_json = \"~/.codex/models.json\"\n"), std::string::npos);
  EXPECT_NE(config.find("base_url = \"" + server.base_url() + "/\"\n"), std::string::npos);
  EXPECT_NE(config.find("experimental_bearer_token = \"" + kDeepSeekKey + "\"\n"),
            std::string::npos);

  // A backup is made even though there was nothing to copy. Its manifest says that neither file
  // existed, which tells a restore to remove them instead of leaving them. The text is compared
  // byte for byte, with the creation time taken from the answer.
  const std::string backup = answer.value["backup"]["name"];
  EXPECT_EQ(file_text(codex / "backups" / backup / "manifest.json"),
            R"({"config_existed":false,"created_at":")" +
                answer.value["backup"]["createdAt"].get<std::string>() +
                R"(","models_existed":false})");
}

TEST_F(ConfigFlows, DeepSeekOverNewApiKeepsTheRelayTableAndTheBackupBringsItBack) {
  ASSERT_TRUE(newapi(kRelayToken, "gpt-4o-mini").succeeded());
  const std::string newapi_config = file_text(codex / "config.toml");

  const Answer answer = deepseek();
  ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
  const std::string config = file_text(codex / "config.toml");
  // The switch changes which provider is selected. The relay's table and its token stay in the
  // file, next to the new DeepSeek table.
  EXPECT_NE(config.find("model_provider = \"deepseek\""), std::string::npos);
  EXPECT_NE(config.find("[model_providers.newapi]"), std::string::npos);
  EXPECT_NE(config.find(kRelayToken), std::string::npos);

  // This backup was taken by the DeepSeek write, so it holds the relay's config, not the state
  // before the first write.
  const Answer restored = run("restore_backup", {{"backupName", answer.value["backup"]["name"]}});
  ASSERT_TRUE(restored.succeeded()) << restored.value.dump();
  EXPECT_EQ(restored.value["message"], "已恢复所选备份。");
  // The restore backed up the DeepSeek files it replaced first.
  EXPECT_NE(restored.value["backup"]["name"], answer.value["backup"]["name"]);
  EXPECT_EQ(file_text(codex / "backups" / restored.value["backup"]["name"].get<std::string>() /
                      "config.toml"),
            config);
  EXPECT_EQ(restored.value["config"]["status"], "已配置 newapi / gpt-4o-mini");
  EXPECT_EQ(file_text(codex / "config.toml"), newapi_config);
  EXPECT_FALSE(fs::exists(codex / "models.json"));  // the backup had none
}

TEST_F(ConfigFlows, DeepSeekKeyTooShortTakesNoBackupAndSendsNothing) {
  // Outer white space is trimmed first: `sk-1234` is left with 7 characters and fails for its
  // length. In the next case the line break sits inside the key, where trimming cannot reach it,
  // and that has its own error code.
  expect_error(deepseek("  sk-1234 \n"), "secret_too_short", "DeepSeek API Key 看起来不完整。");
  expect_error(deepseek("sk-1234\n5678"), "secret_invalid", "DeepSeek API Key 不能包含换行。");
  // A missing Codex home also proves that no backup was made, since backups live inside it.
  EXPECT_FALSE(fs::exists(codex));
  EXPECT_EQ(server.request_count(), 0u);
}

// A reply of the script server and the error it must lead to. An empty `message` leaves the text
// unchecked, for cases where the code is enough.
struct ScriptCase {
  const char* what;
  Reply reply;
  std::string code;
  std::string message;
};

TEST_F(ConfigFlows, ScriptServerFaultsLeaveTheHomeUntouched) {
  const std::string not_found = "没有在官方脚本中找到 models.json 模板。";
  const std::string incompatible = "官方脚本格式暂时不兼容。";
  std::vector<ScriptCase> cases;
  // A success status proves nothing about the content: a maintenance page has no catalogue in it
  // and must be refused for that.
  cases.push_back({"html page with status 200",
                   Reply{.headers = {{"Content-Type", "text/html"}},
                         .body = "<!doctype html><title>Maintenance</title>"},
                   "official_catalog_missing", not_found});
  // The opening line of the here-document is found but its end is not. The code is the same as for
  // a page without any template; the message tells the two apart.
  cases.push_back({"no closing line",
                   Reply::text(200, "cat > \"$TMP_MODELS\" <<'CODEX_MODELS_JSON'\n" + kCatalogue),
                   "official_catalog_missing", incompatible});
  // This catalogue is valid JSON but lacks deepseek-v4-flash, the model the write would select.
  cases.push_back({"catalogue without the flash model",
                   Reply::text(200, setup_script(R"({"models":[{"slug":"deepseek-v4-pro"}]})")),
                   "official_catalog_invalid",
                   "官方模型目录中没有 deepseek-v4-flash，已停止写入。"});
  cases.push_back({"catalogue that is not JSON", Reply::text(200, setup_script("{models: [}")),
                   "json_error", ""});
  cases.push_back({"404", Reply::text(404, "not here"), "network_error", "网络请求没有完成。"});
  cases.push_back({"503", Reply{.status = 503, .reason = "Busy"}, "network_error", ""});
  // 17 << 20 is 17,825,792 bytes, or 17 MiB. A body of that size must end as a failed request, not
  // be accepted as a script.
  cases.push_back(
      {"gigantic body", Reply{.body = std::string(17 << 20, '#')}, "network_error", ""});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The new route replaces the one from the previous round. All rounds share one home, so a file
    // left by one case would show up in the next.
    server.route("/api-docs/codex-deepseek-setup.sh", c.reply);
    const std::size_t backups_before = backups().size();
    expect_error(deepseek(), c.code, c.message);
    EXPECT_FALSE(fs::exists(codex / "config.toml"));
    EXPECT_FALSE(fs::exists(codex / "models.json"));
    // The script is fetched before the write takes its turn: a fault there
    // leaves not even a backup behind.
    EXPECT_EQ(backups().size(), backups_before);
  }
}

TEST_F(ConfigFlows, CataloguesTheJsonReaderRefusesFailAndKeepTheHomeAsItWas) {
  // Each of these once escaped the reader as an exception and ended the
  // process half-way through the write.
  fs::create_directories(codex);
  const std::string old_config = "model = \"gpt-5\"\n[mcp_servers.docs]\ncommand = \"docs\"\n";
  const std::string old_models = R"({"models":[]})";
  {
    // Each temporary stream is closed at the end of its statement, so the bytes are on disk before
    // a command reads them.
    std::ofstream(codex / "config.toml", std::ios::binary) << old_config;
    std::ofstream(codex / "models.json", std::ios::binary) << old_models;
  }
  // The largest double is about 1.8e308, so 1e999, 22E22222 and -1e400 all overflow. The last case
  // opens 50,000 arrays, which could exhaust the stack of a reader that recurses without a limit.
  const struct {
    const char* what;
    std::string catalogue;
  } cases[] = {
      {"a number too large for a double",
       R"({"models":[{"slug":"deepseek-v4-flash","context_window":1e999}]})"},
      {"a bare overflowing number", "22E22222"},
      {"a negative overflow", R"({"models":[{"slug":"deepseek-v4-flash","x":-1e400}]})"},
      {"nesting far deeper than any catalogue", std::string(50000, '[') + std::string(50000, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.route("/api-docs/codex-deepseek-setup.sh", Reply::text(200, setup_script(c.catalogue)));
    const std::size_t backups_before = backups().size();
    expect_error(deepseek(), "json_error", "服务返回的数据格式不符合预期。");
    EXPECT_EQ(file_text(codex / "config.toml"), old_config);
    EXPECT_EQ(file_text(codex / "models.json"), old_models);
    // The catalogue is read before the write takes its turn: nothing is
    // left behind, not even a backup.
    ASSERT_EQ(backups().size(), backups_before);
  }
}

TEST_F(ConfigFlows, ScriptRedirectsBeyondTheLimitFail) {
  // Four redirects fail and three succeed, which fixes the limit from both sides. The target
  // serves a good script, so the length of the chain is the sole reason for the failure.
  server.redirect_chain("/api-docs/codex-deepseek-setup.sh", 4, "/script");
  server.route("/script", Reply::text(200, setup_script()));
  expect_error(deepseek(), "network_error");
  EXPECT_FALSE(fs::exists(codex / "config.toml"));

  server.redirect_chain("/api-docs/codex-deepseek-setup.sh", 3, "/script");
  EXPECT_TRUE(deepseek().succeeded());
}

TEST_F(ConfigFlows, RedirectHopsOutsideTheAllowedHostsAreNeverFollowed) {
  // The same server under a name that is not on the list: a hop there must
  // not be requested, let alone its content used.
  const std::string elsewhere = "https://localhost:" + std::to_string(server.port());
  // The content behind the forbidden hops is usable on purpose: following one would yield a
  // working script or the model `planted`, not some other error.
  server.route("/elsewhere/script", Reply::text(200, setup_script()));
  server.route("/elsewhere/models", Reply::text(200, R"({"data":[{"id":"planted"}]})"));
  // The script's first hop stays on the allowed host and the second leaves it, so checking just
  // the first target would not be enough. The model list leaves at its first hop.
  server.route("/api-docs/codex-deepseek-setup.sh", Reply::redirect("/hop"));
  server.route("/hop", Reply::redirect(elsewhere + "/elsewhere/script"));
  server.route("/v1/models", Reply::redirect(elsewhere + "/elsewhere/models"));

  expect_error(deepseek(), "host_not_allowed", "服务地址不在允许列表中。");
  EXPECT_FALSE(fs::exists(codex / "config.toml"));
  const Answer listed = models(kRelayToken);
  // The same refusal takes two forms: the DeepSeek write fails as a command, while the model list
  // succeeds with `ok` false and puts the reason in its message.
  ASSERT_TRUE(listed.succeeded()) << listed.value.dump();
  EXPECT_EQ(listed.value["ok"], false);
  EXPECT_EQ(listed.value["models"], Json::array());
  EXPECT_EQ(listed.value["message"], "服务地址不在允许列表中。");
  // The answers alone cannot show that no request was sent, so the server's own record is
  // searched.
  for (const RecordedRequest& request : server.requests()) {
    EXPECT_FALSE(request.path.starts_with("/elsewhere")) << request.path;
  }
}

TEST_F(ConfigFlows, ScriptBytesThatAreNotUtf8AreReplacedAroundTheCatalogue) {
  // 0xe9 is é in Latin-1, and 0xff and 0xfe cannot occur in UTF-8. They stand in a comment before
  // the catalogue, which must still arrive byte for byte.
  server.route("/api-docs/codex-deepseek-setup.sh",
               Reply::text(200, "# caf\xe9 \xff\xfe\n" + setup_script()));
  ASSERT_TRUE(deepseek().succeeded());
  EXPECT_EQ(file_text(codex / "models.json"), kCatalogue);
}

TEST_F(ConfigFlows, ScriptUrlOutsideTheAllowedHostsIsRefusedBeforeAnyRequest) {
  // The commands work with the context's current settings, so a change made after the dispatcher
  // was built counts.
  t.ctx.settings.deepseek_setup_script_url = "https://cdn.example.net/api-docs/x.sh";
  expect_error(deepseek(), "host_not_allowed");
  // Plain http has its own error code, even for a loopback address.
  t.ctx.settings.deepseek_setup_script_url = "http://127.0.0.1:1/x.sh";
  expect_error(deepseek(), "https_required");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ConfigFlows, AFailedDeepSeekWriteRestoresTheOldFiles) {
  // config.toml that is not UTF-8 cannot be edited: the write fails and the
  // files are as the backup has them.
  fs::create_directories(codex);
  // Here 0xe9 is followed by a quote, so it does not form a valid UTF-8 sequence.
  const std::string latin1 = "model = \"caf\xe9\"\n";
  {
    std::ofstream(codex / "config.toml", std::ios::binary) << latin1;
    std::ofstream(codex / "models.json", std::ios::binary) << "[\"old\"]";
  }
  expect_error(deepseek(), "file_error");
  EXPECT_EQ(file_text(codex / "config.toml"), latin1);
  EXPECT_EQ(file_text(codex / "models.json"), "[\"old\"]");
  // Unlike a fault of the script server, this failure comes after the write has taken its turn, so
  // one backup exists.
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(file_text(backups().front() / "config.toml"), latin1);
}

// ---- NewAPI ----

TEST_F(ConfigFlows, NewApiStatusReadsTheTenFields) {
  const Answer answer = run("get_newapi_status");
  ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
  Json expected = Json::parse(R"({"reachable":true,"version":"v0.9.0","systemName":"Relay",
      "passwordLoginEnabled":true,"turnstileCheck":false,"emailVerification":false,
      "quotaPerUnit":500000,"quotaDisplayType":"USD","displayInCurrency":true,
      "currencySymbol":"$","docsLink":"https://docs.example/relay",
      "message":"已读取公开服务状态。"})");
  // Both URLs hold the server's port, so they cannot be part of the literal.
  expected["baseUrl"] = server.base_url();
  expected["apiBaseUrl"] = server.base_url() + "/v1";
  Json got = answer.value;
  // The time differs with every run. It is taken out before the comparison and checked on its own:
  // it must not carry Z, the mark for UTC.
  const std::string checked_at = got["checkedAt"];
  got.erase("checkedAt");
  // nlohmann::json keeps object keys sorted, so parsing both sides again makes the order of the
  // fields irrelevant.
  EXPECT_EQ(nlohmann::json::parse(got.dump()), nlohmann::json::parse(expected.dump()));
  EXPECT_EQ(checked_at.find('Z'), std::string::npos);
  // The status is public, and reading it must not send any credentials.
  EXPECT_EQ(server.requests().front().header("Authorization"), std::nullopt);
}

// The command succeeds in each of these cases, so the verdict on the relay lies in `reachable`.
struct StatusCase {
  const char* what;
  Reply reply;
  bool reachable;
  std::string message;  // empty: only checks that a message is there
};

TEST_F(ConfigFlows, NewApiStatusOfAMisbehavingRelayIsAnAnswer) {
  std::vector<StatusCase> cases;
  // The relay's own phrase, `Relay Busy`, must not appear in the message; the standard phrase for
  // 503 takes its place.
  cases.push_back({"503 with its own phrase", Reply{.status = 503, .reason = "Relay Busy"}, false,
                   "服务返回 HTTP 503 Service Unavailable。"});
  cases.push_back({"404", Reply::text(404, "{}"), false, "服务返回 HTTP 404 Not Found。"});
  // 599 has no standard phrase, so the message shows a fixed placeholder after the number.
  cases.push_back({"a code without a phrase", Reply{.status = 599}, false,
                   "服务返回 HTTP 599 <unknown status code>。"});
  // An array is valid JSON but has no fields to read. The relay counts as reachable and the fields
  // come back null.
  cases.push_back({"empty JSON array", Reply::text(200, "[]"), true, "已读取公开服务状态。"});
  cases.push_back({"gigantic body", Reply{.body = std::string(17 << 20, ' ')}, false, ""});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.route("/api/status", c.reply);
    const Answer answer = run("get_newapi_status");
    ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
    EXPECT_EQ(answer.value["reachable"], c.reachable);
    EXPECT_TRUE(answer.value["systemName"].is_null());
    EXPECT_TRUE(answer.value["quotaPerUnit"].is_null());
    if (!c.message.empty()) {
      EXPECT_EQ(answer.value["message"], c.message);
    }
    EXPECT_FALSE(answer.value["message"].get<std::string>().empty());
  }
}

TEST_F(ConfigFlows, NewApiStatusRedirectsBeyondTheLimitAreUnreachable) {
  // This chain is one hop longer than the script fetch accepts. Here the result is an unreachable
  // relay, not a failed command.
  server.redirect_chain("/api/status", 4, "/status-final");
  server.route("/status-final", Reply::text(200, kStatusBody));
  const Answer answer = run("get_newapi_status");
  ASSERT_TRUE(answer.succeeded());
  EXPECT_EQ(answer.value["reachable"], false);
}

TEST_F(ConfigFlows, NewApiStatusBodiesThatAreNotJsonFailTheCommand) {
  // A success status with an unreadable body fails the command, while an HTTP error status is an
  // answer. The second body looks like JSON, but its string holds bytes that are not UTF-8.
  for (const std::string& body :
       {std::string("<html><body>Welcome</body></html>"), std::string("{\"data\":\"\xff\xfe\"}")}) {
    server.route("/api/status", Reply{.headers = {{"Content-Type", "text/html"}}, .body = body});
    expect_error(run("get_newapi_status"), "network_error", "网络请求没有完成。");
  }
}

TEST_F(ConfigFlows, NewApiStatusOfASilentRelayTimesOutAsUnreachable) {
  // The relay does not reply, so this test runs for as long as the client waits before it gives
  // up.
  server.route("/api/status", Reply{.silent = true});
  const Answer answer = run("get_newapi_status");
  ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
  EXPECT_EQ(answer.value["reachable"], false);
  EXPECT_FALSE(answer.value["message"].get<std::string>().empty());
}

TEST_F(ConfigFlows, ModelListSendsTheTrimmedTokenAndKeepsTheRelaysOrder) {
  const Answer answer = models("  " + kRelayToken + "\t\n");
  ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
  // The order is the relay's own: sorting by name would put deepseek-chat first.
  EXPECT_EQ(answer.value, Json::parse(R"({"ok":true,"models":["gpt-4o-mini","deepseek-chat"],
                                          "message":"已读取可用模型。"})"));
  // The header must hold the bare token; the tab and line end from the paste may not reach it.
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer " + kRelayToken);
}

TEST_F(ConfigFlows, ModelListAnswersForRefusalsAndEmptyLists) {
  // A token the relay rejects is an answer with `ok` false, not an error, and the message passes
  // on the HTTP status.
  const Answer refused = models("sk-wrong-token-00000000000");
  ASSERT_TRUE(refused.succeeded());
  EXPECT_EQ(refused.value, Json::parse(R"({"ok":false,"models":[],
                                           "message":"模型接口返回 HTTP 401 Unauthorized。"})"));

  // An empty array, an answer without `data` and an entry whose id is a number all come to the
  // same: no usable model names.
  for (const char* body : {R"({"data":[]})", R"({"object":"list"})", R"({"data":[{"id":5}]})"}) {
    server.route("/v1/models", Reply::text(200, body));
    const Answer empty = models(kRelayToken);
    ASSERT_TRUE(empty.succeeded());
    EXPECT_EQ(empty.value,
              Json::parse(R"({"ok":false,"models":[],"message":"服务返回的模型列表为空。"})"));
  }

  // A body that is not JSON at all is an error, even though it came with status 200.
  server.route("/v1/models", Reply::text(200, "<html>login</html>"));
  expect_error(models(kRelayToken), "network_error");
}

TEST_F(ConfigFlows, ModelListMasksTheTokenARelayEchoesInAnId) {
  server.route("/v1/models", Reply::text(200, R"({"data":[{"id":"gpt-4o"},{"id":"echo-)" +
                                                  kRelayToken + R"("}]})"));
  const Answer answer = models(kRelayToken);  // the fixture looks for the token in the answer
  ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
  // The entry stays in the list with its token masked; the harmless id before it is unchanged.
  EXPECT_EQ(answer.value["models"],
            Json::array({"gpt-4o", "echo-" + codexconfig::masked_secret(kRelayToken)}));
}

TEST_F(ConfigFlows, ModelListRefusesAShortTokenBeforeSendingIt) {
  // Seven characters remain after trimming. The refusal must come before the request, so that the
  // token does not leave the machine.
  expect_error(models("  sk-1234  "), "secret_too_short", "NewAPI Token 看起来不完整。");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ConfigFlows, NewApiWriteKeepsModelsJsonAndWritesTheModelTrimmed) {
  fs::create_directories(codex);
  // The odd spacing and the final line end are deliberate: a file that was parsed and written
  // again would not compare equal.
  std::ofstream(codex / "models.json", std::ios::binary) << "{ \"models\": [] }\n";
  // Only the outer spaces go; the one inside `my model` is part of the name and stays.
  const Answer answer = newapi(kRelayToken + "\n", " my model ");
  ASSERT_TRUE(answer.succeeded()) << answer.value.dump();
  EXPECT_EQ(answer.value["message"], "NewAPI 配置已写入，并已重新读取配置文件。");
  EXPECT_EQ(answer.value["config"]["status"], "已配置 newapi / my model");
  EXPECT_EQ(file_text(codex / "models.json"), "{ \"models\": [] }\n");
  const std::string config = file_text(codex / "config.toml");
  // The relay's address in the config ends in /v1, unlike the plain server URL in the settings.
  EXPECT_NE(config.find("base_url = \"" + server.base_url() + "/v1\""), std::string::npos);
  EXPECT_NE(config.find("experimental_bearer_token = \"" + kRelayToken + "\"\n"),
            std::string::npos);
}

TEST_F(ConfigFlows, NewApiWriteRefusesBadModelNamesBeforeTouchingAnything) {
  // The names fail for different reasons: 121 letters are too many, two spaces leave nothing after
  // trimming, and a quote of either kind is not accepted.
  for (const std::string& model :
       {std::string(121, 'm'), std::string("  "), std::string("a\"b"), std::string("it's")}) {
    expect_error(newapi(kRelayToken, model), "model_invalid", "模型名称不符合预期。");
  }
  expect_error(newapi("sk-9z", "m"), "secret_too_short");
  EXPECT_FALSE(fs::exists(codex));
}

// ---- two writers at once ----

// config.toml as the DeepSeek write (with kDeepSeekKey) or the relay write
// (with kRelayToken) leaves `text`.
std::string deepseek_written_over(std::string_view text, const Settings& settings) {
  // The expected text comes from the same edit functions the commands use, so these tests judge
  // the order of the writes, not the edit itself. The result is dereferenced without a check:
  // `text` must be one the edit can handle.
  return *cxa::codexconfig::apply_provider_edit(
      text, cxa::codexconfig::provider_config_edit({.provider_id = "deepseek",
                                                    .model = "deepseek-v4-flash",
                                                    .base_url = settings.deepseek_api_base_url,
                                                    .wire_api = "responses",
                                                    .token = kDeepSeekKey}));
}

// Over the DeepSeek line's file, the relay write drops its catalogue setting
// (the test's models are not in that catalogue).
std::string newapi_written_over(std::string_view text, const std::string& base_url,
                                const std::string& model) {
  // The flag follows the text: it is false for a file DeepSeek has not written to, and true once
  // the DeepSeek line's catalogue setting is in it.
  const bool over_deepseek =
      text.find("model_catalog_json = \"~/.codex/models.json\"") != std::string_view::npos;
  return *cxa::codexconfig::apply_provider_edit(
      text, cxa::codexconfig::provider_config_edit({.provider_id = "newapi",
                                                    .model = model,
                                                    .base_url = base_url,
                                                    .wire_api = "responses",
                                                    .token = kRelayToken,
                                                    .drops_catalogue = over_deepseek}));
}

TEST_F(ConfigFlows, ADeepSeekWriteOnThePoolAndANewApiWriteOnThisThreadLeaveCompleteFiles) {
  // This test goes past the wrappers, so it names its secrets itself for the search at teardown.
  secrets_used = {kDeepSeekKey, kRelayToken};
  const std::string before = "# mine\nsandbox_mode = \"workspace-write\"\n";
  const auto with_deepseek = [&](std::string_view text) {
    return deepseek_written_over(text, t.ctx.settings);
  };
  const auto with_newapi = [&](std::string_view text) {
    return newapi_written_over(text, server.url("/v1"), "m");
  };
  // A writer plans from `before` or from the other's finished result. The first two versions arise
  // when both read `before` and one replacement lands last, the other two when the writers run one
  // after the other.
  const std::vector<std::string> outcomes = {with_deepseek(before), with_newapi(before),
                                             with_newapi(with_deepseek(before)),
                                             with_deepseek(with_newapi(before))};
  // The interleaving differs from run to run; several rounds give more than one order a chance.
  for (int round = 0; round < 6; ++round) {
    // Each round starts again from `before` and without models.json. Starting from the last
    // round's result would lead to texts that are not in `outcomes`.
    fs::create_directories(codex);
    std::ofstream(codex / "config.toml", std::ios::binary | std::ios::trunc) << before;
    fs::remove(codex / "models.json");

    std::promise<Answer> deepseek_done;
    auto deepseek_answer = deepseek_done.get_future();
    // This returns while the write goes on in the pool; the callback hands its answer over through
    // the promise. The call below then runs the relay write on this thread.
    dispatcher.dispatch("write_deepseek_config", {{"apiKey", kDeepSeekKey}},
                        [&](Answer a) { deepseek_done.set_value(std::move(a)); });
    const Answer newapi_answer =
        call(dispatcher, "write_newapi_config", {{"token", kRelayToken}, {"model", "m"}});
    ASSERT_TRUE(newapi_answer.succeeded()) << newapi_answer.value.dump();
    // Waiting for this answer comes before reading any file: until then the DeepSeek write may
    // still be replacing them.
    ASSERT_TRUE(deepseek_answer.get().succeeded());

    // Each writer read the file and replaced it whole: the result is one of
    // the complete versions their two orders can produce, never a mixture.
    const std::string result = file_text(codex / "config.toml");
    EXPECT_TRUE(std::ranges::find(outcomes, result) != outcomes.end()) << result;
    // The relay write leaves models.json alone, so the catalogue must be there in either order.
    EXPECT_EQ(file_text(codex / "models.json"), kCatalogue);
  }
}

// ---- one change of the Codex home at a time ----

// A DeepSeek write held at its script fetch waits for nothing and holds up
// nothing: a restore and a NewAPI write dispatched meanwhile both answer.
// Once the fetch ends, the DeepSeek write takes its turn and plans from the
// files as the others left them, so config.toml is the whole result of the
// last change over one of the two orders of the others, never a mixture.
TEST(ConfigWriteTurns, AWriteHeldAtItsFetchLetsTheOthersGoFirstAndWritesOverTheirResult) {
  HttpsServer server;
  serve_relay_and_script(server);
  std::promise<void> release;
  // A shared future lets the route handler wait on it again if the script is requested more than
  // once.
  const std::shared_future<void> released = release.get_future().share();
  std::promise<void> fetching;
  std::atomic<bool> fetch_seen = false;
  server.route("/api-docs/codex-deepseek-setup.sh", [&](const RecordedRequest&) {
    // Setting a promise twice throws, so the exchange lets just the first request report that the
    // fetch has begun.
    if (!fetch_seen.exchange(true)) fetching.set_value();
    released.wait();
    return Reply::text(200, setup_script());
  });
  TestContext t{server.base_url(), TestContextOptions{.pool_threads = 2}};
  // Declared before the dispatcher that uses its context, so it also outlives it.
  IoLoop loop;
  Dispatcher dispatcher{t.ctx, app::command_table(t.session, t.sessions), &loop.context()};
  const fs::path codex = t.home.codex_home();

  // This write finds no config.toml, so its backup records an empty home. Restoring it later takes
  // config.toml away again.
  const Answer first =
      call(dispatcher, "write_newapi_config", {{"token", kRelayToken}, {"model", "first"}});
  ASSERT_TRUE(first.succeeded()) << first.value.dump();
  const std::string empty_backup = first.value["backup"]["name"];

  std::promise<Answer> deepseek_done;
  dispatcher.dispatch("write_deepseek_config", {{"apiKey", kDeepSeekKey}},
                      [&](Answer a) { deepseek_done.set_value(std::move(a)); });
  // Without this wait, the other two commands could finish before the DeepSeek write had started,
  // and the test would prove nothing.
  fetching.get_future().wait();

  std::promise<Answer> restore_done;
  std::promise<Answer> newapi_done;
  dispatcher.dispatch("restore_backup", {{"backupName", empty_backup}},
                      [&](Answer a) { restore_done.set_value(std::move(a)); });
  dispatcher.dispatch("write_newapi_config", {{"token", kRelayToken}, {"model", "second"}},
                      [&](Answer a) { newapi_done.set_value(std::move(a)); });
  // Both answers are awaited while the script fetch is still held. If the DeepSeek write already
  // had its turn, the test would hang here.
  const Answer restored = restore_done.get_future().get();
  const Answer second = newapi_done.get_future().get();
  ASSERT_TRUE(restored.succeeded()) << restored.value.dump();
  ASSERT_TRUE(second.succeeded()) << second.value.dump();

  release.set_value();
  const Answer deepseek = deepseek_done.get_future().get();
  ASSERT_TRUE(deepseek.succeeded()) << deepseek.value.dump();

  // If the restore goes first, the relay write starts from no file and DeepSeek writes over its
  // result. If the relay write goes first, the restore removes config.toml and DeepSeek starts
  // from an empty text. The model `first` is gone either way.
  const std::string with_second = newapi_written_over("", server.url("/v1"), "second");
  const std::vector<std::string> outcomes = {deepseek_written_over(with_second, t.ctx.settings),
                                             deepseek_written_over("", t.ctx.settings)};
  const std::string result = file_text(codex / "config.toml");
  EXPECT_TRUE(std::ranges::find(outcomes, result) != outcomes.end()) << result;
  EXPECT_EQ(file_text(codex / "models.json"), kCatalogue);
  // This test does not use the fixture, so it has to search the home for the key itself.
  EXPECT_EQ(files_leaking(t.home.home(), kDeepSeekKey), std::vector<fs::path>{});
}

}  // namespace
}  // namespace cxa::test::codex_config
