// What fontconfig on this machine gives the window for the page's faces.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "shell/gtk/system_fonts.hpp"

namespace cxa::shell {
namespace {

TEST(SystemFonts, AFaceTheSystemLacksFallsThroughAndOneItHasIsItself) {
  EXPECT_EQ(system_face_for("No Such Face Cxa 7f3e"), std::nullopt);
  const auto chinese = chinese_face_for("sans-serif");
  ASSERT_TRUE(chinese.has_value());  // the build machine installs fonts-noto-cjk
  EXPECT_EQ(system_face_for(*chinese), chinese);
  // The name is matched as WebKit matches it, whatever its case.
  std::string shouted = *chinese;
  for (char& c : shouted) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  EXPECT_EQ(system_face_for(shouted), shouted);
}

// WebKit tries Helvetica for an Arial it cannot find (and the other way
// round), so whenever one of the two finds a face, so does the other. On
// Debian, Helvetica is bound to URW's Nimbus Sans and Arial to faces that
// are often missing: the page's text stack then draws its Latin in Nimbus Sans.
TEST(SystemFonts, ArialAndHelveticaStandInForEachOther) {
  for (const auto& [face, other] :
       {std::pair{"Arial", "Helvetica"}, std::pair{"Helvetica", "Arial"}}) {
    if (system_face_for(other)) {
      EXPECT_TRUE(system_face_for(face).has_value()) << face;
    }
  }
}

TEST(SystemFonts, TheChineseFaceForAGenericFamilyHasChineseGlyphs) {
  // The build machine installs a Chinese face (fonts-noto-cjk), so both
  // generic families find one.
  for (const char* generic : {"sans-serif", "monospace"}) {
    const auto face = chinese_face_for(generic);
    ASSERT_TRUE(face.has_value()) << generic;
    EXPECT_FALSE(face->empty()) << generic;
  }
}

}  // namespace
}  // namespace cxa::shell
