#pragma once

#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/process.hpp"

namespace cxa::platform {

// A tool's standard output as trimmed text: none when the tool could not be
// run, was killed at its time bound (what it printed may be cut short), its
// output is not valid UTF-8, or nothing but white space is left. The exit
// status is not looked at.
std::optional<std::string> trimmed_output(const Result<ProcessOutput>& run);

// The first line of a successful (exit status 0) run's output, without a
// trailing carriage return and trimmed: none when the tool could not be run,
// failed, timed out, printed invalid UTF-8 or an empty first line.
std::optional<std::string> first_output_line(const Result<ProcessOutput>& run);

}  // namespace cxa::platform
