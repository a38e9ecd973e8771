#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cxa::shell {

// The face fontconfig draws for `face`, as WebKit takes it: the face itself,
// or a face configured to stand in for it (a strong alias, such as a
// metric-compatible substitute), else the same for WebKit's own stand-in
// name (Arial and Helvetica, Courier and Courier New, Times and Times New
// Roman); nothing when the name falls through.
std::optional<std::string> system_face_for(std::string_view face);

// The face fontconfig picks for Chinese text in `generic` ("sans-serif",
// "monospace"), if the system has one.
std::optional<std::string> chinese_face_for(std::string_view generic);

// A user style sheet naming the faces this system resolves the page's
// typeface stacks to (see assets/page_faces.hpp), so the first layout does
// not look missing faces up weight by weight and Chinese glyphs one by one.
// About ten fontconfig matches: the app works it out beside GTK's start.
std::string system_faces_sheet();

}  // namespace cxa::shell
