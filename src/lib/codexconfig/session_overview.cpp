/*
 * Turns indexed session files into the rows a page shows. Sessions of lines other than the current
 * one are picked by first-line data alone, so a head is needed only for those few;
 * summarize_session then joins each with its head, masks the message and builds the resume
 * command. A session or setting without a provider counts as kSessionDefaultProvider, so both
 * sides of a comparison get the same default.
 */
#include "codexconfig/session_overview.hpp"

#include <algorithm>
#include <map>

#include "codexconfig/provider_definitions.hpp"
#include "codexconfig/resume_command.hpp"
#include "codexconfig/secret_mask.hpp"
#include "codexconfig/session_switch.hpp"
#include "core/redact.hpp"
#include "core/text.hpp"

namespace cxa::codexconfig {

CXA_JSON_ANSWER(SessionSummary, id, provider, started_at, first_message, model, resume_command)
CXA_JSON_ANSWER(SessionOverview, current_provider, sessions, complete, others)

std::string filed_provider(const SessionMeta& meta) {
  return meta.provider.value_or(std::string(kSessionDefaultProvider));
}

namespace {

// Compares the timestamps as text, which follows time only while the strings share one format. The
// path breaks ties, so the result does not depend on the hash map's iteration order.
bool newer(const IndexedSession& a, const IndexedSession& b) {
  if (a.meta.started_at != b.meta.started_at) return a.meta.started_at > b.meta.started_at;
  return a.path > b.path;
}

}  // namespace

std::vector<IndexedSession> latest_of_other_lines(const SessionIndex::Files& files,
                                                  const std::optional<std::string>& current) {
  const std::string current_line = current.value_or(std::string(kSessionDefaultProvider));
  std::map<std::string, std::vector<IndexedSession>, std::less<>> lines;
  for (const auto& [path, file] : files) {
    // Without an id there is nothing to resume.
    if (!file.meta || file.meta->id.empty()) continue;
    const std::string provider = filed_provider(*file.meta);
    if (provider == current_line) continue;
    std::vector<IndexedSession>& line = lines[provider];
    line.push_back({.path = path, .stamp = file.stamp, .meta = *file.meta});
    // Kept to the newest few as it grows: a line may have thousands.
    if (line.size() > 4 * kLatestPerLine) {
      // Runs at the 21st entry (4 * 5 + 1) and leaves 5, so the next cut comes 16 additions later.
      // Dropping the rest loses nothing: an entry beaten by five others cannot return to the top
      // five.
      std::ranges::partial_sort(line, line.begin() + static_cast<std::ptrdiff_t>(kLatestPerLine),
                                newer);
      line.resize(kLatestPerLine);
    }
  }
  std::vector<IndexedSession> latest;
  for (auto& [provider, line] : lines) {
    // A line may hold fewer than five, and partial_sort's middle must not pass the end.
    const std::size_t kept = std::min(line.size(), kLatestPerLine);
    std::ranges::partial_sort(line, line.begin() + static_cast<std::ptrdiff_t>(kept), newer);
    std::move(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(kept),
              std::back_inserter(latest));
  }
  std::ranges::sort(latest, newer);
  // Three full lines give 15 sessions, of which the 5 oldest go here.
  if (latest.size() > kLatestInAll) latest.resize(kLatestInAll);
  return latest;
}

std::vector<SessionGroup> current_line_first(std::vector<SessionGroup> groups,
                                             const std::optional<std::string>& current) {
  const std::string current_line = current.value_or(std::string(kSessionDefaultProvider));
  std::ranges::stable_partition(groups, [&](const SessionGroup& group) {
    return group.provider.value_or(std::string(kSessionDefaultProvider)) == current_line;
  });
  return groups;
}

std::string shown_message(std::string_view message, const std::vector<std::string>& secrets) {
  // Masking comes before the cut: cut first, a secret crossing the limit would leave a fragment
  // that no longer matches the whole value.
  const std::string masked = redact(mask_secrets(message, secrets));
  const std::string_view text = trim_unicode_space(masked);
  std::string shown = cut_to_characters(text, kFirstMessageCharacters);
  if (shown.size() < text.size()) shown += "…";
  return shown;
}

SessionSummary summarize_session(const IndexedSession& session, const SessionHead& head,
                                 const std::vector<std::string>& secrets) {
  SessionSummary summary{.id = session.meta.id,
                         .provider = filed_provider(session.meta),
                         .started_at = session.meta.started_at,
                         .first_message = shown_message(head.first_message, secrets),
                         .model = head.model,
                         .resume_command = {}};
  // Without a recorded turn, the DeepSeek line's model is the one it runs.
  if (!summary.model && summary.provider == kDeepSeekId) summary.model = kDeepSeekModel;
  summary.resume_command = resume_command(summary.id, summary.provider, summary.model);
  return summary;
}

}  // namespace cxa::codexconfig
