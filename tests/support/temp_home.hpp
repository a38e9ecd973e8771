#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace cxa::test {

// A private temporary home for one test. Sets HOME to <tmp>/home and
// XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_STATE_HOME to
// <home>/.local/share, .config, .cache, .local/state (all created); the
// destructor puts the previous values back (or unsets them) and removes the
// folder. Changes the process environment: not for concurrent tests.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  [[nodiscard]] const std::filesystem::path& home() const { return home_; }
  // The folder holding the home; free for other test files (fake roots, bins).
  [[nodiscard]] const std::filesystem::path& root() const { return dir_.path(); }
  [[nodiscard]] std::filesystem::path data_home() const { return home_ / ".local/share"; }
  [[nodiscard]] std::filesystem::path config_home() const { return home_ / ".config"; }
  [[nodiscard]] std::filesystem::path cache_home() const { return home_ / ".cache"; }
  [[nodiscard]] std::filesystem::path state_home() const { return home_ / ".local/state"; }
  // "<home>/.codex", the Codex home (not created).
  [[nodiscard]] std::filesystem::path codex_home() const { return home_ / ".codex"; }

 private:
  TempDir dir_;
  std::filesystem::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Sets (or with nullopt unsets) one environment variable for a scope and
// restores the previous state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Unsets the proxy variables (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY,
// each in upper and lower case) for a scope, so that tests talking to
// 127.0.0.1 never depend on the proxies of the machine running them.
class ClearedProxyEnv {
 public:
  ClearedProxyEnv();

 private:
  std::vector<std::unique_ptr<ScopedEnv>> cleared_;
};

}  // namespace cxa::test
