#pragma once

#include <sys/types.h>

#include "core/result.hpp"
#include "platform/process.hpp"
#include "system/unique_fd.hpp"

namespace cxa::platform {

// A started child: its id and the read ends of its two output streams, both
// non-blocking and closed on exec.
struct SpawnedChild {
  pid_t pid = -1;
  system::UniqueFd out;
  system::UniqueFd err;
};

// Starts `spec.program` in its own process group (so that a login shell's
// children die with it), standard input from /dev/null, the two output
// streams into pipes and no other descriptor of this process. A bare name is
// looked up in PATH. Fails with a File error when the program cannot start.
Result<SpawnedChild> spawn_child(const ProcessSpec& spec);

}  // namespace cxa::platform
