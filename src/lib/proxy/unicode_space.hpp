#pragma once

#include <string_view>

namespace cxa::proxy {

// `text` without the Unicode white space (White_Space property) at its start,
// its end, or both. Invalid UTF-8 is never trimmed into.
std::string_view trim_start_space(std::string_view text);
std::string_view trim_end_space(std::string_view text);
std::string_view trim_space(std::string_view text);

}  // namespace cxa::proxy
