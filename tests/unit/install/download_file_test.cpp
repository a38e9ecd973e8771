/*
 * Exercises the writer that receives a download piece by piece: create() opens the file, write()
 * takes chunks, finish() ends the write, and the result is read back from disk and compared. The
 * other tests cover what create() does with a path that is already taken or has no directory.
 */
#include "install/download_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;

// Chunk sizes around the gathering buffer: every byte arrives, in order.
TEST(DownloadFileTest, KeepsEveryByteInOrderWhateverTheChunkSizes) {
  constexpr std::size_t kBuffer = DownloadFile::kBufferSize;
  // The first three sizes add up to exactly kBuffer (1 + 16384 + kBuffer - 16385), so the next
  // single byte starts just past a full buffer. The subtraction needs kBuffer to be at least
  // 16385, or the unsigned value wraps.
  const std::vector<std::size_t> sizes = {
      1, 16384, kBuffer - 16385, 1, kBuffer, 3, kBuffer + 7, kBuffer - 1, 2, kBuffer * 2, 5};
  test::TempDir dir;
  auto file = DownloadFile::create(dir.path() / "a.dmg.download");
  ASSERT_TRUE(file);
  std::string expected;
  char next = 0;
  for (const std::size_t size : sizes) {
    std::string chunk(size, '\0');
    for (char& byte : chunk) byte = next++;
    ASSERT_TRUE(file->write(chunk));
    expected += chunk;
  }
  ASSERT_TRUE(file->finish());
  EXPECT_EQ(test::read_file(dir.path() / "a.dmg.download"), expected);
}

TEST(DownloadFileTest, TruncatesAnEarlierFile) {
  test::TempDir dir;
  // Without truncation the result would be "newolder, longer partial download".
  test::write_file(dir.path() / "a.download", "an older, longer partial download");
  auto file = DownloadFile::create(dir.path() / "a.download");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("new"));
  ASSERT_TRUE(file->finish());
  EXPECT_EQ(test::read_file(dir.path() / "a.download"), "new");
}

TEST(DownloadFileTest, RefusesASymbolicLinkInPlaceOfTheFile) {
  test::TempDir dir;
  test::write_file(dir.path() / "outside" / "victim", "keep me");
  fs::create_directories(dir.path() / "installers");
  fs::create_symlink(dir.path() / "outside" / "victim", dir.path() / "installers" / "a.download");
  const auto file = DownloadFile::create(dir.path() / "installers" / "a.download");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().code(), "file_error");
  // The unchanged text shows that the refusal comes before the link's target is truncated.
  EXPECT_EQ(test::read_file(dir.path() / "outside" / "victim"), "keep me");
}

TEST(DownloadFileTest, MissingDirectoryIsAFileError) {
  test::TempDir dir;
  EXPECT_EQ(DownloadFile::create(dir.path() / "none" / "a.download").error().code(), "file_error");
}

}  // namespace
}  // namespace cxa::install
