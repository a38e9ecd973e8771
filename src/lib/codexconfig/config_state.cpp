/*
 * Builds the snapshot of the Codex configuration that the page shows and that a guarded write
 * returns at its end. read_config_state fills in the paths, the modification time and the backups
 * first, so they are present even when config.toml is missing or does not parse. The status starts
 * as missing and is replaced as more becomes known. A failure to list the backups or read
 * config.toml ends the call with an error instead of a state.
 */
#include "codexconfig/config_state.hpp"

#include <chrono>

#include "codexconfig/commands.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "core/display_text.hpp"
#include "core/json_answer.hpp"
#include "core/local_time.hpp"
#include "system/file_io.hpp"
#include "system/file_status.hpp"

namespace cxa::codexconfig {
namespace {

std::optional<std::string> modification_time(const std::filesystem::path& path) {
  const auto status = system::file_status(path);
  if (!status) return std::nullopt;
  const struct stat& info = *status;
  // Both parts are summed as nanoseconds and then cut to the system clock's own tick, which is
  // coarser on some platforms and would not convert implicitly there.
  const auto since_epoch =
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return rfc3339_local(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch)));
}

}  // namespace

CXA_JSON_ANSWER(CodexConfigState, path, models_path, exists, parseable, status, current_provider,
                current_model, last_modified, backups, error)

std::string configured_status(const std::optional<std::string>& provider,
                              const std::optional<std::string>& model) {
  // The provider is tested first, so a file with a model but no provider still counts as having no
  // recognised line.
  if (!provider) return "配置文件存在，但未识别当前线路";
  if (!model) return "已配置 " + *provider + "，但未选择模型";
  return "已配置 " + *provider + " / " + *model;
}

Result<CodexConfigState> read_config_state(const CodexPaths& paths) {
  CodexConfigState state;
  state.exists = system::metadata_readable(paths.config_path);
  state.path = display_path(paths.config_path);
  state.models_path = display_path(paths.models_path);
  state.status = kStatusMissing;
  state.last_modified = modification_time(paths.config_path);
  // Listed before the early return below, so backups still show when config.toml itself is gone.
  // Without a backups directory the list stays empty.
  if (system::metadata_readable(paths.backups_dir))
    state.backups = CXA_TRY(list_backups(paths.backups_dir));
  if (!state.exists) return state;

  const std::string text = CXA_TRY(system::read_utf8_file(paths.config_path));
  const auto doc = tomledit::parse_toml(text);
  if (!doc) {
    // The provider and the model stay none here, since no parsed document exists to take them
    // from.
    state.parseable = false;
    state.status = kStatusUnparseable;
    state.error = AppError::user(std::string(kConfigParseErrorCode), "Codex 配置文件无法解析。",
                                 doc.error().display_text())
                      .to_ui();
    return state;
  }
  state.current_provider = tomledit::top_level_string(*doc, "model_provider");
  state.current_model = tomledit::top_level_string(*doc, "model");
  state.status = configured_status(state.current_provider, state.current_model);
  return state;
}

Result<CodexConfigState> read_codex_config(Context& ctx) {
  return read_config_state(CXA_TRY(CodexPaths::resolve(ctx)));
}

}  // namespace cxa::codexconfig
