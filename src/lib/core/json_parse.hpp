#pragma once

#include <cstddef>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace cxa {

// Deeper nesting than any file or reply this program reads; the limit keeps
// a hostile text from exhausting the stack of code that walks the value.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Parses JSON text that came from outside the process: network replies,
// files on disk, the page's calls. Never throws. Text that is not JSON, a
// number the reader cannot hold (1e999) and nesting deeper than `max_depth`
// all answer a Json error carrying the reader's own message.
Result<Json> parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace cxa
