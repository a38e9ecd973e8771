#pragma once

// The public corpora shared beside the project (../shared/conformance, or
// the folder CXA_CONFORMANCE_DIR names). A fresh clone elsewhere has none:
// the tests that read them skip then.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cxa::codexconfig::testing {

inline std::optional<std::filesystem::path> conformance_dir() {
  namespace fs = std::filesystem;
  const char* chosen = std::getenv("CXA_CONFORMANCE_DIR");
  const fs::path dir = chosen != nullptr && *chosen != '\0'
                           ? fs::path(chosen)
                           : fs::path(CXA_SOURCE_DIR) / ".." / "shared" / "conformance";
  std::error_code error;
  if (!fs::is_directory(dir, error)) return std::nullopt;
  return dir;
}

// The ".toml" files of one corpus folder ("codex-configs", "toml/valid"),
// name and bytes, sorted by name; empty when the corpora are absent.
inline std::vector<std::pair<std::string, std::string>> corpus_files(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> files;
  const auto dir = conformance_dir();
  if (!dir) return files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(*dir / folder, error)) {
    if (entry.path().extension() != ".toml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::ranges::sort(files);
  return files;
}

}  // namespace cxa::codexconfig::testing
