#pragma once

#include <string>

#include "core/result.hpp"
#include "core/settings.hpp"

namespace cxa::http {

// The PEM bundle every client trusts: the Mozilla roots embedded at build
// time, followed by the bundle in `settings.extra_ca_file` when one is set.
// The operating system's own store is never consulted. A set extra file that
// cannot be read is a File error.
Result<std::string> trusted_roots_pem(const Settings& settings);

}  // namespace cxa::http
