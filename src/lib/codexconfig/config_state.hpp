#pragma once

// The page's view of the current Codex configuration.

#include <optional>
#include <string>
#include <vector>

#include "codexconfig/backup_list.hpp"
#include "codexconfig/codex_paths.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "runtime/context.hpp"

namespace cxa::codexconfig {

struct CodexConfigState {
  std::string path;         // config.toml, display text
  std::string models_path;  // models.json, display text
  bool exists = false;
  bool parseable = true;
  std::string status;
  std::optional<std::string> current_provider;
  std::optional<std::string> current_model;
  std::optional<std::string> last_modified;  // RFC 3339, local offset
  std::vector<BackupInfo> backups;
  std::optional<UiError> error;  // only when the file does not parse
};

CXA_JSON_ANSWER_DECLARE(CodexConfigState);

inline constexpr std::string_view kStatusMissing = "未配置";
inline constexpr std::string_view kStatusUnparseable = "配置文件存在但无法解析";

// The status text for a parsed file with these top-level values.
std::string configured_status(const std::optional<std::string>& provider,
                              const std::optional<std::string>& model);

// Reads config.toml and the backups; a file that does not parse is a state,
// not an error.
Result<CodexConfigState> read_config_state(const CodexPaths& paths);

}  // namespace cxa::codexconfig
