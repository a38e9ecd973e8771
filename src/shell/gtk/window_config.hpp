#pragma once

#include <string>

namespace cxa::shell {

// A window the shell creates at start-up, before the setup step runs.
struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;  // initial inner size, logical pixels
  int height = 0;
  int min_width = 0;  // minimum inner size
  int min_height = 0;
  std::string entry_path;  // the page file it shows, e.g. "/index.html"
};

// The application's only window, from the compiled-in identity.
WindowConfig main_window_config();

}  // namespace cxa::shell
