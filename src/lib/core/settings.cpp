/*
 * Builds the program's settings in two layers: compiled-in addresses first, then the values of a
 * JSON file laid over a copy of them. The loader checks each key it knows by type and range, and
 * the first bad value ends it with an error in place of settings, so a caller gets a complete
 * result or none. Keys it does not know are ignored. A separate helper cuts a URL down to its
 * origin.
 */
#include "core/settings.hpp"

#include <fstream>
#include <sstream>
#include <utility>

#include "core/json_parse.hpp"

namespace cxa {

// Sets only the addresses and the host list; the size limit and the timeouts keep the initialisers
// of the struct, and `extra_ca_file` stays unset.
Settings default_settings() {
  Settings s;
  s.deepseek_api_base_url = "https://api.deepseek.com/";
  s.deepseek_setup_script_url = "https://cdn.deepseek.com/api-docs/codex-deepseek-setup.sh";
  s.deepseek_console_url = "https://platform.deepseek.com/";
  s.deepseek_docs_url = "https://api-docs.deepseek.com/zh-cn/quick_start/agent_integrations/codex/";
  s.newapi_base_url = "https://newapi.brelk.bond";
  s.newapi_docs_url = "https://docs.brelk.bond/codex/newapi";
  s.package_server_base_url = "https://dl.brelk.bond";
  s.codex_package_mirror_url = "https://codex-mirror.brelk.bond/latest/mac-arm64";
  s.allowed_hosts = {
      "api.deepseek.com", "cdn.deepseek.com",        "platform.deepseek.com", "newapi.brelk.bond",
      "dl.brelk.bond",    "codex-mirror.brelk.bond", "obs.cstcloud.cn",
  };
  return s;
}

namespace {

// An absent key is success and leaves `target` as it was, so the base value survives. A key that
// is present must hold a string: null is an error, not a way to reset the value.
Result<void> read_string(const Json& object, const char* key, std::string& target) {
  if (!object.contains(key)) return {};
  if (!object[key].is_string()) {
    return fail(AppError::json(std::string("settings: \"") + key + "\" must be a string"));
  }
  target = object[key].get<std::string>();
  return {};
}

}  // namespace

// `base` is taken by value and changed step by step; an error part-way drops the half-changed
// copy.
Result<Settings> load_settings_overrides(const std::filesystem::path& file, Settings base) {
  const std::ifstream in(file, std::ios::binary);
  if (!in) return fail(AppError::file_from_errno(errno, file.string()));
  std::stringstream buffer;
  buffer << in.rdbuf();
  const auto parsed = parse_json(buffer.str());
  // Text that does not parse becomes a null value here, so broken JSON, an empty file and a
  // top-level array all end in the one error below.
  const Json doc = parsed ? *parsed : Json();
  if (!doc.is_object()) {
    return fail(AppError::json("settings: " + file.string() + " is not a JSON object"));
  }
  CXA_TRY(read_string(doc, "deepseekApiBaseUrl", base.deepseek_api_base_url));
  CXA_TRY(read_string(doc, "deepseekSetupScriptUrl", base.deepseek_setup_script_url));
  CXA_TRY(read_string(doc, "deepseekConsoleUrl", base.deepseek_console_url));
  CXA_TRY(read_string(doc, "deepseekDocsUrl", base.deepseek_docs_url));
  CXA_TRY(read_string(doc, "newApiBaseUrl", base.newapi_base_url));
  CXA_TRY(read_string(doc, "newApiDocsUrl", base.newapi_docs_url));
  CXA_TRY(read_string(doc, "packageServerBaseUrl", base.package_server_base_url));
  CXA_TRY(read_string(doc, "codexPackageMirrorUrl", base.codex_package_mirror_url));
  if (doc.contains("allowedHosts")) {
    const Json& hosts = doc["allowedHosts"];
    if (!hosts.is_array())
      return fail(AppError::json("settings: \"allowedHosts\" must be an array"));
    // The file's list replaces the base list, it does not extend it: an empty array leaves no
    // allowed hosts at all.
    base.allowed_hosts.clear();
    for (const Json& host : hosts) {
      if (!host.is_string()) {
        return fail(AppError::json("settings: \"allowedHosts\" must hold strings"));
      }
      base.allowed_hosts.push_back(host.get<std::string>());
    }
  }
  if (doc.contains("maxDownloadBytes")) {
    const Json& limit = doc["maxDownloadBytes"];
    // The type test comes first, so `get` sees only unsigned integers; -1 and 1.5 are refused
    // rather than converted.
    if (!limit.is_number_unsigned() || limit.get<std::uint64_t>() == 0) {
      return fail(AppError::json("settings: \"maxDownloadBytes\" must be a positive integer"));
    }
    base.max_download_bytes = limit.get<std::uint64_t>();
  }
  // These three share one rule, 1 to 600000 ms (ten minutes), so each key is paired with the field
  // it fills.
  for (const auto& [key, target] : {std::pair{"apiTimeoutMs", &base.api_timeout},
                                    std::pair{"liveTestIdleMs", &base.live_test_idle},
                                    std::pair{"liveTestTotalMs", &base.live_test_total}}) {
    if (!doc.contains(key)) continue;
    const Json& limit = doc[key];
    if (!limit.is_number_unsigned() || limit.get<std::uint64_t>() == 0 ||
        limit.get<std::uint64_t>() > 600'000) {
      return fail(AppError::json(std::string("settings: \"") + key +
                                 "\" must be an integer from 1 to 600000"));
    }
    *target = std::chrono::milliseconds(limit.get<std::uint64_t>());
  }
  if (doc.contains("homeLockWaitMs")) {
    const Json& limit = doc["homeLockWaitMs"];
    // Zero is accepted here, unlike for the other durations.
    if (!limit.is_number_unsigned() || limit.get<std::uint64_t>() > 600'000) {
      return fail(
          AppError::json("settings: \"homeLockWaitMs\" must be an integer from 0 to 600000"));
    }
    base.home_lock_wait = std::chrono::milliseconds(limit.get<std::uint64_t>());
  }
  if (doc.contains("downloadStallMs")) {
    const Json& limit = doc["downloadStallMs"];
    if (!limit.is_number_unsigned() || limit.get<std::uint64_t>() == 0 ||
        limit.get<std::uint64_t>() > 1'800'000) {
      return fail(
          AppError::json("settings: \"downloadStallMs\" must be an integer from 1 to 1800000"));
    }
    base.download_stall = std::chrono::milliseconds(limit.get<std::uint64_t>());
  }
  if (doc.contains("extraCaFile")) {
    // The field is an optional path, so the string is read into a local first. The path is stored
    // as written, without a look at whether the file exists.
    std::string path;
    CXA_TRY(read_string(doc, "extraCaFile", path));
    base.extra_ca_file = std::filesystem::path(path);
  }
  return base;
}

std::string url_origin(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, authority_end));
}

}  // namespace cxa
