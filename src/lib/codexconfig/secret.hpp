#pragma once

// The form check of a pasted API key or token. It keeps, logs and changes
// nothing: callers pass the text on as received.

#include <string_view>

#include "core/result.hpp"

namespace cxa::codexconfig {

inline constexpr std::string_view kDeepSeekSecretLabel = "DeepSeek API Key";
inline constexpr std::string_view kNewApiSecretLabel = "NewAPI Token";

// Trimmed of Unicode white space, the value must hold at least 8 bytes
// (secret_too_short) and no line feed or carriage return (secret_invalid).
Result<void> validate_secret(std::string_view value, std::string_view label);

}  // namespace cxa::codexconfig
