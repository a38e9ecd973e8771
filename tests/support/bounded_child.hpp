#pragma once

// Runs a piece of a test in a forked child with a bounded wait, for calls
// that would hang for ever if they regressed (reading a named pipe, say): a
// hang then fails the one test instead of stalling the whole run.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace cxa::test {

// Forks, runs `body` in the child and hands back the text it returned;
// none when the child did not finish within `limit` (it is killed) or died.
// The child must not need other threads of this process.
std::optional<std::string> run_in_child(const std::function<std::string()>& body,
                                        std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace cxa::test
