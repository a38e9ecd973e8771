#pragma once

#include <string>
#include <string_view>

namespace cxa::dev {

// Whether an Accept-Encoding value admits Brotli: "br" listed with a
// non-zero weight, or "*" with a non-zero weight and "br" not listed.
// Codings and parameters are matched without regard to case.
[[nodiscard]] bool accepts_brotli(std::string_view accept_encoding);

}  // namespace cxa::dev
