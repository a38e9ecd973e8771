// list_codex_sessions: Codex's sessions per line, and the latest of the
// lines other than the configured one with the command that continues each.

#include <optional>
#include <string>
#include <vector>

#include "codexconfig/codex_paths.hpp"
#include "codexconfig/commands.hpp"
#include "codexconfig/secret_mask.hpp"
#include "codexconfig/session_count.hpp"
#include "codexconfig/session_head.hpp"
#include "codexconfig/session_overview.hpp"
#include "codexconfig/tomledit/document.hpp"
#include "system/file_io.hpp"
#include "system/first_line.hpp"

namespace cxa::codexconfig {
namespace {

// The user's first message and the first turn's model lie after the
// session_meta line (which carries the instructions) and Codex's own
// context messages; a head this long holds them in every rollout seen.
constexpr std::size_t kMaxHeadBytes = std::size_t{512} << 10;

struct ConfigView {
  std::optional<std::string> provider;
  std::vector<std::string> secrets;
};

// config.toml's model_provider and the secrets it holds (to mask them in
// first messages); nothing when there is no readable file.
ConfigView read_config_view(const CodexPaths& paths) {
  if (!system::metadata_readable(paths.config_path)) return {};
  const auto text = system::read_utf8_file(paths.config_path);
  if (!text) return {};
  ConfigView view{.provider = std::nullopt, .secrets = secrets_in(*text)};
  if (const auto doc = tomledit::parse_toml(*text)) {
    view.provider = tomledit::top_level_string(*doc, "model_provider");
  }
  return view;
}

// The head of a session's file, from the index when the file is unchanged.
SessionHead head_of(SessionIndex& index, const IndexedSession& session) {
  if (auto kept = index.head(session.path, session.stamp)) return std::move(*kept);
  const auto bytes = system::read_file_head(session.path, kMaxHeadBytes);
  if (!bytes) return {};
  SessionHead head = parse_session_head(*bytes, bytes->size() == kMaxHeadBytes);
  index.keep_head(session.path, session.stamp, head);
  return head;
}

}  // namespace

Result<SessionOverview> list_codex_sessions(Context& ctx, SessionIndex& index) {
  const CodexPaths paths = CXA_TRY(CodexPaths::resolve(ctx));
  SessionCount count = CXA_TRY(count_codex_sessions(ctx, index));
  const ConfigView config = read_config_view(paths);
  SessionOverview overview{
      .current_provider = config.provider,
      .sessions = current_line_first(std::move(count.list.sessions), config.provider),
      .complete = count.list.complete,
      .others = {}};
  for (const IndexedSession& session : latest_of_other_lines(*count.files, config.provider)) {
    overview.others.push_back(summarize_session(session, head_of(index, session), config.secrets));
  }
  return overview;
}

SessionCounter session_counter(const Context& ctx, SessionIndex& index) {
  // A count that cannot start (no home) counts nothing it can vouch for.
  return [&ctx, &index] {
    return tally_codex_sessions(ctx, index)
        .value_or(SessionList{.sessions = {}, .complete = false});
  };
}

}  // namespace cxa::codexconfig
