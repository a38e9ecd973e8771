#include "app/command_table.hpp"

#include "app/page_error_log.hpp"
#include "app/url_commands.hpp"
#include "codexconfig/commands.hpp"
#include "inspect/commands.hpp"
#include "install/commands.hpp"
#include "providercheck/codex_run.hpp"
#include "providercheck/commands.hpp"
#include "proxy/commands.hpp"

namespace cxa::app {

std::vector<Command> command_table() {
  constexpr auto main = Placement::main_thread;
  constexpr auto pool = Placement::worker_pool;
  return {
      {"get_system_status", pool,
       bind_command("get_system_status", &inspect::get_system_status, {})},
      {"get_provider_definitions", main,
       bind_command("get_provider_definitions", &codexconfig::get_provider_definitions, {})},
      {"read_codex_config", main,
       bind_command("read_codex_config", &codexconfig::read_codex_config, {})},
      {"get_install_packages", pool,
       bind_command("get_install_packages", &install::get_install_packages, {})},
      {"get_install_session", main,
       bind_command("get_install_session", &install::get_install_session, {})},
      {"download_install_packages", pool,
       bind_command("download_install_packages", &install::download_install_packages,
                    {"packageIds"})},
      // On the pool: a cancel must not queue behind the main-thread lane.
      {"cancel_install_download", pool,
       bind_command("cancel_install_download", &install::cancel_install_download, {})},
      {"read_install_log", main, bind_command("read_install_log", &install::read_install_log, {})},
      {"open_install_log", main, bind_command("open_install_log", &install::open_install_log, {})},
      {"open_install_dir", main, bind_command("open_install_dir", &install::open_install_dir, {})},
      {"write_deepseek_config", pool,
       bind_command("write_deepseek_config", &codexconfig::write_deepseek_config, {"apiKey"})},
      {"get_newapi_status", pool,
       bind_command("get_newapi_status", &codexconfig::get_newapi_status, {})},
      {"list_newapi_models", pool,
       bind_command("list_newapi_models", &codexconfig::list_newapi_models, {"token"})},
      {"write_newapi_config", pool,
       bind_command("write_newapi_config", &codexconfig::write_newapi_config, {"token", "model"})},
      {"restore_backup", pool,
       bind_command("restore_backup", &codexconfig::restore_backup, {"backupName"})},
      {"read_env_proxy_config", main,
       bind_command("read_env_proxy_config", &proxy::read_env_proxy_config, {})},
      {"write_env_proxy_config", pool,
       bind_command("write_env_proxy_config", &proxy::write_env_proxy_config, {"enabled", "port"})},
      {"open_url", main, bind_command("open_url", &open_url, {"url"})},
      {"open_path", main, bind_command("open_path", &codexconfig::open_path, {"path"})},
      {"open_installer", pool,
       bind_command("open_installer", &install::open_installer, {"packageId", "path"})},
      {"preview_deepseek_config", pool,
       bind_command("preview_deepseek_config", &codexconfig::preview_deepseek_config, {"apiKey"})},
      {"preview_newapi_config", pool,
       bind_command("preview_newapi_config", &codexconfig::preview_newapi_config,
                    {"token", "model"})},
      {"preview_restore_backup", pool,
       bind_command("preview_restore_backup", &codexconfig::preview_restore_backup,
                    {"backupName"})},
      {"check_codex_config", pool,
       bind_command("check_codex_config", &codexconfig::check_codex_config, {})},
      {"fix_codex_config", pool,
       bind_command("fix_codex_config", &codexconfig::fix_codex_config, {"ids"})},
      {"preview_fix_codex_config", pool,
       bind_command("preview_fix_codex_config", &codexconfig::preview_fix_codex_config, {"ids"})},
      {"list_codex_sessions", pool,
       bind_command("list_codex_sessions", &codexconfig::list_codex_sessions, {})},
      {"describe_backups", pool,
       bind_command("describe_backups", &codexconfig::describe_backups, {})},
      {"test_provider_connection", pool,
       bind_command("test_provider_connection", &providercheck::test_provider_connection, {})},
      {"get_provider_balance", pool,
       bind_command("get_provider_balance", &providercheck::get_provider_balance, {})},
      {"run_codex_live_test", pool,
       bind_command("run_codex_live_test", &providercheck::run_codex_live_test, {})},
      {"report_page_error", pool,
       bind_command("report_page_error", &report_page_error, {"part", "message"})},
  };
}

}  // namespace cxa::app
