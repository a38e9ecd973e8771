#pragma once

#include <string_view>

namespace cxa::shell {

// The file the build writes beside the executables of a build tree.
inline constexpr std::string_view kBuildTreeMarker = ".cxa-build-tree";

// Whether this process's executable is one a build tree built (the marker
// stands beside it), rather than an installed copy.
[[nodiscard]] bool running_from_build_tree();

}  // namespace cxa::shell
