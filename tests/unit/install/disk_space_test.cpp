// A download whose disk fills up: the partial file goes and the answer says
// how much room the whole file needs; every other write error is answered
// as it was, with the partial file kept.
#include "install/disk_space.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"
#include "support/test_context.hpp"

namespace cxa::install {
namespace {

namespace fs = std::filesystem;

// One failed write with what was known about the download at that moment; the expected message
// also selects the branch that the test body takes.
struct WriteFailureCase {
  const char* name;
  AppError error;
  // When present, the needed room is worked out from this size. Otherwise the bytes received so
  // far give a lower bound.
  std::optional<std::uint64_t> announced;
  std::uint64_t received;
  // Empty: the error comes back unchanged and the partial file stays.
  std::string message;
};

class SettleWriteFailureTest : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(SettleWriteFailureTest, RemovesThePartialFileOnlyWhenTheDiskIsFull) {
  const WriteFailureCase& c = GetParam();
  const test::TempDir dir;
  const fs::path partial = dir.path() / "Codex-macOS-arm64.dmg.download";
  // Gives the partial file real content, so that its removal or survival can be observed.
  test::write_file(partial, std::string(4096, 'x'));

  const AppError settled = settle_write_failure(c.error, partial, c.announced, c.received);
  if (c.message.empty()) {
    EXPECT_EQ(settled.to_ui(), c.error.to_ui());
    EXPECT_TRUE(fs::exists(partial));
    return;
  }
  EXPECT_EQ(settled.code(), "disk_full");
  EXPECT_EQ(settled.display_text(), c.message);
  // The original error is not lost: its full text moves into the detail of the new disk_full
  // error.
  EXPECT_EQ(settled.to_ui().detail, c.error.display_text());
  EXPECT_FALSE(fs::exists(partial));
}

// The path serves only as part of the error; the file that may be removed is the one passed
// separately to settle_write_failure.
AppError write_error(int error_number) {
  return AppError::file_from_errno(error_number, "/data/installers/A.dmg.download");
}

// Sizes round up: exactly 2 MiB announced asks for 2 MB, one byte more asks for 3 MB, and 10 bytes
// ask for 1 MB. Without an announced size, 5,000,000 received bytes are about 4.77 MiB, so the
// text says at least 5 MB. ENOSPC and EDQUOT count as a full disk; EIO, EFBIG and an error that
// did not come from a file are passed through.
INSTANTIATE_TEST_SUITE_P(
    Errors, SettleWriteFailureTest,
    testing::Values(
        WriteFailureCase{"no_space_with_announced_size", write_error(ENOSPC), 2u << 20, 2'088'960,
                         "磁盘空间不足：需要约 2 MB 可用空间，未完成的下载文件已删除（No space "
                         "left on device）。"},
        WriteFailureCase{"no_space_rounds_up", write_error(ENOSPC), (2u << 20) + 1, 1'000,
                         "磁盘空间不足：需要约 3 MB 可用空间，未完成的下载文件已删除（No space "
                         "left on device）。"},
        WriteFailureCase{"no_space_without_announced_size", write_error(ENOSPC), std::nullopt,
                         5'000'000,
                         "磁盘空间不足：至少需要约 5 MB 可用空间，未完成的下载文件已删除（No "
                         "space left on device）。"},
        WriteFailureCase{"quota_exceeded", write_error(EDQUOT), 10, 0,
                         "磁盘空间不足：需要约 1 MB 可用空间，未完成的下载文件已删除（Disk quota "
                         "exceeded）。"},
        WriteFailureCase{"input_output_error", write_error(EIO), 2u << 20, 1'000, ""},
        WriteFailureCase{"file_too_large", write_error(EFBIG), 2u << 20, 1'000, ""},
        WriteFailureCase{"not_a_file_error", AppError::user("download_too_large", "太大。"), 10, 10,
                         ""}),
    [](const testing::TestParamInfo<WriteFailureCase>& info) {
      // The returned text becomes part of the test name, so case names must be unique and free of
      // spaces and punctuation.
      return std::string(info.param.name);
    });

TEST(MegabytesTextTest, RoundsUpToWholeMebibytesAndNeverSaysZero) {
  EXPECT_EQ(megabytes_text(0), "1 MB");
  EXPECT_EQ(megabytes_text(1), "1 MB");
  EXPECT_EQ(megabytes_text(1u << 20), "1 MB");
  EXPECT_EQ(megabytes_text((1u << 20) + 1), "2 MB");
  // The operand is 64 bits wide because 4 shifted by 30 does not fit in 32 bits; the result is
  // 4096 times 1 MiB.
  EXPECT_EQ(megabytes_text(std::uint64_t{4} << 30), "4096 MB");
}

}  // namespace
}  // namespace cxa::install
