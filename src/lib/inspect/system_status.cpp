/*
 * Builds the install page's status in one coroutine: the two directories are resolved first, then
 * Codex detection, the network checks, the operating system version and the write probe run one
 * after another. What goes wrong after the directory lookups shows up in a field of the answer.
 * Asking for the status can change the disk, because the write probe creates a missing config
 * directory.
 */
#include "inspect/system_status.hpp"

#include <filesystem>

#include "codexconfig/codex_paths.hpp"
#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "inspect/commands.hpp"
#include "inspect/writable_dir.hpp"
#include "install/workspace.hpp"
#include "platform/detection.hpp"
#include "platform/os_version.hpp"

namespace cxa::inspect {
namespace {

// One after another, never at once.
Task<std::vector<NetworkCheck>> check_services_in_order(const Settings& settings) {
  std::vector<NetworkCheck> checks;
  for (auto& target : reachability_targets(settings)) {
    // The name and url are moved out of a temporary list that the loop keeps alive across each
    // wait; `settings` is held by reference and must outlive the whole run.
    auto checking = check_url(settings, std::move(target.name), std::move(target.url));
    checks.push_back(co_await std::move(checking));
  }
  co_return checks;
}

}  // namespace

CXA_JSON_ANSWER(SystemStatus, os_name, os_version, arch, supported, support_message, downloads_dir,
                codex_installed, codex_path, codex_version, config_dir, config_writable,
                network_checks)

std::vector<ReachabilityTarget> reachability_targets(const Settings& settings) {
  return {
      {"Codex 快捷下载源", settings.package_server_base_url},
      {"DeepSeek API", settings.deepseek_api_base_url},
      {"DeepSeek 配置脚本", settings.deepseek_setup_script_url},
      {"NewAPI", settings.newapi_base_url + "/api/status"},
      {"Codex 安装包", settings.codex_package_mirror_url},
  };
}

Task<Result<SystemStatus>> get_system_status(Context& ctx) {
  const auto config_dir = CXA_CO_TRY(codexconfig::codex_dir(ctx));
  const auto workspace = CXA_CO_TRY(install::install_workspace(ctx));
  auto codex = co_await platform::detect_codex(ctx.platform, user_home(ctx));
  auto network_checks = co_await check_services_in_order(ctx.settings);
  auto os_version = co_await platform::os_version(ctx.platform);
  // Probing touches the disk, so it runs on the pool. Capturing by reference holds because this
  // coroutine waits for the probe. A failed probe only sets the flag to false; its error is
  // dropped.
  const bool config_writable =
      co_await on_pool(ctx.pool, [&] { return ensure_writable_dir(config_dir).has_value(); });

  SystemStatus status;
  status.os_name = ctx.target.os_name;
  status.os_version = std::move(os_version);
  status.arch = ctx.target.arch;
  status.supported = ctx.target.supported;
  status.support_message = ctx.target.support_message;
  status.downloads_dir = display_path(workspace.installers_dir);
  status.codex_installed = codex.found();
  if (codex.path) status.codex_path = to_display_text(*codex.path);
  status.codex_version = std::move(codex.version);
  status.config_dir = display_path(config_dir);
  status.config_writable = config_writable;
  status.network_checks = std::move(network_checks);
  co_return status;
}

}  // namespace cxa::inspect
