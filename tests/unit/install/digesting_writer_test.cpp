/*
 * Tests the writer that stores a stream in a file and computes its SHA-256 at the same time. The
 * calls follow a fixed path: start opens the file, append takes pieces of any size, and finish
 * returns the digest or the error that stopped the stream. A writer may also be destroyed without
 * finish, which the last test covers.
 */
#include "install/digesting_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/sha256.hpp"
#include "support/temp_dir.hpp"

namespace cxa::install {
namespace {

// Repeatable pseudo-random bytes: unsigned overflow wraps by definition, so the same seed gives
// the same data in each run. Different seeds per piece make a swapped or repeated piece change the
// digest.
std::string bytes_from(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245U + 12345U;
    byte = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// Pieces of many sizes, far more than the blocks in flight: the file and the
// digest both see every byte once, in order.
TEST(DigestingWriterTest, FileAndDigestMatchTheBytesAppended) {
  constexpr std::size_t kBlock = DigestingWriter::kBlockSize;
  // The sizes fall just below, on and just above a block boundary, span several blocks and include
  // an empty piece.
  const std::vector<std::size_t> sizes = {
      16384, 1,     kBlock - 1, kBlock, kBlock + 1,     7, 3 * kBlock,
      100,   16384, kBlock / 2, 0,      5 * kBlock + 3, 2};
  test::TempDir dir;
  auto writer = DigestingWriter::start(dir.path() / "a.download");
  ASSERT_TRUE(writer);
  std::string all;
  unsigned seed = 1;
  for (const std::size_t size : sizes) {
    const std::string piece = bytes_from(size, seed++);
    ASSERT_TRUE((*writer)->append(piece));
    all += piece;
  }
  const auto digest = (*writer)->finish();
  ASSERT_TRUE(digest) << digest.error().display_text();
  EXPECT_EQ(*digest, sha256_hex(all));
  EXPECT_EQ(test::read_file(dir.path() / "a.download"), all);
}

TEST(DigestingWriterTest, EmptyStreamDigestsNothing) {
  test::TempDir dir;
  auto writer = DigestingWriter::start(dir.path() / "a.download");
  ASSERT_TRUE(writer);
  // The digest of zero bytes, so finish has to work without any append before it.
  EXPECT_EQ(*(*writer)->finish(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(DigestingWriterTest, AFullDeviceFailsTheStream) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto writer = DigestingWriter::start("/dev/full");
  ASSERT_TRUE(writer);
  // The device opens normally but refuses each write for lack of space. Up to 256 pieces of 64
  // KiB, 16 MiB in all, are offered; append may report the failure late, so only finish is
  // required to return it.
  const std::string piece(64 << 10, 'x');
  bool refused = false;
  for (int i = 0; i < 256 && !refused; ++i) refused = !(*writer)->append(piece);
  const auto finished = (*writer)->finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().code(), "file_error");
  EXPECT_NE(finished.error().display_text().find("No space left on device"), std::string::npos);
}

TEST(DigestingWriterTest, AbandonedStreamStopsWithoutWaitingForTheRest) {
  test::TempDir dir;
  auto writer = DigestingWriter::start(dir.path() / "a.download");
  ASSERT_TRUE(writer);
  // Three full blocks and 5 bytes, so a partly filled block is pending when the writer is
  // destroyed.
  ASSERT_TRUE((*writer)->append(std::string(3 * DigestingWriter::kBlockSize + 5, 'y')));
  writer->reset();  // a transfer that failed part-way: no finish
  // Destroying the writer does not remove the partial file.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a.download"));
}

}  // namespace
}  // namespace cxa::install
