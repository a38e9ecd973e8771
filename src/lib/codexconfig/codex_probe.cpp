#include "codexconfig/codex_probe.hpp"

#include <algorithm>
#include <asio/experimental/awaitable_operators.hpp>
#include <filesystem>
#include <system_error>

#include "codexconfig/config_facts.hpp"
#include "codexconfig/model_catalogue.hpp"
#include "codexconfig/secret_mask.hpp"
#include "codexconfig/startup_config.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "core/display_text.hpp"
#include "platform/detection.hpp"
#include "platform/process.hpp"
#include "system/file_io.hpp"

namespace cxa::codexconfig {
namespace {

// The bearer tokens of config.toml as it is, so that Codex's words (a parse
// error quotes the line it stopped at) never carry one to the page.
std::vector<std::string> tokens_on_disk(const CodexPaths& paths) {
  if (!system::metadata_readable(paths.config_path)) return {};
  const auto text = system::read_file_bytes(paths.config_path);
  return text ? bearer_tokens_in(*text) : std::vector<std::string>{};
}

}  // namespace

namespace {

// One run of the Codex found, on the Codex home of `paths`.
struct CodexRunner {
  std::filesystem::path program;
  std::optional<std::string> codex_home;

  [[nodiscard]] Task<Result<platform::ProcessOutput>> run(std::vector<std::string> args,
                                                          std::size_t max_output) const {
    // Codex is pointed at this Codex home whatever CODEX_HOME the user has
    // set elsewhere: the verdict is on the files just written. A backtrace
    // setting would only add noise to its words.
    platform::ProcessSpec spec{
        .program = program,
        .args = std::move(args),
        .timeout = kCodexProbeTimeout,
        .max_output = max_output,
        .environment = {{"CODEX_HOME", codex_home},
                        {"RUST_BACKTRACE", std::nullopt},
                        {"RUST_LIB_BACKTRACE", std::nullopt}},
    };
    auto running = platform::run_process(std::move(spec));
    co_return co_await std::move(running);
  }
};

constexpr std::size_t kVerdictOutput = std::size_t{64} << 10;
// The effective catalogue carries every model's instructions: about 1 MB.
constexpr std::size_t kCatalogueOutput = std::size_t{16} << 20;

// The top-level model config.toml names and the catalogue Codex takes its
// metadata from: the file `model_catalog_json` names (read here), or Codex's
// bundled one (none here: Codex is asked).
struct ModelSetting {
  std::optional<std::string> model;
  bool names_catalogue = false;
  std::optional<std::vector<std::string>> named_slugs;
};

ModelSetting model_setting(const CodexPaths& paths) {
  ModelSetting setting;
  if (!system::metadata_readable(paths.config_path)) return setting;
  const auto text = system::read_utf8_file(paths.config_path);
  if (!text) return setting;
  const auto doc = tomledit::parse_toml(*text);
  if (!doc) return setting;
  setting.model = tomledit::top_level_string(*doc, "model");
  const auto catalogue = tomledit::top_level_string(*doc, "model_catalog_json");
  if (!catalogue) return setting;
  setting.names_catalogue = true;
  // A file Codex refuses is its refusal, not a missing model.
  const auto file = current_facts(paths).file_text(*catalogue);
  if (file && !catalogue_fault(*file)) setting.named_slugs = catalogue_slugs(*file);
  return setting;
}

Task<Result<platform::ProcessOutput>> catalogue_run(const CodexRunner& codex, bool wanted) {
  if (!wanted) co_return fail(AppError::user("catalogue_not_asked", "没有需要核对的模型。"));
  auto running = codex.run(debug_models_arguments(), kCatalogueOutput);
  co_return co_await std::move(running);
}

}  // namespace

Task<std::optional<CodexJudgement>> ask_installed_codex(const Context& ctx,
                                                        const CodexPaths& paths) {
  auto detecting = platform::detect_codex(ctx.platform, user_home(ctx), kCodexProbeTimeout);
  const platform::CodexDetection codex = co_await std::move(detecting);
  if (!codex.path) co_return std::nullopt;

  // Codex refuses a CODEX_HOME that does not exist, so before the first
  // write (no home yet) it is left to find its default, which is the same
  // place.
  struct Inputs {
    bool home_exists = false;
    std::vector<std::string> secrets;
    ModelSetting models;
  };
  const Inputs inputs = co_await on_pool(ctx.pool, [&] {
    std::error_code ignored;
    return Inputs{.home_exists = std::filesystem::is_directory(paths.codex_dir, ignored),
                  .secrets = tokens_on_disk(paths),
                  .models = model_setting(paths)};
  });
  CodexRunner runner{.program = *codex.path, .codex_home = std::nullopt};
  if (inputs.home_exists) runner.codex_home = paths.codex_dir.string();

  // The strict load and the catalogue at once: the verdict costs one run.
  auto strict_run = runner.run(startup_config_arguments(true), kVerdictOutput);
  const ModelSetting& setting = inputs.models;
  auto models_run = catalogue_run(runner, setting.model && !setting.names_catalogue);
  auto [strict, models] = co_await asio::experimental::awaitable_operators::operator&&(
      std::move(strict_run), std::move(models_run));
  StartupReading reading = read_startup_config_run(strict, inputs.secrets);

  VerdictInput verdict;
  if (reading.outcome == StartupOutcome::refused && reading.unknown_key) {
    // A key Codex only ignores: the plain load says whether it starts.
    verdict.ignored_key = reading.unknown_key;
    verdict.ignored_key_line = reading.line;
    auto plain_run = runner.run(startup_config_arguments(false), kVerdictOutput);
    const Result<platform::ProcessOutput> plain = co_await std::move(plain_run);
    reading = read_startup_config_run(plain, inputs.secrets);
  }
  ProbeReading probe;
  if (reading.outcome == StartupOutcome::unsupported) {
    auto listing = runner.run(codex_probe_arguments(), kVerdictOutput);
    const Result<platform::ProcessOutput> listed = co_await std::move(listing);
    probe = read_probe_run(listed, inputs.secrets);
  } else {
    probe = startup_probe_reading(reading);
  }
  const auto slugs = setting.names_catalogue ? setting.named_slugs : read_debug_models_run(models);
  if (slugs && setting.model && probe.accepted == true &&
      std::ranges::find(*slugs, *setting.model) == slugs->end()) {
    verdict.model_without_metadata = setting.model;
  }
  verdict.reading = std::move(probe);

  std::optional<std::string> version;
  if (codex.version) version = codex_version_number(*codex.version);
  CodexJudgement judgement = judge(std::move(verdict));
  judgement.verification.codex_path = to_display_text(*codex.path);
  judgement.verification.codex_version = std::move(version);
  if (reading.outcome == StartupOutcome::refused) judgement.refusal_line = reading.line;
  co_return judgement;
}

}  // namespace cxa::codexconfig
