#pragma once

#include <string_view>

namespace cxa {

// `text` without leading and trailing Unicode white space (the White_Space
// property: spaces, tabs, line breaks, NEL, no-break and ideographic spaces...).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace cxa
