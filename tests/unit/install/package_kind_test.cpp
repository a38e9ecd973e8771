/*
 * Builds small byte strings that imitate installers and checks whether their content fits the kind
 * that the file name promises. Each sample goes through both entry points: the comparison of the
 * first four bytes and the tail in memory, and the check that reads a file from disk. Both must
 * agree.
 */
#include "install/package_kind.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/installer_bytes.hpp"
#include "support/temp_dir.hpp"

namespace cxa::install {
namespace {

// Writes the signature, 16 zero bytes, the comment length in two bytes with the low one first, and
// the comment. A length of 1000 becomes E8 03. Comments above 65535 bytes do not fit the field.
std::string zip_end_record(std::string_view comment) {
  std::string record = "PK\x05\x06";
  record += std::string(16, '\0');
  record += static_cast<char>(comment.size() & 0xFF);
  record += static_cast<char>(comment.size() >> 8);
  return record + std::string(comment);
}

TEST(PackageKind, EachNameKindHasItsSignature) {
  const std::string image = test::disk_image_with("image bytes");
  const std::string zip = "PK\x03\x04 entries " + zip_end_record("");
  // Where a signature sits matters as much as its presence. The shifted disk image keeps its
  // length but has its trailer one byte early, and the zip with a "c" after its two-byte comment
  // no longer ends where its record says.
  const struct {
    const char* what;
    const char* name;
    std::string bytes;
    bool fits;
  } cases[] = {
      {"disk image", "Codex.dmg", image, true},
      {"disk image, upper-case extension", "CODEX.DMG", image, true},
      {"html page as a disk image", "Codex.dmg", "<!doctype html><p>sign in</p>", false},
      {"trailer followed by more bytes", "Codex.dmg", image + "x", false},
      {"trailer signature one byte early", "Codex.dmg", image.substr(1) + std::string(1, '\0'),
       false},
      {"disk image shorter than a trailer", "Codex.dmg", "koly", false},
      {"zip archive", "FlClash.zip", zip, true},
      {"zip archive with a comment", "FlClash.zip", "PK\x03\x04" + zip_end_record("hello"), true},
      {"zip whose comment holds the signature", "FlClash.zip",
       "PK\x03\x04" + zip_end_record("PK\x05\x06 in a comment"), true},
      {"zip record cut short", "FlClash.zip", zip.substr(0, zip.size() - 1), false},
      {"zip comment longer than the file", "FlClash.zip", "PK\x03\x04" + zip_end_record("ab") + "c",
       false},
      {"html page as a zip", "FlClash.zip", "<html></html>", false},
      {"flat package", "Tool.pkg", "xar!" + std::string(100, '\x1c'), true},
      {"html page as a package", "Tool.pkg", "<html>xar!</html>", false},
      {"empty package", "Tool.pkg", "", false},
      {"a kind with nothing to check", "notes.txt", "<html></html>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string_view bytes = c.bytes;
    // Samples shorter than the window are passed whole; without the min the subtraction would wrap
    // around.
    const std::string_view tail =
        bytes.substr(bytes.size() - std::min(bytes.size(), kPackageTailBytes));
    EXPECT_EQ(fits_package_kind(c.name, bytes.substr(0, 4), tail), c.fits);

    test::TempDir dir;
    test::write_file(dir.path() / "download", c.bytes);
    // The file is stored as "download", so the kind must come from the name passed in and not from
    // the path.
    const auto checked = check_package_kind(dir.path() / "download", c.name, "Codex");
    EXPECT_EQ(checked.has_value(), c.fits);
    if (!checked) {
      EXPECT_EQ(checked.error().to_ui(),
                (UiError{"download_not_installer", "下载的文件不是有效的安装包。", "Codex"}));
    }
  }
}

TEST(PackageKind, ATailLongerThanTheZipWindowIsReadFromTheEnd) {
  // A large archive: only its last 64 KiB hold the record.
  test::TempDir dir;
  // The record and its comment take 1022 bytes at the end of a file of about 201 KB.
  test::write_file(dir.path() / "a.zip", "PK\x03\x04" + std::string(200000, 'z') +
                                             zip_end_record(std::string(1000, 'c')));
  EXPECT_TRUE(check_package_kind(dir.path() / "a.zip", "a.zip", "A"));
  // This file was not created: failing to read is a file_error, distinct from a file with the
  // wrong content.
  EXPECT_TRUE(check_package_kind(dir.path() / "big.dmg", "big.dmg", "A").error().code() ==
              "file_error");
}

}  // namespace
}  // namespace cxa::install
