#include "shell/gtk/app.hpp"

#include <iostream>

namespace cxa::shell {

int run(int /*argc*/, char** /*argv*/) {
  std::cerr << "codex-assistant: the desktop shell is not built yet\n";
  return 1;
}

}  // namespace cxa::shell
