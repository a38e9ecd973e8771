#pragma once

#include <optional>
#include <string>

#include "codexconfig/backup_list.hpp"
#include "codexconfig/codex_verdict.hpp"
#include "codexconfig/config_state.hpp"
#include "codexconfig/session_switch.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"

namespace cxa::codexconfig {

// The answer of every command that changes the configuration.
struct WriteResult {
  bool ok = true;
  std::string message;
  std::optional<BackupInfo> backup;  // the backup taken before the change
  CodexConfigState config;           // re-read after the change
  // What the user should know beside the message (the old file did not
  // parse and was replaced whole, say); none when nothing.
  std::optional<std::string> notice;
  // The installed Codex's verdict on the files as the change left them;
  // none when no Codex is installed.
  std::optional<CodexVerification> verification;
  // What the change of model_provider did to Codex's session lists; none
  // when the provider stayed.
  std::optional<SessionSwitch> session_switch;
};

CXA_JSON_ANSWER_DECLARE(WriteResult);

}  // namespace cxa::codexconfig
