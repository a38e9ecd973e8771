#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cxa::test {

// A private (mode 700) folder under $TMPDIR (default /tmp), removed with
// everything in it on destruction.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "cxa-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `content` to `file` (creating parent folders), replacing it.
void write_file(const std::filesystem::path& file, std::string_view content);

// The whole content of `file`; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);

}  // namespace cxa::test
