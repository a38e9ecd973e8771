/*
 * Derives a record member's JSON key by dropping underscores and raising the letter after each.
 */
#include "core/json_answer.hpp"

#include "core/text.hpp"

namespace cxa {

std::string camel_case_key(std::string_view member) {
  std::string key;
  key.reserve(member.size());
  bool upper_next = false;
  for (const char c : member) {
    if (c == '_') {
      upper_next = true;
      continue;
    }
    key.push_back(upper_next && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    // A digit uses up the underscore: "max_2x" gives "max2x".
    upper_next = false;
  }
  return key;
}

}  // namespace cxa
