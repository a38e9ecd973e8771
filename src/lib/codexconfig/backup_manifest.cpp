/*
 * Writes a backup's manifest as JSON and reads it back leniently: only text that does not parse
 * fails, while missing or mistyped values take defaults.
 */
#include "codexconfig/backup_manifest.hpp"

#include "core/json.hpp"
#include "core/json_parse.hpp"

namespace cxa::codexconfig {
namespace {

// A name that stays inside the folder it is joined to.
bool is_plain_file_name(std::string_view name) {
  // The explicit length 3 keeps the NUL in the searched set; a view built from the bare literal
  // would end before it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// True is the cautious default: plan_restore then demands the copy and fails without it, whereas
// false would plan the file as absent.
bool flag_or_true(const Json& manifest, const char* key) {
  if (!manifest.is_object()) return true;
  const auto it = manifest.find(key);
  return it == manifest.end() || !it->is_boolean() || it->get<bool>();
}

}  // namespace

std::string manifest_text(const BackupManifest& manifest) {
  Json json = Json::object();
  json["config_existed"] = manifest.config_existed;
  json["created_at"] = manifest.created_at;
  json["models_existed"] = manifest.models_existed;
  if (!manifest.other_files.empty()) {
    Json others = Json::object();
    for (const auto& [name, existed] : manifest.other_files) others[name] = existed;
    json["other_files"] = std::move(others);
  }
  return json.dump();
}

Result<BackupManifest> parse_manifest(std::string_view text) {
  const Json json = CXA_TRY(parse_json(text));
  BackupManifest manifest;
  manifest.config_existed = flag_or_true(json, "config_existed");
  manifest.models_existed = flag_or_true(json, "models_existed");
  if (json.is_object() && json.contains("other_files") && json["other_files"].is_object()) {
    for (const auto& [name, existed] : json["other_files"].items()) {
      if (!is_plain_file_name(name)) continue;
      manifest.other_files[name] = !existed.is_boolean() || existed.get<bool>();
    }
  }
  // Otherwise created_at stays empty, which names no time, so recorded_stamp falls back to the
  // stamp of the folder's name.
  if (json.is_object() && json.contains("created_at") && json["created_at"].is_string()) {
    manifest.created_at = json["created_at"].get<std::string>();
  }
  return manifest;
}

}  // namespace cxa::codexconfig
