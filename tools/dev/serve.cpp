#include "serve.hpp"

#include <iostream>

namespace cxa::dev {

int run_serve(Context& /*ctx*/, Dispatcher& /*dispatcher*/, int /*port*/) {
  std::cerr << "codex-assistant-dev: serve is not built yet\n";
  return 2;
}

}  // namespace cxa::dev
