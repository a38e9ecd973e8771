#pragma once

#include <expected>
#include <utility>

#include "core/error.hpp"

namespace cxa {

template <class T>
using Result = std::expected<T, AppError>;

using VoidResult = Result<void>;

inline auto fail(AppError error) { return std::unexpected<AppError>(std::move(error)); }

}  // namespace cxa

// Propagates the error of a Result-returning expression, or yields its value
// (nothing for Result<void>). Reads like the step it stands for:
// `auto paths = CXA_TRY(codex_paths(ctx));`, `CXA_TRY(atomic_write(path, text));`
// Take the value into a variable of its own before it goes into a braced
// initialiser: GCC does not destroy the members already built when the
// error returns from the middle of one (AddressSanitizer reports the leak).
#define CXA_TRY(expr)                                                              \
  ({                                                                               \
    auto cxa_try_result_ = (expr);                                                 \
    if (!cxa_try_result_) {                                                        \
      return std::unexpected<::cxa::AppError>(std::move(cxa_try_result_).error()); \
    }                                                                              \
    std::move(cxa_try_result_).value();                                            \
  })

#define CXA_CO_TRY(expr)                                                              \
  ({                                                                                  \
    auto cxa_try_result_ = (expr);                                                    \
    if (!cxa_try_result_) {                                                           \
      co_return std::unexpected<::cxa::AppError>(std::move(cxa_try_result_).error()); \
    }                                                                                 \
    std::move(cxa_try_result_).value();                                               \
  })
