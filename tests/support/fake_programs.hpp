#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cxa::test {

// What a fake program does when run, in this order: record its arguments,
// wait `sleep`, run `script` (extra shell lines, may be empty), print
// `out` and `err` exactly, exit with `exit_code`.
struct FakeBehaviour {
  std::string out{};
  std::string err{};
  int exit_code = 0;
  std::chrono::milliseconds sleep{0};
  std::string script{};
};

// A folder of executable fake programs (POSIX shell scripts). Each fake
// appends one record per call to "<dir>/<name>.calls": its argument count,
// then each argument after a '\x1f', ended by "\x1e\n" (one line per call
// unless an argument holds a line break). calls() reads them back.
//
//   FakeBin bin(home.root() / "bin");
//   bin.add("sw_vers", {.out = "14.5\n"});
//   bin.add("open", {.err = "no handler\n", .exit_code = 1});
//   ... run code with PlatformConfig{.bin_dir = bin.dir()} ...
//   EXPECT_EQ(bin.calls("open"), (Calls{{"https://127.0.0.1/"}}));
class FakeBin {
 public:
  using Calls = std::vector<std::vector<std::string>>;

  explicit FakeBin(std::filesystem::path dir);  // created when missing

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

  // Writes (or replaces) the fake `name`; returns its path.
  std::filesystem::path add(const std::string& name, const FakeBehaviour& behaviour = {});
  // Writes a fake whose body after the recording line is `body` (shell).
  std::filesystem::path add_script(const std::string& name, std::string_view body);

  // The recorded calls of `name`, oldest first (argv[1..] of each call).
  [[nodiscard]] Calls calls(const std::string& name) const;
  // Forgets the recorded calls of every fake.
  void clear_calls() const;

 private:
  std::filesystem::path dir_;
};

// `text` as one single-quoted shell word.
std::string shell_quote(std::string_view text);

// Writes an executable (mode 755) file with `content`, closed on exec so a
// concurrent fork cannot hold it open for writing ("text file busy").
void write_executable(const std::filesystem::path& file, std::string_view content);

}  // namespace cxa::test
