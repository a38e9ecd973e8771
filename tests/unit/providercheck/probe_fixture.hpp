#pragma once

// A Codex home whose config.toml points the active line at the test server.

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_home.hpp"

namespace cxa::test {

inline const std::string kProbeToken = "sk-probe-secret-0123456789abcdef";

inline void write_active_line(const TempHome& home, const std::string& provider,
                              const std::string& base_url, const std::string& token = kProbeToken,
                              const std::string& model = "probe-model") {
  std::filesystem::create_directories(home.codex_home());
  std::ofstream(home.codex_home() / "config.toml")
      << "model = \"" << model << "\"\nmodel_provider = \"" << provider << "\"\n\n"
      << "[model_providers." << provider << "]\nname = \"" << provider << "\"\nbase_url = \""
      << base_url << "\"\nwire_api = \"responses\"\nexperimental_bearer_token = \"" << token
      << "\"\n";
}

}  // namespace cxa::test
