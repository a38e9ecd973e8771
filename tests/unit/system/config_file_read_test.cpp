/*
 * Gives read_file_bytes and copy_file_keeping_mode ordinary files, links, pipes, devices and files
 * around the size ceiling, and compares the outcome as text. Each attempt runs in a child process,
 * because opening a pipe without a writer or reading /dev/zero could go on without end; a child
 * that does not come back yields no value, and the case fails instead of hanging the run. Each
 * table row first builds its own entry under a shared name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/bounded_child.hpp"
#include "support/temp_dir.hpp"
#include "system/file_io.hpp"

namespace cxa::system {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// What a read gave, as one line a child can hand back: "bytes:N" or the
// error's code and message.
std::string outcome(const Result<std::string>& read) {
  // The size stands in for the content, which keeps even the 8 MiB case to one short line.
  if (read) return "bytes:" + std::to_string(read->size());
  const UiError ui = read.error().to_ui();
  return ui.code + " " + ui.message;
}

TEST(ConfigFileRead, OnlyRegularFilesWithinTheCeilingAreRead) {
  test::TempDir dir;
  const fs::path file = dir.path() / "config.toml";
  // The ceiling is inclusive: a file of exactly that size passes, one byte more is refused.
  const struct {
    const char* what;
    std::function<void()> make;
    // Decides whether a link at the end of the path is followed or refused; the second and third
    // rows differ in this alone.
    LastLink links;
    std::string expected;
  } cases[] = {
      {"a regular file", [&] { write_file(file, "model = \"m\"\n"); }, LastLink::follow,
       "bytes:12"},
      {"a link to a regular file, followed",
       [&] {
         write_file(dir.path() / "dotfiles" / "config.toml", "a = 1\n");
         fs::create_symlink(dir.path() / "dotfiles" / "config.toml", file);
       },
       LastLink::follow, "bytes:6"},
      {"a link to a regular file, not followed",
       [&] {
         write_file(dir.path() / "dotfiles" / "config.toml", "a = 1\n");
         fs::create_symlink(dir.path() / "dotfiles" / "config.toml", file);
       },
       LastLink::refuse, "file_error 文件操作没有完成。"},
      {"a directory", [&] { fs::create_directories(file); }, LastLink::follow,
       "file_error 文件操作没有完成。"},
      {"a named pipe without a writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       LastLink::follow,
       "not_regular_file “" + file.string() +
           "”不是普通文件（可能是命名管道、设备或套接字），无法读取。"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, LastLink::follow,
       "not_regular_file “" + file.string() +
           "”不是普通文件（可能是命名管道、设备或套接字），无法读取。"},
      {"exactly the ceiling", [&] { write_file(file, std::string(kMaxConfigFileBytes, 'a')); },
       LastLink::follow, "bytes:" + std::to_string(kMaxConfigFileBytes)},
      {"one byte over the ceiling",
       [&] { write_file(file, std::string(kMaxConfigFileBytes + 1, 'a')); }, LastLink::follow,
       "config_too_large 配置文件过大（超过 8 MiB），请检查后再试。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows leave different kinds of entry under one name; remove_all takes a directory as well
    // as a link, and does not follow the link.
    fs::remove_all(dir.path() / "dotfiles");
    fs::remove_all(file);
    c.make();
    const auto got = test::run_in_child([&] { return outcome(read_file_bytes(file, c.links)); });
    ASSERT_TRUE(got.has_value()) << "the read did not return";
    EXPECT_EQ(*got, c.expected);
  }
}

TEST(ConfigFileRead, ACopyTakesOnlyARegularFileWithinTheCeiling) {
  test::TempDir dir;
  const fs::path source = dir.path() / "models.json";
  const fs::path copy = dir.path() / "copy";
  const struct {
    const char* what;
    std::function<void()> make;
    std::string code;
  } cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0); }, "not_regular_file"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", source); }, "not_regular_file"},
      {"a file over the ceiling",
       [&] { write_file(source, std::string(kMaxConfigFileBytes + 1, 'a')); }, "config_too_large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing does not follow links, so the row with /dev/zero loses only its link.
    fs::remove(source);
    fs::remove(copy);
    c.make();
    const auto got = test::run_in_child([&] {
      const auto copied = copy_file_keeping_mode(source, copy);
      return copied ? std::string("copied") : std::string(copied.error().code());
    });
    ASSERT_TRUE(got.has_value()) << "the copy did not return";
    EXPECT_EQ(*got, c.code);
    // A refused copy may leave something behind, but no more than the ceiling. file_size is asked
    // only when the copy exists, as it throws for a missing file.
    EXPECT_FALSE(fs::exists(copy) && fs::file_size(copy) > kMaxConfigFileBytes);
  }
}

}  // namespace
}  // namespace cxa::system
