/*
 * Spells keys and values for TOML: a key made wholly of bare characters goes out unchanged, and
 * any other goes through the same escaping as a string value.
 */
#include "codexconfig/tomledit/text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace cxa::codexconfig::tomledit {

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool is_bare_key(std::string_view key) {
  // all_of is true for an empty range, so the empty key needs its own test; it ends up written as
  // two quotes.
  return !key.empty() && std::ranges::all_of(key, is_bare_key_char);
}

std::string toml_basic_string(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (const char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        // Where char is signed, a UTF-8 byte such as 0xE4 would be negative, pass the < 0x20 test
        // and be escaped as a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
          std::array<char, 8> escaped{};
          std::snprintf(escaped.data(), escaped.size(), "\\u%04X", byte);
          out += escaped.data();
        } else {
          out.push_back(c);
        }
      }
    }
  }
  out.push_back('"');
  return out;
}

std::string toml_key(std::string_view key) {
  return is_bare_key(key) ? std::string(key) : toml_basic_string(key);
}

std::string dotted_key(const KeyPath& path) {
  std::string out;
  for (const auto& part : path) {
    // Works for an empty first part too, since that has already added two quotes.
    if (!out.empty()) out.push_back('.');
    out += toml_key(part);
  }
  return out;
}

}  // namespace cxa::codexconfig::tomledit
