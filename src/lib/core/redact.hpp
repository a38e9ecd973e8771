#pragma once

#include <string>
#include <string_view>

namespace cxa {

// Masks token-like words: a whitespace-separated word longer than 18 bytes
// that starts with the secret-key prefix or contains "Bearer", "token" or
// "key" becomes "[已脱敏]". Runs of white space (Unicode) collapse to one
// space, so multi-line text comes out as one line. Never fails.
std::string redact(std::string_view text);
std::string redact(std::string_view text, std::string_view secret_prefix);

}  // namespace cxa
