#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cxa {

// Text as the page receives it: bytes that are not valid UTF-8 become U+FFFD
// (one replacement per maximal invalid sequence).
std::string to_display_text(std::string_view bytes);
std::string display_path(const std::filesystem::path& path);

bool is_valid_utf8(std::string_view bytes);

}  // namespace cxa
