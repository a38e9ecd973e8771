#pragma once

#include <optional>
#include <string>

#include "core/context.hpp"

namespace cxa::inspect {

// Where a Codex executable was found and what it said to "--version".
struct CodexDetection {
  std::optional<std::string> path;
  std::optional<std::string> version;

  [[nodiscard]] bool found() const { return path.has_value(); }
  bool operator==(const CodexDetection&) const = default;
};

// Looks for a Codex executable in the known install places, then asks the
// user's login shell. Never fails; looks afresh on every call.
CodexDetection detect_codex(const Context& ctx);

// Whether the FlClash application is installed. Never fails.
bool detect_flclash(const Context& ctx);

}  // namespace cxa::inspect
