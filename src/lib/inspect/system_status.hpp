#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "http/network_check.hpp"
#include "runtime/context.hpp"

namespace cxa::inspect {

// The install page's picture of the machine.
struct SystemStatus {
  std::string os_name;
  std::string os_version;
  std::string arch;
  bool supported = false;
  std::string support_message;
  std::string downloads_dir;
  bool codex_installed = false;
  std::optional<std::string> codex_path;
  std::optional<std::string> codex_version;
  std::string config_dir;
  bool config_writable = false;
  std::vector<NetworkCheck> network_checks;
};

CXA_JSON_ANSWER_DECLARE(SystemStatus);

// One service the status probes: its display name and address.
struct ReachabilityTarget {
  std::string name;
  std::string url;

  bool operator==(const ReachabilityTarget&) const = default;
};

// The five services, in the order they are checked.
std::vector<ReachabilityTarget> reachability_targets(const Settings& settings);

}  // namespace cxa::inspect
