#pragma once

// Codex's sessions per provider, from the first line of each rollout file
// ({"type":"session_meta","payload":{…,"model_provider":"deepseek",…}}).
// Codex lists and resumes only the sessions of the provider configured now,
// so this is where the others went after a switch.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/json_answer.hpp"

namespace cxa::codexconfig {

// What one rollout file's first line says about its session.
struct SessionMeta {
  std::string id;                       // the thread id (payload.id); may be empty
  std::optional<std::string> provider;  // none when the line names no provider
  std::string started_at;               // as Codex wrote it (RFC 3339, UTC); may be empty
};

// The session a rollout file's first line describes; none when the line is
// not a session_meta record. The line's other members (the instructions) are
// skipped, not decoded (core/json_members.hpp).
std::optional<SessionMeta> parse_session_meta(std::string_view first_line);

struct SessionGroup {
  std::optional<std::string> provider;
  int count = 0;
  std::string newest;  // the latest started_at among them
};

struct SessionList {
  // Most recent first: the group of the newest session leads.
  std::vector<SessionGroup> sessions;
  // False when a bound (files read, time) stopped the count early: the
  // groups then cover the newest files only.
  bool complete = true;
};

CXA_JSON_ANSWER_DECLARE(SessionGroup);
CXA_JSON_ANSWER_DECLARE(SessionList);

// Groups sessions by provider as they are added.
class SessionTally {
 public:
  void add(const SessionMeta& meta);
  [[nodiscard]] SessionList list(bool complete) const;

 private:
  // Keyed by provider; "" stands for none (a provider is never empty).
  std::map<std::string, SessionGroup, std::less<>> groups_;
};

}  // namespace cxa::codexconfig
