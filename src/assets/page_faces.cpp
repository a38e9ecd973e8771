/*
 * Builds the CSS text for the page's typeface stacks in two forms. stack_in_page gives the var()
 * expression with the named faces as its fallback, while resolved_stack asks a lookup which faces
 * to use. system_faces_sheet then assigns two resolved lists to the same custom properties, which
 * makes them win over the fallback.
 */
#include "assets/page_faces.hpp"

#include <algorithm>
#include <vector>

namespace cxa::assets {
namespace {

bool has_control_characters(std::string_view name) {
  return std::ranges::any_of(name, [](char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative, and a Chinese face
    // name would count as having control characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// A CSS string: quotes and backslashes escaped.
std::string quoted(std::string_view name) {
  std::string out = "'";
  for (const char c : name) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

// As a hand-written style sheet has it: a name with a space is quoted.
std::string as_written(std::string_view name) {
  return name.find(' ') == std::string_view::npos ? std::string(name) : quoted(name);
}

}  // namespace

bool same_face(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  });
}

std::string stack_in_page(const FaceStack& stack) {
  std::string out = "var(" + std::string(stack.custom_property);
  for (const std::string_view face : stack.faces) out += ", " + as_written(face);
  out += ", " + std::string(stack.generic) + ")";
  return out;
}

std::string resolved_stack(const FaceStack& stack, const FaceLookup& lookup,
                           const std::optional<std::string>& script_face) {
  std::vector<std::string> faces;
  const auto add = [&faces](const std::string& face) {
    if (face.empty() || has_control_characters(face)) return;
    if (std::ranges::any_of(faces, [&](const std::string& f) { return same_face(f, face); }))
      return;
    faces.push_back(face);
  };
  for (const std::string_view face : stack.faces) {
    if (auto found = lookup(face)) add(*found);
  }
  if (script_face) add(*script_face);

  std::string out;
  for (const std::string& face : faces) out += quoted(face) + ", ";
  // The generic family stays unquoted, since CSS reads a quoted 'sans-serif' as an ordinary face
  // name. With no face found it is the whole list.
  out += stack.generic;
  return out;
}

std::string system_faces_sheet(std::string_view text_faces, std::string_view mono_faces) {
  return ":root { " + std::string(kTextStack.custom_property) + ": " + std::string(text_faces) +
         "; " + std::string(kMonoStack.custom_property) + ": " + std::string(mono_faces) + "; }";
}

}  // namespace cxa::assets
