#pragma once

#include <string>
#include <string_view>

namespace cxa::dev {

// The page's document with the loopback bridge loaded before the page's own
// scripts: a classic <script src> placed ahead of the first script (the
// module script runs deferred, after it), else at the end of the head.
std::string with_bridge_script(std::string_view html, std::string_view script_path);

}  // namespace cxa::dev
