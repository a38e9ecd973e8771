#include "codexconfig/codex_probe.hpp"

#include <filesystem>
#include <system_error>

#include "codexconfig/secret_mask.hpp"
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

Task<std::optional<CodexJudgement>> ask_installed_codex(const Context& ctx,
                                                        const CodexPaths& paths) {
  auto detecting = platform::detect_codex(ctx.platform, user_home(ctx), kCodexProbeTimeout);
  const platform::CodexDetection codex = co_await std::move(detecting);
  if (!codex.path) co_return std::nullopt;

  // Codex is pointed at this Codex home whatever CODEX_HOME the user has
  // set elsewhere: the verdict is on the files just written. Codex refuses a
  // CODEX_HOME that does not exist, so before the first write (no home yet)
  // it is left to find its default, which is the same place. A backtrace
  // setting would only add noise to its words.
  const bool home_exists = co_await on_pool(ctx.pool, [&] {
    std::error_code ignored;
    return std::filesystem::is_directory(paths.codex_dir, ignored);
  });
  std::optional<std::string> codex_home;
  if (home_exists) codex_home = paths.codex_dir.string();
  platform::ProcessSpec spec{
      .program = *codex.path,
      .args = codex_probe_arguments(),
      .timeout = kCodexProbeTimeout,
      .max_output = std::size_t{64} << 10,
      .environment = {{"CODEX_HOME", std::move(codex_home)},
                      {"RUST_BACKTRACE", std::nullopt},
                      {"RUST_LIB_BACKTRACE", std::nullopt}},
  };
  auto running = platform::run_process(std::move(spec));
  const Result<platform::ProcessOutput> run = co_await std::move(running);
  const std::vector<std::string> secrets =
      co_await on_pool(ctx.pool, [&] { return tokens_on_disk(paths); });
  ProbeReading reading = read_probe_run(run, secrets);

  std::optional<std::string> version;
  if (codex.version) version = codex_version_number(*codex.version);
  co_return CodexJudgement{
      .verification = {.codex_path = to_display_text(*codex.path),
                       .codex_version = std::move(version),
                       .accepted = reading.accepted,
                       .message = std::move(reading.message),
                       .status = reading.status,
                       .warnings = std::move(reading.warnings)},
      .ignored_keys = std::move(reading.ignored_keys),
  };
}

}  // namespace cxa::codexconfig
