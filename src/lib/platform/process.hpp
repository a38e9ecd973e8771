#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace cxa::platform {

struct ProcessSpec {
  // A path, or a bare name looked up in PATH.
  std::filesystem::path program;
  std::vector<std::string> args;
  // The child is killed (with its process group) once this has passed.
  std::chrono::milliseconds timeout{std::chrono::seconds(10)};
  // Output beyond this many bytes per stream is read and dropped.
  std::size_t max_output = std::size_t{1} << 20;
};

struct ProcessOutput {
  // The exit status; -1 when the child died from a signal or was killed.
  int exit_status = -1;
  bool timed_out = false;
  std::string out;
  std::string err;

  [[nodiscard]] bool succeeded() const { return exit_status == 0 && !timed_out; }
};

// Runs a child with standard input closed (/dev/null), both output streams
// captured and no other descriptor of this process inherited. Fails with a File error only when the
// program cannot be started.
Result<ProcessOutput> run_process(const ProcessSpec& spec);

}  // namespace cxa::platform
