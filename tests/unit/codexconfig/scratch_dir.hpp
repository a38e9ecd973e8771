/*
 * Makes a uniquely named directory for the lifetime of one object and deletes the tree when that
 * object goes out of scope. The free functions beside it read, write and inspect files by path and
 * share no state with it.
 */
#pragma once

// A private temporary directory for one test, removed with everything in it.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace cxa::codexconfig::testing {

class ScratchDir {
 public:
  explicit ScratchDir(const std::filesystem::path& under = std::filesystem::temp_directory_path()) {
    std::string pattern = (under / "cxa-config-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer, and the
    // path is stored after the call.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    // Owner permissions come back first, because remove_all cannot empty a directory that a test
    // has made unwritable. Both calls report through ec, so a failure does not throw out of the
    // destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline unsigned permission_bits(const std::filesystem::path& path) {
  struct stat info {};
  // Lies outside the 07777 mask, so a failed stat cannot pass for a real mode.
  if (::stat(path.c_str(), &info) != 0) return 0xFFFF;
  return info.st_mode & 07777;
}

}  // namespace cxa::codexconfig::testing
