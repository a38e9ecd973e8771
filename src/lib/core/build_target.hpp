#pragma once

#include <string>

namespace cxa {

// Properties of the build target, reported by the system status and written
// into the install log; not measured at run time.
struct BuildTarget {
  std::string os_name;
  std::string arch;
  bool supported = false;
  std::string support_message;
};

// The values of the shipped macOS Apple-silicon build.
BuildTarget macos_arm64_target();

// The target this binary was compiled for: the macOS values on macOS arm64,
// otherwise this system's name and processor with `supported` false.
BuildTarget compiled_target();

}  // namespace cxa
