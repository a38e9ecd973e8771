#pragma once

// Checks shared by the writer tests: which old lines a rewrite kept, and the
// flattened values of a document.

#include <toml++/toml.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "codexconfig/toml_provider_edit.hpp"
#include "core/text.hpp"
#include "support/text_lines.hpp"

namespace cxa::codexconfig::testing {

using test::split_lines;

// The lines of `before` that are not kept, in order, in `after` (longest
// common subsequence of whole lines, line ends included).
inline std::vector<std::string> lost_lines(std::string_view before, std::string_view after) {
  const auto a = split_lines(before);
  const auto b = split_lines(after);
  std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      common[i][j] =
          a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<std::string> lost;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size()) {
    if (j < b.size() && a[i] == b[j]) {
      ++i;
      ++j;
    } else if (j < b.size() && common[i][j + 1] >= common[i + 1][j]) {
      ++j;
    } else {
      lost.push_back(a[i++]);
    }
  }
  return lost;
}

// Whether `line` assigns one of the keys the edit writes or removes (its last
// key part, quoted or not, before the "="), or holds an inline entry of a
// header the edit removes.
inline bool assigns_written_key(std::string_view line, const ProviderConfigEdit& edit) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  std::string key(line.substr(0, equals));
  std::erase_if(key, [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; });
  if (const std::size_t dot = key.rfind('.'); dot != std::string::npos) key.erase(0, dot + 1);
  const auto named = [&](const auto& entry) { return entry.first == key; };
  const std::string lower_line = ascii_lower(line);
  const auto holds_header = [&](const std::string& header) {
    return key == "http_headers" && lower_line.find(ascii_lower(header)) != std::string::npos;
  };
  return std::ranges::any_of(edit.top_level, named) || std::ranges::any_of(edit.provider, named) ||
         std::ranges::find(edit.provider_removed, key) != edit.provider_removed.end() ||
         std::ranges::any_of(edit.provider_headers_removed, holds_header);
}

// Whether the dotted path of a flattened value is one the edit removes from
// its provider's table (the header names in any case).
inline bool removed_by_edit(const std::string& path, const ProviderConfigEdit& edit) {
  const std::string provider = "model_providers." + edit.provider_id + ".";
  if (!path.starts_with(provider)) return false;
  const std::string rest = path.substr(provider.size());
  const auto under = [&](const std::string& key) {
    return rest == key || rest.starts_with(key + ".");
  };
  if (std::ranges::any_of(edit.provider_removed, under)) return true;
  const std::string headers = "http_headers.";
  return rest.starts_with(headers) &&
         std::ranges::any_of(edit.provider_headers_removed, [&](const std::string& header) {
           return ascii_lower(rest.substr(headers.size())) == ascii_lower(header);
         });
}

// Every leaf of the document as "dotted.path" → printed value. Arrays of
// tables and arrays are indexed ("servers[1].name").
inline void flatten(const toml::node& node, const std::string& path,
                    std::map<std::string, std::string>& out) {
  if (const auto* table = node.as_table()) {
    if (table->empty() && !path.empty()) out[path] = "{}";
    for (const auto& [key, value] : *table) {
      flatten(value, path.empty() ? std::string(key.str()) : path + "." + std::string(key.str()),
              out);
    }
  } else if (const auto* array = node.as_array()) {
    if (array->empty()) out[path] = "[]";
    for (std::size_t i = 0; i < array->size(); ++i) {
      flatten(*array->get(i), path + "[" + std::to_string(i) + "]", out);
    }
  } else {
    std::ostringstream printed;
    node.visit([&](const auto& leaf) { printed << leaf; });
    out[path] = printed.str();
  }
}

inline std::map<std::string, std::string> flattened(const toml::table& doc) {
  std::map<std::string, std::string> out;
  flatten(doc, "", out);
  return out;
}

}  // namespace cxa::codexconfig::testing
