#include "assets/page_faces.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace cxa::assets {
namespace {

// A system as fontconfig would describe it: the face drawn for a name, or
// none when the name falls through.
FaceLookup system_with(std::map<std::string, std::string, std::less<>> faces) {
  return [faces = std::move(faces)](std::string_view face) -> std::optional<std::string> {
    const auto found = faces.find(face);
    if (found == faces.end()) return std::nullopt;
    return found->second;
  };
}

struct ResolveCase {
  const char* name;
  std::map<std::string, std::string, std::less<>> system;
  std::optional<std::string> script_face;
  const char* expected;
};

TEST(PageFaces, ResolvesTheTextStackToWhatTheSystemHas) {
  const ResolveCase cases[] = {
      {"none of the faces, no Chinese face: the generic family alone",
       {},
       std::nullopt,
       "sans-serif"},
      {"none of the faces: the Chinese face, then the generic family",
       {},
       "Noto Sans CJK SC",
       "'Noto Sans CJK SC', sans-serif"},
      {"faces the system has keep the stack's order, whatever order they are found in",
       {{"Arial", "Arial"}, {"Inter", "Inter"}},
       "Noto Sans CJK SC",
       "'Inter', 'Arial', 'Noto Sans CJK SC', sans-serif"},
      {"a stand-in is named as itself",
       {{"Arial", "Liberation Sans"}},
       std::nullopt,
       "'Liberation Sans', sans-serif"},
      {"a face named twice (two names, one stand-in; or the Chinese face) appears once",
       {{"Helvetica Neue", "Liberation Sans"}, {"Arial", "liberation sans"}},
       "Liberation Sans",
       "'Liberation Sans', sans-serif"},
      {"quotes and backslashes in a name stay inside its string",
       {{"Roboto", "Ro'bo\\to"}},
       std::nullopt,
       "'Ro\\'bo\\\\to', sans-serif"},
      {"a name with control characters is left out",
       {{"Roboto", "Roboto\n} * { color: red"}},
       "Noto\tSans",
       "sans-serif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolved_stack(kTextStack, system_with(c.system), c.script_face), c.expected)
        << c.name;
  }
}

TEST(PageFaces, TheSheetSetsBothStacks) {
  EXPECT_EQ(system_faces_sheet("'A', sans-serif", "monospace"),
            ":root { --system-text-faces: 'A', sans-serif; --system-mono-faces: monospace; }");
}

// The window resolves the stacks named here; the page's style sheet must
// name the same ones behind the same properties, or the window's names
// would apply to a stack they were not made for (or to none).
TEST(PageFaces, ThePageStyleSheetWritesTheSameStacks) {
  const auto path = std::filesystem::path(CXA_SOURCE_DIR) / "web" / "src" / "styles" / "tokens.css";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::stringstream sheet;
  sheet << file.rdbuf();
  for (const FaceStack* stack : {&kTextStack, &kMonoStack}) {
    EXPECT_NE(sheet.str().find(stack_in_page(*stack)), std::string::npos) << stack_in_page(*stack);
  }
  EXPECT_EQ(stack_in_page(kTextStack),
            "var(--system-text-faces, Inter, 'SF Pro Text', 'Segoe UI', Roboto, 'Helvetica Neue', "
            "Arial, sans-serif)");
}

}  // namespace
}  // namespace cxa::assets
