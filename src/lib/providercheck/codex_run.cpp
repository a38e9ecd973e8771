/*
 * Runs one real turn of the installed Codex on the active provider line and turns what it prints
 * into an answer or a diagnosis. run_codex_live_test first gathers the provider, program path,
 * Codex home, route and existing snapshot names, because the process arguments, its environment
 * and the later clean-up depend on them. The output goes through read_codex_events, a reported
 * failure on to outcome_of_codex_failure, and the resulting ProbeOutcome is what diagnose judges.
 * The turn's folder lives as long as the coroutine that holds it.
 */
#include "providercheck/codex_run.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/line_route.hpp"
#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "core/json_parse.hpp"
#include "core/text.hpp"
#include "http/http_client.hpp"
#include "http/line_proxy.hpp"
#include "platform/detection.hpp"
#include "platform/process.hpp"
#include "providercheck/active_provider.hpp"
#include "providercheck/connection_test.hpp"
#include "system/dir_entry.hpp"

namespace cxa::providercheck {
namespace {

// Codex's JSON lines: a failing turn says more than this only in its logs.
constexpr std::size_t kMaxCodexOutput = std::size_t{4} << 20;

// An empty folder of its own for the turn; removed by the guard.
class TurnFolder {
 public:
  static Result<TurnFolder> make() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return fail(AppError::file_from_errno(error.value(), "temp"));
    return TurnFolder(CXA_TRY(system::make_temporary_directory(base / "cxa-codex-run-XXXXXX")));
  }
  // The source is emptied explicitly because a moved-from path has no guaranteed value; if it kept
  // the name, its destructor would delete the folder the new owner is using.
  TurnFolder(TurnFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TurnFolder& operator=(TurnFolder&&) = delete;
  TurnFolder(const TurnFolder&) = delete;
  TurnFolder& operator=(const TurnFolder&) = delete;
  ~TurnFolder() {
    // An empty path marks a moved-from guard that owns nothing.
    if (path_.empty()) return;
    // Removal is best effort: a destructor has nobody to report an error to.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  explicit TurnFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Finds the first "status " followed by exactly three digits. "unexpected status 503 Service
// Unavailable: busy" gives 503 and sets `rest` just behind the colon, at " busy". Without a colon
// `rest` is the message's end, so the body is empty. `rest` is left alone when nothing matches.
std::optional<int> status_after(std::string_view message, std::size_t& rest) {
  constexpr std::string_view kMarker = "status ";
  for (std::size_t at = message.find(kMarker); at != std::string_view::npos;
       at = message.find(kMarker, at + 1)) {
    const std::size_t digits = at + kMarker.size();
    // Too little text is left for three digits, and later matches would have even less, so the
    // search can end.
    if (digits + 3 > message.size()) break;
    const std::string_view code = message.substr(digits, 3);
    if (!std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; })) continue;
    // A fourth digit means a longer number, such as "status 5031", and not an HTTP status.
    if (digits + 3 < message.size() &&
        std::isdigit(static_cast<unsigned char>(message[digits + 3])))
      continue;
    const std::size_t colon = message.find(':', digits);
    rest = colon == std::string_view::npos ? message.size() : colon + 1;
    return std::stoi(std::string(code));
  }
  return std::nullopt;
}

}  // namespace

CXA_JSON_ANSWER(CodexRunResult, ok, provider, model, base_url, codex_path, answer, total_ms,
                diagnosis, detail, route)

std::vector<std::string> codex_run_arguments(const std::filesystem::path& workdir,
                                             std::string_view provider_id,
                                             std::chrono::milliseconds idle) {
  std::vector<std::string> args{"exec",      "--ephemeral", "--json", "--skip-git-repo-check",
                                "--sandbox", "read-only",   "-C",     workdir.string()};
  // The id becomes part of a dotted configuration key, where a dot or a quote would change which
  // key is set. For any other id the overrides are left out and the turn runs with Codex's own
  // settings.
  const bool nameable = !provider_id.empty() && std::ranges::all_of(provider_id, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
  });
  if (nameable && idle.count() > 0) {
    // For the id "newapi" and an idle time of 30000 ms the first override reads
    // model_providers.newapi.stream_idle_timeout_ms=30000. With both retry counts at 0, a failure
    // is reported at once and does not use up the total time.
    const std::string table = "model_providers." + std::string(provider_id) + ".";
    for (const std::string& setting :
         {table + "stream_idle_timeout_ms=" + std::to_string(idle.count()),
          table + "request_max_retries=0", table + "stream_max_retries=0"}) {
      args.emplace_back("-c");
      args.push_back(setting);
    }
  }
  // The prompt is the positional argument and stays behind all options.
  args.emplace_back(kCodexRunPrompt);
  return args;
}

// The plain search is a cheap way out before the events are parsed. The second test is needed
// because an answer may contain the same words; only a failure event that says them counts.
bool codex_waits_for_network(std::string_view jsonl) {
  if (jsonl.find("waiting for network") == std::string_view::npos) return false;
  const CodexRunReading reading = read_codex_events(jsonl);
  return reading.failure && reading.failure->find("waiting for network") != std::string::npos;
}

// Reads line by line and lets later events overwrite earlier ones, so the last agent message and
// the last failure remain. Lines that are not JSON objects are skipped, which also covers a last
// line cut off in the middle while the process is still writing.
CodexRunReading read_codex_events(std::string_view jsonl) {
  CodexRunReading reading;
  while (!jsonl.empty()) {
    const std::size_t end = jsonl.find('\n');
    const std::string_view line = jsonl.substr(0, end);
    jsonl.remove_prefix(end == std::string_view::npos ? jsonl.size() : end + 1);
    const auto event = parse_json(line);
    if (!event || !event->is_object()) continue;
    const std::string type = json_string_member(*event, "type").value_or("");
    if (type == "thread.started") {
      reading.thread_id = json_string_member(*event, "thread_id");
    } else if (type == "item.completed") {
      const Json* item = json_member(*event, "item");
      if (item != nullptr && json_string_member(*item, "type") == "agent_message") {
        reading.answer = json_string_member(*item, "text").value_or("");
      }
    } else if (type == "error") {
      reading.failure = json_string_member(*event, "message").value_or("error");
    } else if (type == "turn.failed") {
      const Json* error = json_member(*event, "error");
      // No error object gives "turn failed", but an error object without a message gives an empty
      // text. That is still a failure, since the optional is set; the live test later drops the
      // empty detail.
      reading.failure = error == nullptr ? std::string("turn failed")
                                         : json_string_member(*error, "message").value_or("");
    }
  }
  return reading;
}

// Tests from the most telling sign to the least, and the order matters: an HTTP status wins over
// any wording, and "error sending request: invalid certificate" becomes a TLS fault because that
// test precedes the one for unreachable hosts. Words that match nothing are passed on as the error
// body.
ProbeOutcome outcome_of_codex_failure(std::string_view message) {
  std::size_t rest = 0;
  if (const std::optional<int> status = status_after(message, rest)) {
    return ProbeOutcome{.status = status,
                        .error_body = std::string(trim_unicode_space(message.substr(rest)))};
  }
  const std::string lower = ascii_lower(message);
  const auto says = [&lower](std::string_view words) {
    return lower.find(words) != std::string::npos;
  };
  if (says("idle timeout") || says("stream disconnected") || says("timeout waiting")) {
    // The stream had begun before it stopped, so this is recorded as status 200 with a stall and
    // not as a connection that failed.
    return ProbeOutcome{.status = 200, .stalled = true};
  }
  if (says("certificate") || says("tls") || says("ssl")) {
    return ProbeOutcome{.transport = NetworkFault::tls};
  }
  if (says("error sending request") || says("connection refused") || says("dns error") ||
      says("timed out")) {
    return ProbeOutcome{.transport = NetworkFault::unreachable};
  }
  return ProbeOutcome{.error_body = std::string(message)};
}

namespace {

// The names in the Codex home's shell_snapshots folder.
std::set<std::string> snapshot_names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  // A folder that does not exist sets `error` in the constructor, so the loop does not start and
  // the set is empty. An error on the way ends the loop with the names found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

// Removes what the run of `thread_id` left in shell_snapshots and was not
// there before it.
void remove_thread_leftovers(const std::filesystem::path& folder,
                             const std::set<std::string>& before, const std::string& thread_id) {
  // Every name starts with an empty text, so without this return all snapshots added during the
  // run would go, including those of other Codex sessions.
  if (thread_id.empty()) return;
  // The names are collected before the first removal, so the folder is not changed while it is
  // being iterated.
  for (const std::string& name : snapshot_names(folder)) {
    if (!name.starts_with(thread_id) || before.contains(name)) continue;
    std::error_code ignored;
    std::filesystem::remove(folder / name, ignored);
  }
}

// One look at the line through its proxy, to tell a proxy's fault from the
// line's when Codex could not connect (its words do not say which).
Task<std::optional<AppError>> look_through_proxy(const Context& ctx, const std::string& url,
                                                 const http::LineProxy& proxy) {
  // The shorter of the idle limit and 10 seconds applies: a limit of 30 seconds gives 10, one of 5
  // stays 5.
  const http::Request request{
      .url = url,
      .headers = {},
      .total_timeout = std::min<std::chrono::milliseconds>(ctx.settings.live_test_idle,
                                                           std::chrono::seconds(10)),
      .proxy = proxy.choice(),
  };
  auto looking = http::fetch_head(ctx.settings, http::Profile::api, request);
  const auto head = co_await std::move(looking);
  // Any response head at all, whatever its status, shows that the way through the proxy works.
  if (head) co_return std::nullopt;
  co_return head.error();
}

}  // namespace

Task<Result<CodexRunResult>> run_codex_live_test(Context& ctx) {
  Result<ActiveProvider> provider =
      co_await on_pool(ctx.pool, [&] { return read_active_provider(ctx, process_env_lookup()); });
  if (!provider) co_return fail(std::move(provider).error());
  auto detecting = platform::detect_codex(ctx.platform, user_home(ctx));
  const platform::CodexDetection codex = co_await std::move(detecting);
  if (!codex.path) {
    co_return fail(AppError::user("codex_missing", "没有找到已安装的 Codex，无法用 Codex 实测。"));
  }
  auto paths = codexconfig::CodexPaths::resolve(ctx);
  if (!paths) co_return fail(std::move(paths).error());
  // The guard stays in the coroutine's frame, so the working folder outlasts the process and is
  // removed on each way out.
  auto folder = co_await on_pool(ctx.pool, [] { return TurnFolder::make(); });
  if (!folder) co_return fail(std::move(folder).error());
  const std::string url = responses_url(provider->base_url);
  const std::filesystem::path snapshots = paths->codex_dir / "shell_snapshots";
  const codexconfig::LineRoute route =
      co_await on_pool(ctx.pool, [&] { return codexconfig::line_route(*paths, url); });
  // Has to be taken before the process starts; a later list would already hold the run's own
  // snapshot and protect it from removal.
  const std::set<std::string> snapshots_before =
      co_await on_pool(ctx.pool, [&] { return snapshot_names(snapshots); });

  // The same Codex home the line was read from, whatever CODEX_HOME the
  // user has set elsewhere; no backtrace noise in its words.
  platform::ProcessSpec spec{
      .program = *codex.path,
      .args = codex_run_arguments(folder->path(), provider->id, ctx.settings.live_test_idle),
      .timeout = ctx.settings.live_test_total,
      .max_output = kMaxCodexOutput,
      .environment = {{"CODEX_HOME", paths->codex_dir.string()},
                      {"RUST_BACKTRACE", std::nullopt},
                      {"RUST_LIB_BACKTRACE", std::nullopt}},
      .stop_when = [](std::string_view out) { return codex_waits_for_network(out); },
  };
  const auto started = ctx.clock.steady_now();
  auto running = platform::run_process(std::move(spec));
  const Result<platform::ProcessOutput> run = co_await std::move(running);
  // Taken right after the process ends, so the clean-up and the look through the proxy do not
  // count towards the turn's time.
  const std::int64_t total_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(ctx.clock.steady_now() - started)
          .count();
  if (!run) co_return fail(run.error());

  const CodexRunReading reading = read_codex_events(run->out);
  // Codex leaves its thread's shell snapshot behind whenever a turn fails or
  // is stopped; an ephemeral run keeps nothing.
  {
    // Runs before the outcome is judged, so the returns for success and for failure below both
    // come after it. A run that printed no thread id removes nothing.
    co_await on_pool(ctx.pool, [&] {
      remove_thread_leftovers(snapshots, snapshots_before, reading.thread_id.value_or(""));
      return true;
    });
  }
  CodexRunResult result{.ok = false,
                        .provider = provider->id,
                        .model = provider->model,
                        .base_url = provider->base_url,
                        .codex_path = to_display_text(*codex.path),
                        .answer = std::nullopt,
                        .total_ms = total_ms,
                        .diagnosis = std::nullopt,
                        .detail = std::nullopt,
                        .route = route.text};
  const std::string& credential = provider->credential;
  // All three are required: an answer printed before a failure event, or followed by a bad exit,
  // does not pass.
  if (reading.answer && !reading.failure && run->succeeded()) {
    result.ok = true;
    result.answer = short_redacted(*reading.answer, credential);
    co_return result;
  }
  ProbeOutcome outcome;
  // A failure Codex put into words comes before the timeout, as it says more; this also covers a
  // run stopped early by codex_waits_for_network.
  if (reading.failure) {
    outcome = outcome_of_codex_failure(*reading.failure);
    result.detail = short_redacted(*reading.failure, credential);
  } else if (run->timed_out) {
    outcome.transport = NetworkFault::timed_out;
    // Whole seconds by integer division: 90500 ms reads as 90.
    result.detail = "Codex 在 " + std::to_string(ctx.settings.live_test_total.count() / 1000) +
                    " 秒内没有完成这一轮。";
  } else {
    // Error output is preferred unless it is only white space; then standard output is used, and
    // if that is empty too, the exit status.
    const std::string words = trim_unicode_space(run->err).empty() ? run->out : run->err;
    outcome.error_body = words.empty() ? "codex exited " + std::to_string(run->exit_status) : words;
    result.detail = short_redacted(outcome.error_body, credential);
  }
  // Codex's words do not tell the proxy's fault from the line's.
  if (!route.proxy.direct() && (outcome.transport == NetworkFault::unreachable ||
                                outcome.transport == NetworkFault::timed_out)) {
    auto looking = look_through_proxy(ctx, url, route.proxy);
    // Errors other than a proxy fault are dropped, which leaves the diagnosis to what Codex
    // reported.
    if (const std::optional<AppError> fault = co_await std::move(looking);
        fault && http::is_proxy_fault(*fault)) {
      const UiError ui = fault->to_ui();
      outcome.proxy_fault = Diagnosis{ui.code, ui.message};
    }
  }
  // Must be set before diagnose, which receives the outcome as a whole.
  outcome.line = probe_line(*provider);
  result.diagnosis = diagnose(outcome);
  if (result.detail && result.detail->empty()) result.detail.reset();
  co_return result;
}

}  // namespace cxa::providercheck
