/*
 * Describes the build's platform: compiler macros choose between fixed macOS arm64 values and a
 * description filled in from uname, with support off.
 */
#include "core/build_target.hpp"

#include <sys/utsname.h>

namespace cxa {

BuildTarget macos_arm64_target() {
  return BuildTarget{"macOS", "aarch64", true, "当前系统在首版支持范围内。"};
}

BuildTarget compiled_target() {
#if defined(__APPLE__) && defined(__aarch64__)
  return macos_arm64_target();
#else
  BuildTarget target;
  struct utsname names {};
  // If uname fails, fixed text stands in, so neither field is left empty.
  if (uname(&names) == 0) {
    target.os_name = names.sysname;
    target.arch = names.machine;
  } else {
    target.os_name = "Linux";
    target.arch = "unknown";
  }
  target.supported = false;
  target.support_message =
      "安装包仅适用于 Apple 芯片的 Mac；当前系统可以使用配置功能，但不能下载和安装安装包。";
  return target;
#endif
}

}  // namespace cxa
