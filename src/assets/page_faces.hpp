#pragma once

// The page's typeface stacks, and the style sheet a window uses to name
// what this system draws for them.
//
// Each stack in the page's style sheet reads
//   var(--system-text-faces, Inter, 'SF Pro Text', ..., sans-serif)
// so where the window sets nothing (macOS) the stack applies as written.
// On a system that lacks most of its faces, WebKit looks each missing face
// up again for every weight and size the page uses, and sends every Chinese
// glyph through the system's fallback: the first layout takes several times
// longer. The window can instead name the faces this system has for the
// stack, in the stack's order, then the face the system uses for Chinese
// text, then the generic family: what is drawn stays the same.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cxa::assets {

struct FaceStack {
  std::string_view custom_property;  // what the window may set
  std::span<const std::string_view> faces;
  std::string_view generic;
};

inline constexpr std::string_view kTextFaces[] = {"Inter",  "SF Pro Text",    "Segoe UI",
                                                  "Roboto", "Helvetica Neue", "Arial"};
inline constexpr std::string_view kMonoFaces[] = {"ui-monospace", "SFMono-Regular", "Menlo",
                                                  "Consolas", "Liberation Mono"};

inline constexpr FaceStack kTextStack{"--system-text-faces", kTextFaces, "sans-serif"};
inline constexpr FaceStack kMonoStack{"--system-mono-faces", kMonoFaces, "monospace"};

// The face this system draws for a named one: the face itself, the face
// that stands in for it, or nothing when the name falls through.
using FaceLookup = std::function<std::optional<std::string>(std::string_view face)>;

// Whether two face names are the same face (ASCII case aside, as
// fontconfig and CSS compare family names).
bool same_face(std::string_view a, std::string_view b);

// The stack as the page's style sheet writes it, e.g.
// "var(--system-text-faces, Inter, 'SF Pro Text', ..., sans-serif)".
std::string stack_in_page(const FaceStack& stack);

// The family list this system resolves `stack` to: each face `lookup`
// finds, in order and once, then `script_face` (the system's face for
// Chinese text, when there is one), then the generic family. Names are
// quoted for CSS; a name with control characters is left out.
std::string resolved_stack(const FaceStack& stack, const FaceLookup& lookup,
                           const std::optional<std::string>& script_face);

// ":root { --system-text-faces: ...; --system-mono-faces: ...; }" from the
// two resolved lists.
std::string system_faces_sheet(std::string_view text_faces, std::string_view mono_faces);

}  // namespace cxa::assets
