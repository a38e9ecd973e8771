#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace cxa::app {
namespace {

TEST(CommandTable, ListsEveryCommandInOrderWithItsPlacement) {
  const std::vector<std::pair<std::string_view, Placement>> expected = {
      {"get_system_status", Placement::worker_pool},
      {"get_provider_definitions", Placement::main_thread},
      {"read_codex_config", Placement::main_thread},
      {"get_install_packages", Placement::worker_pool},
      {"get_install_session", Placement::main_thread},
      {"download_install_packages", Placement::worker_pool},
      {"cancel_install_download", Placement::worker_pool},
      {"read_install_log", Placement::main_thread},
      {"open_install_log", Placement::main_thread},
      {"open_install_dir", Placement::main_thread},
      {"write_deepseek_config", Placement::worker_pool},
      {"get_newapi_status", Placement::worker_pool},
      {"list_newapi_models", Placement::worker_pool},
      {"write_newapi_config", Placement::worker_pool},
      {"restore_backup", Placement::worker_pool},
      {"read_env_proxy_config", Placement::main_thread},
      {"write_env_proxy_config", Placement::worker_pool},
      {"open_url", Placement::main_thread},
      {"open_path", Placement::main_thread},
      {"open_installer", Placement::worker_pool},
      {"preview_deepseek_config", Placement::worker_pool},
      {"preview_newapi_config", Placement::worker_pool},
      {"preview_restore_backup", Placement::worker_pool},
      {"check_codex_config", Placement::worker_pool},
      {"fix_codex_config", Placement::worker_pool},
      {"preview_fix_codex_config", Placement::worker_pool},
      {"list_codex_sessions", Placement::worker_pool},
      {"describe_backups", Placement::worker_pool},
      {"test_provider_connection", Placement::worker_pool},
      {"get_provider_balance", Placement::worker_pool},
      {"run_codex_live_test", Placement::worker_pool},
      {"report_page_error", Placement::worker_pool},
  };
  const auto table = command_table();
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].first) << i;
    EXPECT_EQ(table[i].placement, expected[i].second) << table[i].name;
  }
}

}  // namespace
}  // namespace cxa::app
