/*
 * Checks the trimmed form of a pasted secret; the first failed check decides the error.
 */
#include "codexconfig/secret.hpp"

#include <string>

#include "core/text.hpp"

namespace cxa::codexconfig {

Result<void> validate_secret(std::string_view value, std::string_view label) {
  const std::string_view trimmed = trim_unicode_space(value);
  if (trimmed.size() < 8) {
    return fail(AppError::user("secret_too_short", std::string(label) + " 看起来不完整。"));
  }
  // Breaks at the ends are already trimmed: "abcd1234\n" passes, "abcd\n1234" fails.
  if (trimmed.find_first_of("\r\n") != std::string_view::npos) {
    return fail(AppError::user("secret_invalid", std::string(label) + " 不能包含换行。"));
  }
  return {};
}

}  // namespace cxa::codexconfig
