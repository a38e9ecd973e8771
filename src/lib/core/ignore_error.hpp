#pragma once

#include <string_view>

#include "core/result.hpp"

namespace cxa {

// Drops the error of `result` on purpose. `why` says, at the call, why the
// caller is right to carry on without it; nothing else happens.
template <class T>
void ignore_error([[maybe_unused]] const Result<T>& result, [[maybe_unused]] std::string_view why) {
}

}  // namespace cxa
