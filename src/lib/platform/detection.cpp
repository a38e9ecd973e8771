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
    if (std::filesystem::is_regular_file(path, ignored)) return path.string();
  }
  return std::nullopt;
}

std::optional<std::string> codex_from_login_shell(const Context& ctx,
                                                  std::chrono::milliseconds bound) {
  return platform::first_output_line(
      platform::run_login_shell(ctx.platform, "command -v codex", bound));
}

std::optional<std::string> codex_version(const std::string& path, std::chrono::milliseconds bound) {
  return platform::trimmed_output(platform::run_process(
      platform::ProcessSpec{.program = path, .args = {"--version"}, .timeout = bound}));
}

}  // namespace

CodexDetection detect_codex(const Context& ctx, std::chrono::milliseconds bound) {
  const auto home = ctx.home_dir ? ctx.home_dir() : std::nullopt;
  auto path = first_regular_file(codex_candidates(ctx.platform, home));
  if (!path) path = codex_from_login_shell(ctx, bound);
  if (!path) return {};
  auto version = codex_version(*path, bound);
  return CodexDetection{std::move(path), std::move(version)};
}

bool detect_flclash(const Context& ctx) {
  const auto home = ctx.home_dir ? ctx.home_dir() : std::nullopt;
  for (const auto& path : flclash_candidates(ctx.platform, home)) {
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) return true;
  }
  return false;
}

}  // namespace cxa::platform
