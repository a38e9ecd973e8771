/*
 * Changes process environment variables and puts them back when the owning object is destroyed.
 * The old value is recorded before the new one is written, with nullopt for a variable that was
 * not set, so restoring can tell unset from empty. Overlapping scopes must end in reverse order of
 * creation.
 */
#include "support/temp_home.hpp"

#include <cstdlib>

namespace cxa::test {
namespace {

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void put_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

TempHome::TempHome() : dir_("cxa-home"), home_(dir_.path() / "home") {
  const std::pair<const char*, std::filesystem::path> variables[] = {
      {"HOME", home_},
      {"XDG_DATA_HOME", data_home()},
      {"XDG_CONFIG_HOME", config_home()},
      {"XDG_CACHE_HOME", cache_home()},
      {"XDG_STATE_HOME", state_home()},
  };
  for (const auto& [name, path] : variables) {
    std::filesystem::create_directories(path);
    saved_.emplace_back(name, get_env(name));
    put_env(name, path.string());
  }
}

// This body runs before dir_ is destroyed, so the variables stop naming the folder before it is
// removed.
TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) put_env(name, value);
}

// previous_ reads name_, not the moved-from parameter, so name_ must stay declared first.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(get_env(name_)) {
  put_env(name_, value);
}

ScopedEnv::~ScopedEnv() { put_env(name_, previous_); }

ClearedProxyEnv::ClearedProxyEnv() {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                           "all_proxy", "NO_PROXY", "no_proxy"}) {
    // Held by pointer because ScopedEnv can be neither copied nor moved.
    cleared_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }
}

}  // namespace cxa::test
