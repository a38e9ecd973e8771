/*
 * Ties each command name to its handler, its placement and the JSON keys of its arguments. Runtime
 * hands the table to the dispatcher, and describe_contract walks such a table to state the
 * contract, so an entry here settles both how a call runs and what is published about it. State
 * that outlives a single call reaches the handlers through the two references bound into the
 * entries.
 */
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

// The two parameters are easily confused: `session` is the install state, used by entries such as
// get_install_session, and `sessions` is the index used by list_codex_sessions and the config
// writers.
std::vector<Command> command_table(install::SessionStore& session,
                                   codexconfig::SessionIndex& sessions) {
  constexpr auto main = Placement::main_thread;
  // The install session is used from both placements: download_install_packages and
  // cancel_install_download are on the pool, get_install_session on the main thread. A new handler
  // over it must allow for the others running meanwhile.
  constexpr auto pool = Placement::worker_pool;
  // Keys match the handler's parameters by position. For report_page_error, {"part", "message"}
  // fills part and then message; both are strings, so swapped keys would still compile and would
  // log the message inside the brackets. Each preview_ entry takes the same keys as the command it
  // previews. Names are repeated as plain strings in kFirstRefreshCommands, so a rename here has
  // to be made there as well, or that early call is not started.
  return {
      command("get_system_status", pool, &inspect::get_system_status),
      command("get_provider_definitions", main, &codexconfig::get_provider_definitions),
      command("read_codex_config", main, &codexconfig::read_codex_config),
      command("get_install_packages", pool, &install::get_install_packages),
      command("get_install_session", main, &install::get_install_session, session),
      command("download_install_packages", pool, &install::download_install_packages, session,
              {"packageIds"}),
      // On the pool: a cancel must not queue behind the main-thread lane.
      command("cancel_install_download", pool, &install::cancel_install_download, session),
      command("read_install_log", main, &install::read_install_log, session),
      command("open_install_log", main, &install::open_install_log, session),
      command("open_install_dir", main, &install::open_install_dir),
      command("write_deepseek_config", pool, &codexconfig::write_deepseek_config, sessions,
              {"apiKey"}),
      command("get_newapi_status", pool, &codexconfig::get_newapi_status),
      command("list_newapi_models", pool, &codexconfig::list_newapi_models, {"token"}),
      command("write_newapi_config", pool, &codexconfig::write_newapi_config, sessions,
              {"token", "model"}),
      command("restore_backup", pool, &codexconfig::restore_backup, sessions, {"backupName"}),
      command("read_env_proxy_config", main, &proxy::read_env_proxy_config),
      command("write_env_proxy_config", pool, &proxy::write_env_proxy_config, {"enabled", "port"}),
      command("check_env_proxy_port", pool, &proxy::check_env_proxy_port, {"port"}),
      command("open_url", main, &open_url, {"url"}),
      command("open_path", main, &codexconfig::open_path, {"path"}),
      command("open_installer", pool, &install::open_installer, session, {"packageId", "path"}),
      command("preview_deepseek_config", pool, &codexconfig::preview_deepseek_config, sessions,
              {"apiKey"}),
      command("preview_newapi_config", pool, &codexconfig::preview_newapi_config, sessions,
              {"token", "model"}),
      command("preview_restore_backup", pool, &codexconfig::preview_restore_backup, sessions,
              {"backupName"}),
      command("check_codex_config", pool, &codexconfig::check_codex_config),
      command("fix_codex_config", pool, &codexconfig::fix_codex_config, sessions, {"ids"}),
      command("preview_fix_codex_config", pool, &codexconfig::preview_fix_codex_config, sessions,
              {"ids"}),
      command("list_codex_sessions", pool, &codexconfig::list_codex_sessions, sessions),
      command("describe_backups", pool, &codexconfig::describe_backups),
      command("test_provider_connection", pool, &providercheck::test_provider_connection),
      command("get_provider_balance", pool, &providercheck::get_provider_balance),
      command("run_codex_live_test", pool, &providercheck::run_codex_live_test),
      command("report_page_error", pool, &report_page_error, {"part", "message"}),
  };
}

}  // namespace cxa::app
