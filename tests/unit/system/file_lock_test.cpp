/*
 * Checks that a lock file admits one holder at a time and that a link, pipe or directory in its
 * place is refused.
 */
#include "system/file_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "support/temp_dir.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Two opens of the same file are two holders, as two processes would be.
TEST(FileLock, ASecondHolderWaitsUntilTheFirstLetsGo) {
  test::TempDir dir;
  const fs::path path = dir.path() / ".lock";
  // The outer result says whether the lock file could be used, the inner optional whether the lock
  // was obtained within the wait.
  auto first = lock_file(path, milliseconds(0));
  ASSERT_TRUE(first && first->has_value());
  EXPECT_EQ((fs::status(path).permissions() & fs::perms::all), fs::perms(0600));

  // Running out of time is a success with no lock inside, not an error.
  const auto second = lock_file(path, milliseconds(60));
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->has_value());

  // Destroying the holder frees the lock, so the next attempt succeeds with no wait.
  first->reset();
  const auto third = lock_file(path, milliseconds(0));
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->has_value());
}

TEST(FileLock, ALockFileThatIsNotARegularFileOfItsOwnIsRefused) {
  test::TempDir dir;
  const fs::path path = dir.path() / ".lock";
  const struct {
    const char* what;
    void (*make)(const fs::path&, const fs::path&);
  } cases[] = {
      {"a link to a file",
       [](const fs::path& p, const fs::path& d) {
         test::write_file(d / "elsewhere", "");
         fs::create_symlink(d / "elsewhere", p);
       }},
      {"a named pipe", [](const fs::path& p, const fs::path&) { ::mkfifo(p.c_str(), 0600); }},
      {"a directory", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Works for all three kinds, as the directory made here is empty.
    fs::remove(path);
    c.make(path, dir.path());
    const auto locked = lock_file(path, milliseconds(0));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().code(), "file_error");
  }
}

}  // namespace
}  // namespace cxa::system
