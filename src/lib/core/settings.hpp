#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace cxa {

// The prefix that DeepSeek API keys and NewAPI tokens both carry; redaction
// masks long words that start with it.
inline constexpr std::string_view kSecretKeyPrefix = "sk-";

// Every address the program contacts or opens derives from one of these.
// The compiled-in values live in settings.cpp; the developer tool may
// override any of them from a JSON file for tests.
struct Settings {
  std::string deepseek_api_base_url;
  std::string deepseek_setup_script_url;
  std::string deepseek_console_url;
  std::string deepseek_docs_url;
  std::string newapi_base_url;  // no trailing slash
  std::string newapi_docs_url;
  std::string package_server_base_url;  // no trailing slash
  std::string codex_package_mirror_url;
  std::vector<std::string> allowed_hosts;
  // PEM bundle trusted in addition to the built-in roots (tests only).
  std::optional<std::filesystem::path> extra_ca_file;
  // The largest installer a download may deliver; an endless or oversized
  // body stops here instead of filling the disk.
  std::uint64_t max_download_bytes = std::uint64_t{4} << 30;
  // The API client profile's total time per request; tests shorten it to
  // see a stalled server give up without waiting the full bound.
  std::chrono::milliseconds api_timeout{12'000};
  // How long a change of the Codex home waits for another process's change
  // to finish before it answers state_locked; tests shorten it.
  std::chrono::milliseconds home_lock_wait{10'000};
  // How long a download may go without receiving a byte before it ends as
  // stalled; tests shorten it.
  std::chrono::milliseconds download_stall{60'000};
  // The live test of a provider line: it gives up when no byte has come for
  // `live_test_idle` (counted in whole seconds, at least one) or when the
  // whole request has taken `live_test_total`.
  std::chrono::milliseconds live_test_idle{20'000};
  std::chrono::milliseconds live_test_total{60'000};
};

// The compiled-in settings of the shipped program.
Settings default_settings();

// Applies the keys present in a JSON settings file over `base`.
Result<Settings> load_settings_overrides(const std::filesystem::path& file, Settings base);

// The origin (scheme://host[:port]) of an absolute URL, as the page's content
// security policy names it; empty when the text has no authority.
std::string url_origin(std::string_view url);

}  // namespace cxa
