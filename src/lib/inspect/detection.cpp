#include "inspect/detection.hpp"

namespace cxa::inspect {

CodexDetection detect_codex(const Context& /*ctx*/) { return {}; }

bool detect_flclash(const Context& /*ctx*/) { return false; }

}  // namespace cxa::inspect
