// The live test against the pinned Codex CLI as the judge: for each way a
// line can behave (a fake Responses endpoint per row), one `codex exec` turn
// and one live test, and they must agree on whether the line works. The
// assistant's own run of the installed Codex (here the pinned one) must
// reach the same verdict and leave nothing behind. The table of outcomes is
// printed, with each side's time to its verdict. The proxy rows put a proxy
// (a dead one, a tunnelling one) in the Codex home's .env, in the
// environment or in both; all three sides must take the same path and, where
// the row names one, give the same diagnosis.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "providercheck/codex_run.hpp"
#include "providercheck/commands.hpp"
#include "support/codex_cli.hpp"
#include "support/connect_proxy.hpp"
#include "support/fake_responses.hpp"
#include "support/https_server.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_home.hpp"
#include "support/test_ca.hpp"
#include "support/test_context.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kGoodKey = "relay-good-key-0123456789abcdef";
const std::string kModel = "gpt-5.5";  // known to Codex 0.169's bundled catalogue

std::string sse(const Json& event) {
  return "event: " + event["type"].get<std::string>() + "\ndata: " + event.dump() + "\n\n";
}

Reply event_stream(std::string body) {
  return Reply{.headers = {{"Content-Type", "text/event-stream"}},
               .body = std::move(body),
               .framing = Reply::Framing::chunked};
}

Reply answer() { return event_stream(responses_event_stream("pong")); }

Reply error_reply(int status, const std::string& message) {
  return Reply::text(status, Json{{"error", {{"message", message}}}}.dump());
}

Reply html(int status, const std::string& page) {
  return Reply{.status = status, .headers = {{"Content-Type", "text/html"}}, .body = page};
}

const Json kCreated = {{"type", "response.created"},
                       {"response", {{"id", "resp_1"}, {"status", "in_progress"}}}};

// The answer as a whole message item only, without text deltas.
Reply whole_item_answer() {
  std::string stream = responses_event_stream("pong");
  std::string kept;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t end = stream.find("\n\n", at) + 2;
    const std::string event = stream.substr(at, end - at);
    if (event.find("response.output_text.delta") == std::string::npos) kept += event;
    at = end;
  }
  return event_stream(kept);
}

// Reasoning for longer than the live test's overall limit, then the answer.
Reply slow_thinker() {
  const std::string thinking = sse({{"type", "response.reasoning_summary_text.delta"},
                                    {"item_id", "rs_1"},
                                    {"output_index", 0},
                                    {"summary_index", 0},
                                    {"delta", "…"}});
  std::string body = sse(kCreated);
  for (int i = 0; i < 25; ++i) body += thinking;
  std::string rest = responses_event_stream("pong");
  rest.erase(0, rest.find("\n\n") + 2);  // its own response.created
  Reply reply = event_stream(body + rest);
  reply.chunk_size = thinking.size();
  reply.chunk_delay = 100ms;
  return reply;
}

Reply stall_after_head() {
  Reply reply = event_stream(sse(kCreated) + responses_event_stream("pong"));
  reply.chunk_size = sse(kCreated).size();
  reply.chunk_delay = 10min;
  return reply;
}

Reply failed_response() {
  return event_stream(sse(kCreated) +
                      sse({{"type", "response.failed"},
                           {"response",
                            {{"id", "resp_1"},
                             {"status", "failed"},
                             {"error", {{"code", "server_error"}, {"message", "boom"}}}}}}));
}

bool has(const RecordedRequest& request, const char* member) {
  const Json body = Json::parse(request.body, nullptr, false);
  return body.is_object() && body.contains(member);
}

struct Row {
  std::string behaviour;
  // The provider table's credential lines, and the .env of the Codex home.
  std::string credential_lines = "experimental_bearer_token = \"" + kGoodKey + "\"\n";
  std::string env_file{};
  Handler handler;
  // The proxy rows: the environment of all three sides (NO_PROXY is unset
  // unless named here), the line at a host only the tunnelling proxy knows,
  // and the diagnosis both the probe and the run must give ("": none).
  std::optional<EnvChanges> environment = std::nullopt;
  bool proxy_only_host = false;
  std::string diagnosis{};
};

std::vector<Row> rows() {
  const auto when_keyed = [](Reply reply) -> Handler {
    return [reply](const RecordedRequest& request) {
      if (request.header("Authorization") != "Bearer " + kGoodKey) {
        return error_reply(401, "invalid api key");
      }
      return reply;
    };
  };
  return {
      {.behaviour = "answers", .handler = when_keyed(answer())},
      {.behaviour = "env_key and bearer token: the env_key's key is the good one",
       .credential_lines = "env_key = \"RELAY_KEY\"\nexperimental_bearer_token = \"wrong\"\n",
       .env_file = "RELAY_KEY=" + kGoodKey + "\n",
       .handler = when_keyed(answer())},
      {.behaviour = "env_key and bearer token: the bearer token's key is the good one",
       .credential_lines =
           "env_key = \"RELAY_KEY\"\nexperimental_bearer_token = \"" + kGoodKey + "\"\n",
       .env_file = "RELAY_KEY=wrong\n",
       .handler = when_keyed(answer())},
      {.behaviour = "refuses requests that carry tools",
       .handler =
           [](const RecordedRequest& request) {
             return has(request, "tools") ? error_reply(400, "tools are not supported") : answer();
           }},
      {.behaviour = "refuses max_output_tokens",
       .handler =
           [](const RecordedRequest& request) {
             return has(request, "max_output_tokens")
                        ? error_reply(400, "Unsupported parameter: 'max_output_tokens'")
                        : answer();
           }},
      {.behaviour = "ends incomplete when capped",
       .handler =
           [](const RecordedRequest& request) {
             return has(request, "max_output_tokens")
                        ? event_stream(
                              sse(kCreated) +
                              sse({{"type", "response.incomplete"},
                                   {"response",
                                    {{"id", "resp_1"},
                                     {"status", "incomplete"},
                                     {"incomplete_details", {{"reason", "max_output_tokens"}}}}}}))
                        : answer();
           }},
      {.behaviour = "key refused (401)", .handler = when_keyed(error_reply(401, "bad key"))},
      {.behaviour = "no such route (404)",
       .handler = when_keyed(Reply::text(404, "404 page not found"))},
      {.behaviour = "web page with 200",
       .handler = when_keyed(html(200, "<!doctype html><title>New API</title><div id=root>"))},
      {.behaviour = "web page with 500",
       .handler = when_keyed(html(500, "<html><title>Internal Error</title></html>"))},
      {.behaviour = "Cloudflare block page (403)",
       .handler =
           when_keyed(html(403, "<!DOCTYPE html><title>Attention Required! | Cloudflare</title>"))},
      {.behaviour = "response.failed", .handler = when_keyed(failed_response())},
      {.behaviour = "stalls after its head", .handler = when_keyed(stall_after_head())},
      {.behaviour = "thinks past the test's limit, then answers",
       .handler = when_keyed(slow_thinker())},
      {.behaviour = "answer only as a whole message item",
       .handler = when_keyed(whole_item_answer())},
  };
}

// The rows of the path a request takes: `tunnel` carries CONNECTs (and knows
// the proxy-only host), `dead` is a proxy address nothing listens on.
std::vector<Row> proxy_rows(const std::string& tunnel, const std::string& dead) {
  const auto keyed = [](const RecordedRequest& request) {
    if (request.header("Authorization") != "Bearer " + kGoodKey) {
      return error_reply(401, "invalid api key");
    }
    return answer();
  };
  const EnvChanges none{{"NO_PROXY", std::nullopt}, {"no_proxy", std::nullopt}};
  EnvChanges environment_proxy = none;
  environment_proxy.emplace_back("HTTPS_PROXY", tunnel);
  EnvChanges environment_dead = none;
  environment_dead.emplace_back("HTTPS_PROXY", dead);
  return {
      {.behaviour = "proxy: a dead proxy in .env",
       .env_file = "HTTPS_PROXY=" + dead + "\n",
       .handler = keyed,
       .environment = none,
       .diagnosis = "proxy_unreachable"},
      {.behaviour = "proxy: the line is reachable only through .env's proxy",
       .env_file = "HTTPS_PROXY=" + tunnel + "\n",
       .handler = keyed,
       .environment = none,
       .proxy_only_host = true},
      {.behaviour = "proxy: NO_PROXY exempts the line from a dead proxy",
       .env_file = "HTTPS_PROXY=" + dead + "\nNO_PROXY=127.0.0.1\n",
       .handler = keyed,
       .environment = none},
      {.behaviour = "proxy: in the environment only",
       .handler = keyed,
       .environment = environment_proxy,
       .proxy_only_host = true},
      {.behaviour = "proxy: both set, .env's (tunnelling) replaces the environment's (dead)",
       .env_file = "HTTPS_PROXY=" + tunnel + "\n",
       .handler = keyed,
       .environment = environment_dead,
       .proxy_only_host = true},
  };
}

std::string provider_config(const std::string& base_url, const Row& row) {
  // Codex's retries and its 300 s idle limit are shortened, or a failing
  // row would take minutes; what counts is that it fails at all.
  return "model = \"" + kModel +
         "\"\nmodel_provider = \"relay\"\n\n[model_providers.relay]\nname = \"relay\"\n"
         "base_url = \"" +
         base_url + "\"\nwire_api = \"responses\"\n" + row.credential_lines +
         "request_max_retries = 0\nstream_max_retries = 0\nstream_idle_timeout_ms = 4000\n";
}

void write_home(const TempHome& home, const std::string& base_url, const Row& row) {
  fs::create_directories(home.codex_home());
  std::ofstream(home.codex_home() / "config.toml") << provider_config(base_url, row);
  if (!row.env_file.empty()) std::ofstream(home.codex_home() / ".env") << row.env_file;
}

std::int64_t ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

TEST(LiveTestAgreement, TheProbeAndTheInstalledCodexAgreeOnEveryRow) {
  ASSERT_TRUE(codex_cli_installed());
  HttpsServer server;
  const ConnectProxy tunnel(ConnectProxy::Mode::tunnel,
                            {{std::string(kProxyOnlyHost), "127.0.0.1"}});
  std::vector<Row> table = rows();
  for (Row& row : proxy_rows(tunnel.url(), ConnectProxy::dead_url())) {
    table.push_back(std::move(row));
  }
  std::cout << "| fake behaviour | Codex | Codex ms | probe | probe ms | Codex run | run ms |\n"
               "|---|---|---|---|---|---|---|\n";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Row& row = table[i];
    const std::string base = "/row" + std::to_string(i) + "/v1";
    server.route(base + "/responses", row.handler);
    const std::string line_url =
        row.proxy_only_host
            ? "https://" + std::string(kProxyOnlyHost) + ":" + std::to_string(server.port()) + base
            : server.url(base);

    // Codex, in a home of its own. A run that waits for the network would
    // retry for minutes: a quarter of a minute says as much.
    TempHome codex_home;
    write_home(codex_home, line_url, row);
    TempDir workdir;
    auto started = std::chrono::steady_clock::now();
    const CodexRun run =
        run_codex(codex_home.home(), codex_exec_args(workdir.path(), "say hi"),
                  row.environment.value_or(EnvChanges{}),
                  row.environment ? std::chrono::seconds(15) : std::chrono::seconds(60));
    const std::int64_t codex_ms = ms_since(started);
    const bool codex_works = run.exit_code == 0 && !run.agent_messages().empty();

    // The probe, on the same configuration.
    TestContext t(server.base_url());
    t.ctx.settings.live_test_idle = 1s;
    t.ctx.settings.live_test_total = 1500ms;
    t.ctx.settings.allowed_hosts.emplace_back(kProxyOnlyHost);
    write_home(t.home, line_url, row);
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    for (const auto& [name, value] : row.environment.value_or(EnvChanges{})) {
      environment.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    started = std::chrono::steady_clock::now();
    const auto probe = run_task(providercheck::test_provider_connection(t.ctx));
    const std::int64_t probe_ms = ms_since(started);
    const bool probe_works = probe && probe->ok;
    const std::string verdict =
        !probe ? "refused: " + std::string(probe.error().code())
               : (probe->ok ? "ok" : "not ok") +
                     (probe->diagnosis ? " (" + probe->diagnosis->code + ")" : std::string());

    // The assistant's run of the installed Codex, in the probe's home.
    const fs::path installed = t.home.home() / ".local" / "bin" / "codex";
    fs::create_directories(installed.parent_path());
    fs::create_symlink(codex_cli_path(), installed);
    const ScopedEnv ca_file("SSL_CERT_FILE", test_ca().ca_pem.string());
    const ScopedEnv codex_ca("CODEX_CA_CERTIFICATE", test_ca().ca_pem.string());
    const ScopedEnv no_proxy("NO_PROXY", row.environment
                                             ? std::nullopt
                                             : std::optional<std::string>("127.0.0.1,localhost"));
    // Codex's limits for the run: its start, the slow thinker's answer and
    // its own idle limit fit well inside them.
    t.ctx.settings.live_test_idle = 4s;
    t.ctx.settings.live_test_total = 30s;
    started = std::chrono::steady_clock::now();
    const auto codex_run = run_task(providercheck::run_codex_live_test(t.ctx));
    const std::int64_t run_ms = ms_since(started);
    const bool run_works = codex_run && codex_run->ok;
    const std::string run_verdict =
        !codex_run
            ? "refused: " + std::string(codex_run.error().code())
            : (codex_run->ok ? "ok" : "not ok") +
                  (codex_run->diagnosis ? " (" + codex_run->diagnosis->code + ")" : std::string());

    std::cout << "| " << row.behaviour << " | " << (codex_works ? "works" : "fails") << " | "
              << codex_ms << " | " << verdict << " | " << probe_ms << " | " << run_verdict << " | "
              << run_ms << " |\n";
    EXPECT_EQ(probe_works, codex_works)
        << row.behaviour << ": probe " << verdict << "; Codex exit " << run.exit_code << "\n"
        << run.out << run.err;
    EXPECT_EQ(run_works, codex_works) << row.behaviour << ": run " << run_verdict << " "
                                      << (codex_run && codex_run->detail ? *codex_run->detail : "");
    if (codex_run && !codex_run->ok) {
      EXPECT_TRUE(codex_run->diagnosis.has_value()) << row.behaviour;
    }
    if (!row.diagnosis.empty()) {
      EXPECT_EQ(probe && probe->diagnosis ? probe->diagnosis->code : "", row.diagnosis)
          << row.behaviour;
      EXPECT_EQ(codex_run && codex_run->diagnosis ? codex_run->diagnosis->code : "", row.diagnosis)
          << row.behaviour;
    }
    if (probe && codex_run && row.environment) {
      EXPECT_EQ(probe->route, codex_run->route) << row.behaviour;
    }
    // Nothing of the run is kept: no session, no shell snapshot in the Codex home.
    EXPECT_FALSE(fs::exists(t.home.codex_home() / "sessions")) << row.behaviour;
    const fs::path snapshots = t.home.codex_home() / "shell_snapshots";
    EXPECT_TRUE(!fs::exists(snapshots) || fs::is_empty(snapshots)) << row.behaviour;
  }
}

}  // namespace
}  // namespace cxa::test
