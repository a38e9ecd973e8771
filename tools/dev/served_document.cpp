/*
 * Inserts a script tag into an HTML text at the first place found by a plain text search, without
 * parsing the markup.
 */
#include "served_document.hpp"

#include <algorithm>
#include <cctype>

namespace cxa::dev {
namespace {

std::size_t find_tag(std::string_view html, std::string_view tag) {
  // Only the document's side is lowered, so tag must be given in lower case.
  const auto found = std::ranges::search(
      html, tag, [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return found.empty() ? std::string_view::npos
                       : static_cast<std::size_t>(found.begin() - html.begin());
}

}  // namespace

std::string with_bridge_script(std::string_view html, std::string_view script_path) {
  const std::string tag = "<script src=\"" + std::string(script_path) + "\"></script>";
  std::size_t at = find_tag(html, "<script");
  if (at == std::string_view::npos) at = find_tag(html, "</head>");
  // With neither mark present, the tag goes before the whole text.
  if (at == std::string_view::npos) at = 0;
  std::string out(html.substr(0, at));
  out += tag;
  out += html.substr(at);
  return out;
}

}  // namespace cxa::dev
