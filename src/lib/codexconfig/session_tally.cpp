/*
 * Reads session records from single JSON lines and counts them per provider. parse_session_meta
 * turns a rollout file's first line into a SessionMeta, SessionTally::add folds it into its group,
 * and list copies the groups out sorted, leaving the tally ready for more additions.
 */
#include "codexconfig/session_tally.hpp"

#include <algorithm>

#include "core/json_answer.hpp"
#include "core/json_members.hpp"

namespace cxa::codexconfig {

CXA_JSON_ANSWER(SessionGroup, provider, count, newest)
CXA_JSON_ANSWER(SessionList, sessions, complete)

namespace {

std::optional<std::string> string_at(const std::vector<JsonMember>& members, std::string_view key) {
  const auto value = json_member(members, key);
  return value ? json_string_value(*value) : std::nullopt;
}

}  // namespace

std::optional<SessionMeta> parse_session_meta(std::string_view first_line) {
  const auto line = json_object_members(first_line);
  if (!line || string_at(*line, "type") != "session_meta") return std::nullopt;
  const auto payload_text = json_member(*line, "payload");
  const auto payload =
      payload_text ? json_object_members(*payload_text) : std::optional<std::vector<JsonMember>>();
  if (!payload) return std::nullopt;
  SessionMeta meta;
  meta.id = string_at(*payload, "id").value_or("");
  meta.provider = string_at(*payload, "model_provider");
  // An empty name becomes none, so the "" key in SessionTally stands only for sessions without a
  // provider.
  if (meta.provider && meta.provider->empty()) meta.provider.reset();
  // The payload's timestamp wins over the line's own; with neither present the start stays empty.
  meta.started_at =
      string_at(*payload, "timestamp").value_or(string_at(*line, "timestamp").value_or(""));
  return meta;
}

void SessionTally::add(const SessionMeta& meta) {
  SessionGroup& group = groups_[meta.provider.value_or("")];
  group.provider = meta.provider;
  ++group.count;
  // Compared as text: a real timestamp replaces the initial empty string, and a session without
  // one leaves the value as it was.
  group.newest = std::max(group.newest, meta.started_at);
}

SessionList SessionTally::list(bool complete) const {
  SessionList out{.sessions = {}, .complete = complete};
  for (const auto& [key, group] : groups_) out.sessions.push_back(group);
  // Newest first; the map's order (by provider) breaks ties.
  std::ranges::sort(out.sessions, [](const SessionGroup& a, const SessionGroup& b) {
    if (a.newest != b.newest) return a.newest > b.newest;
    return a.provider.value_or("") < b.provider.value_or("");
  });
  return out;
}

}  // namespace cxa::codexconfig
