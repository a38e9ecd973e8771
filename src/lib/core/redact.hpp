#pragma once

#include <string>
#include <string_view>

namespace cxa {

// What a masked word becomes.
inline constexpr std::string_view kRedactionMask = "[已脱敏]";

// Masks token-like words: a whitespace-separated word longer than 18 bytes
// that starts with the secret-key prefix or contains "Bearer", "token" or
// "key" becomes "[已脱敏]". So does a word that holds a run of key
// characters from the prefix on, wherever it starts: after punctuation
// ('sk-…', key=sk-…) when the run is longer than 18 bytes, and glued to
// letters in front (xsk-…) when its body has 16 letters or digits in a row.
// In a web address, a path segment that is nothing but "token", "key" or
// "Bearer" is the name of a route ("/api/usage/token"), not a secret; every
// other segment, and the rest of the address (user, host, query, fragment),
// takes every test. Runs of white space
// (Unicode) collapse to one space, so multi-line text comes out as one line.
// Never fails.
std::string redact(std::string_view text);
std::string redact(std::string_view text, std::string_view secret_prefix);

}  // namespace cxa
