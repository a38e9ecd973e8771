/*
 * Fills the main window's settings from compile-time constants; only the entry path, which
 * Shell::open() looks up, is spelled out here.
 */
#include "shell/gtk/window_config.hpp"

#include "core/identity.hpp"

namespace cxa::shell {

WindowConfig main_window_config() {
  return WindowConfig{
      .label = std::string(kWindowLabel),
      .title = std::string(kWindowTitle),
      .width = kWindowWidth,
      .height = kWindowHeight,
      .min_width = kWindowMinWidth,
      .min_height = kWindowMinHeight,
      .entry_path = "/index.html",
  };
}

}  // namespace cxa::shell
