// A write killed between creating its temporary file and renaming it leaves
// ".tmpXXXXXX" beside the target, holding the new text (a key, for
// config.toml). The next write into that folder removes such leftovers of its
// own naming pattern once they are old, and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "system/atomic_file.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;

void age(const fs::path& path, std::chrono::minutes by) {
  const auto when = fs::file_time_type::clock::now() - by;
  fs::last_write_time(path, when);
}

TEST(StaleTemporaries, TheNextWriteRemovesOldLeftoversOfItsOwnPatternOnly) {
  test::TempDir dir;
  const fs::path home = dir.path();
  const struct {
    const char* name;
    bool make_old;
    bool removed;
  } files[] = {
      {".tmpA1b2C3", true, true},    // a killed write's leftover
      {".tmpZZZZZZ", false, false},  // young: maybe a write in flight right now
      {".tmpABC", true, false},      // not our pattern: too short
      {".tmpABCDEFG", true, false},  // not our pattern: too long
      {".tmpAB-DEF", true, false},   // not our pattern: a hyphen
      {"notes.tmpABCDEF", true, false},
  };
  for (const auto& f : files) {
    test::write_file(home / f.name, "model = \"x\"\nexperimental_bearer_token = \"sk-...\"\n");
    if (f.make_old) age(home / f.name, std::chrono::minutes(60));
  }
  // Things of the pattern's name that are not a plain file of ours stay.
  fs::create_directory(home / ".tmpDIRDIR");
  test::write_file(dir.path() / "outside", "keep");
  fs::create_symlink(dir.path() / "outside", home / ".tmpLINKED");

  ASSERT_TRUE(atomic_write(home / "config.toml", "model = \"new\"\n"));

  for (const auto& f : files) {
    EXPECT_EQ(fs::exists(home / f.name), !f.removed) << f.name;
  }
  EXPECT_TRUE(fs::is_directory(home / ".tmpDIRDIR"));
  EXPECT_TRUE(fs::is_symlink(home / ".tmpLINKED"));
  EXPECT_EQ(test::read_file(dir.path() / "outside"), "keep");
  EXPECT_EQ(test::read_file(home / "config.toml"), "model = \"new\"\n");
}

}  // namespace
}  // namespace cxa::system
