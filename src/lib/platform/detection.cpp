/*
 * Finds a Codex executable in stages: a disk scan over the candidate list, the login shell's own
 * lookup when the scan found nothing, then a version query on the resulting path. A stage that
 * fails yields an empty optional, so callers see a missing path or version and no error. The
 * FlClash check walks its own candidate list and stops at the disk.
 */
#include "platform/detection.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/candidates.hpp"
#include "platform/login_shell.hpp"
#include "platform/process.hpp"
#include "platform/tool_output.hpp"

namespace cxa::platform {
namespace {

std::optional<std::string> first_regular_file(const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) {
    std::error_code ignored;
    // Symbolic links are followed, so a link to an executable counts and a directory of the same
    // name does not. The error_code overload makes an unreadable path a plain miss instead of an
    // exception.
    if (std::filesystem::is_regular_file(path, ignored)) return path.string();
  }
  return std::nullopt;
}

Task<std::optional<std::string>> codex_from_login_shell(const PlatformConfig& config,
                                                        std::chrono::milliseconds bound) {
  auto running = platform::run_login_shell(config, "command -v codex", bound);
  co_return platform::first_output_line(co_await std::move(running));
}

Task<std::optional<std::string>> codex_version(std::string path, std::chrono::milliseconds bound) {
  // Built before the co_await: GCC 12 cannot keep an initializer list's
  // array alive across a suspension.
  platform::ProcessSpec spec{.program = std::move(path), .args = {"--version"}, .timeout = bound};
  co_return platform::trimmed_output(co_await platform::run_process(std::move(spec)));
}

}  // namespace

Task<CodexDetection> detect_codex(const PlatformConfig& config,
                                  std::optional<std::filesystem::path> home,
                                  std::chrono::milliseconds bound) {
  auto path = first_regular_file(codex_candidates(config, home));
  if (!path) path = co_await codex_from_login_shell(config, bound);
  if (!path) co_return CodexDetection{};
  // Each child run gets the full bound, so with the default of 10 seconds a call may wait about
  // 20. An empty version still leaves found() true.
  auto version = co_await codex_version(*path, bound);
  co_return CodexDetection{std::move(path), std::move(version)};
}

bool detect_flclash(const PlatformConfig& config,
                    const std::optional<std::filesystem::path>& home) {
  for (const auto& path : flclash_candidates(config, home)) {
    std::error_code ignored;
    // An application bundle is a directory, so the regular-file test used for Codex would reject
    // it.
    if (std::filesystem::exists(path, ignored)) return true;
  }
  return false;
}

}  // namespace cxa::platform
