#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/async.hpp"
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
  // Changes to this process's environment for the child: a value sets the
  // variable, none removes it. Everything else is inherited.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::vector<std::pair<std::string, std::optional<std::string>>> environment{};
  // When set, asked with the standard output kept so far each time more of
  // it arrives; true ends the child (with its process group) as the time
  // bound would, and the output says `stopped`.
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::function<bool(std::string_view out)> stop_when = nullptr;
};

struct ProcessOutput {
  // The exit status; -1 when the child died from a signal or was killed.
  int exit_status = -1;
  bool timed_out = false;
  bool stopped = false;  // ended because `stop_when` said so
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::string out{};
  // NOLINTNEXTLINE(readability-redundant-member-init): initialisers may omit it
  std::string err{};

  [[nodiscard]] bool succeeded() const { return exit_status == 0 && !timed_out && !stopped; }
};

// Runs a child with standard input closed (/dev/null), both output streams
// captured and no other descriptor of this process inherited, waiting on the
// calling coroutine's event loop: the output is read as it comes and the exit
// is noticed there, without a thread held for the child's life. Once the
// child has exited, what its streams already hold is read and the call
// returns, even when a grandchild (a browser started by an opener) keeps them
// open. Fails with a File error only when the program cannot be started.
// When the awaiting coroutine is dropped (the loop closing), the child is
// left running and reaped whenever it exits.
Task<Result<ProcessOutput>> run_process(ProcessSpec spec);

}  // namespace cxa::platform
