#pragma once

// Masking secrets in texts the page may show (previews of the configuration
// files): a secret keeps its first three and last four characters around
// "…", enough to recognise it and too little to use it.

#include <string>
#include <string_view>
#include <vector>

namespace cxa::codexconfig {

// "sk-…cdef" for "sk-0123456789abcdef": the first three characters (code
// points), U+2026 and the last four. A secret of fewer than eight characters
// shows none of them: it becomes "…" alone.
std::string masked_secret(std::string_view secret);

// The values assigned to `experimental_bearer_token` in `text`, as written
// between their quotes (or up to the next space when unquoted). Found line by
// line, so text that is not TOML is covered too.
std::vector<std::string> bearer_tokens_in(std::string_view text);

// The secrets a TOML text holds, to be masked wherever they show (also on a
// line of a diff that does not show their key): the values assigned to a key
// whose name says it holds one (`experimental_bearer_token`, `GITHUB_TOKEN`,
// `Authorization`, `api_key`, `password`…), in any string form, basic or
// literal, on one line or on several. Each line of a value is one secret,
// without its surrounding blanks and without a leading "Bearer " or "Basic ".
// Found by a scan that tolerates text that is not TOML.
std::vector<std::string> secrets_in(std::string_view text);

// `text` with secrets masked: every occurrence of each secret of eight bytes
// or more, and of its form inside a TOML basic string, longest first; then,
// line by line, the value of every `experimental_bearer_token` assignment,
// whatever its length, and every word of eight characters or more that
// follows "Bearer " and holds a digit, or starts with the secret-key prefix.
// Masking a masked text changes nothing.
std::string mask_secrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace cxa::codexconfig
