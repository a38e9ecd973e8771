#include "shell/gtk/system_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <utility>

#include "assets/page_faces.hpp"

namespace cxa::shell {
namespace {

struct PatternFree {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// `pattern` as fontconfig completes it for matching.
Pattern configured(Pattern pattern) {
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

Pattern best_match(const Pattern& pattern) {
  FcResult result = FcResultNoMatch;
  return Pattern(FcFontMatch(nullptr, pattern.get(), &result));
}

std::optional<std::string> family_of(const Pattern& match) {
  FcChar8* family = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(family));
}

Pattern family_pattern(std::string_view face) {
  Pattern pattern(FcPatternCreate());
  const std::string name(face);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  return pattern;
}

// Whether `candidate` is one of the families the configuration binds to
// `pattern`'s requested one strongly: everything up to the last family
// bound strong or same (what follows is the weak default list).
bool strongly_bound(const Pattern& pattern, std::string_view candidate) {
  int last_strong = -1;
  FcValue value;
  FcValueBinding binding = FcValueBindingWeak;
  for (int i = 0;
       FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch;
       ++i) {
    if (binding != FcValueBindingWeak) last_strong = i;
  }
  FcChar8* family = nullptr;
  for (int i = 0; i <= last_strong; ++i) {
    if (FcPatternGetString(pattern.get(), FC_FAMILY, i, &family) == FcResultMatch &&
        assets::same_face(reinterpret_cast<const char*>(family), candidate)) {
      return true;
    }
  }
  return false;
}

// The face fontconfig draws for `face` when WebKit would take it: the face
// itself, or one the configuration binds to it strongly.
std::optional<std::string> accepted_face(std::string_view face) {
  const Pattern pattern = configured(family_pattern(face));
  auto found = family_of(best_match(pattern));
  if (!found) return std::nullopt;
  if (assets::same_face(*found, face)) return std::string(face);
  if (strongly_bound(pattern, *found)) return found;
  return std::nullopt;
}

// WebKit's own stand-ins, tried when a name finds nothing.
std::optional<std::string_view> alternate_name(std::string_view face) {
  constexpr std::pair<std::string_view, std::string_view> kAlternates[] = {
      {"Arial", "Helvetica"},     {"Helvetica", "Arial"},       {"Courier", "Courier New"},
      {"Courier New", "Courier"}, {"Times", "Times New Roman"}, {"Times New Roman", "Times"},
  };
  for (const auto& [name, alternate] : kAlternates) {
    if (assets::same_face(name, face)) return alternate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> system_face_for(std::string_view face) {
  if (auto found = accepted_face(face)) return found;
  if (const auto alternate = alternate_name(face)) return accepted_face(*alternate);
  return std::nullopt;
}

std::optional<std::string> chinese_face_for(std::string_view generic) {
  const auto* chinese = reinterpret_cast<const FcChar8*>("zh-cn");
  Pattern pattern = family_pattern(generic);
  FcPatternAddString(pattern.get(), FC_LANG, chinese);
  const Pattern match = best_match(configured(std::move(pattern)));
  // The best match may still lack Chinese glyphs (a system without such a face).
  FcLangSet* languages = nullptr;
  if (!match || FcPatternGetLangSet(match.get(), FC_LANG, 0, &languages) != FcResultMatch ||
      FcLangSetHasLang(languages, chinese) == FcLangDifferentLang) {
    return std::nullopt;
  }
  return family_of(match);
}

std::string system_faces_sheet() {
  const std::string text =
      assets::resolved_stack(assets::kTextStack, &system_face_for, chinese_face_for("sans-serif"));
  const std::string mono =
      assets::resolved_stack(assets::kMonoStack, &system_face_for, chinese_face_for("monospace"));
  return assets::system_faces_sheet(text, mono);
}

}  // namespace cxa::shell
