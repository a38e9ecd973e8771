#pragma once

namespace cxa::shell {

// Whether this process's executable is the one in the build tree it was
// compiled in (build/bin of a checkout), rather than an installed copy.
[[nodiscard]] bool running_from_build_tree();

}  // namespace cxa::shell
