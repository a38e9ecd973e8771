#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace cxa::dev {

// Whether an Accept-Encoding value admits Brotli: "br" listed with a
// non-zero weight, or "*" with a non-zero weight and "br" not listed.
// Codings and parameters are matched without regard to case.
[[nodiscard]] bool accepts_brotli(std::string_view accept_encoding);

// Sets `body` as the response, sent byte for byte. The HTTP library would
// otherwise Brotli-compress text, script and JSON bodies at its highest
// quality on every request (about half a second for the page's script);
// over loopback that only costs time.
void send_as_is(httplib::Response& res, std::string body, std::string_view mime);

}  // namespace cxa::dev
