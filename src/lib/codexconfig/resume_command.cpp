#include "codexconfig/resume_command.hpp"

#include <algorithm>

#include "codexconfig/tomledit/text.hpp"

namespace cxa::codexconfig {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_plain_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
         c == ':' || c == '/' || c == '@' || c == '+';
}

// A word the shell passes as it is and Codex's -c reads as the same string
// when it stands alone: letters first (so never a number or a date), then
// plain characters, and not one of TOML's bare values.
bool is_plain_value(std::string_view value) {
  return !value.empty() && is_ascii_letter(value.front()) &&
         std::ranges::all_of(value, is_plain_char) && value != "true" && value != "false" &&
         value != "inf" && value != "nan";
}

// `text` as one POSIX shell word.
std::string shell_word(std::string_view text) {
  if (!text.empty() && std::ranges::all_of(text, is_plain_char)) return std::string(text);
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string override_value(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + tomledit::toml_basic_string(value);
}

// key="value" as the shell word that hands Codex a string.
std::string override_word(std::string_view key, std::string_view value) {
  if (is_plain_value(value)) return std::string(key) + "=\"" + std::string(value) + "\"";
  return shell_word(override_value(key, value));
}

}  // namespace

std::vector<std::string> resume_overrides(std::string_view provider,
                                          const std::optional<std::string>& model) {
  std::vector<std::string> args = {"-c", override_value("model_provider", provider)};
  if (model) {
    args.emplace_back("-c");
    args.push_back(override_value("model", *model));
  }
  return args;
}

std::string resume_command(std::string_view id, std::string_view provider,
                           const std::optional<std::string>& model) {
  std::string line =
      "codex resume " + shell_word(id) + " -c " + override_word("model_provider", provider);
  if (model) line += " -c " + override_word("model", *model);
  return line;
}

}  // namespace cxa::codexconfig
