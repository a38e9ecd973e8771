/*
 * Works out what changing model_provider does to the session lists and words it in Chinese.
 * session_switch_of reads the provider from both config texts and, only if they differ, runs the
 * counter and hands its list to session_switch, which sums the groups of each side and builds the
 * message. An unset provider is compared as kSessionDefaultProvider, so going from unset to an
 * explicit "openai" is no switch.
 */
#include "codexconfig/session_switch.hpp"

#include "codexconfig/tomledit/document.hpp"
#include "core/json_answer.hpp"

namespace cxa::codexconfig {

CXA_JSON_ANSWER(SessionSwitch, from_provider, to_provider, hidden_sessions, shown_sessions,
                complete, message)

namespace {

// Adds up all matching groups instead of stopping at the first: "openai" can have two, one without
// a provider and one naming it, so counts of 3 and 4 give 7.
int sessions_of(const SessionList& list, std::string_view provider) {
  int count = 0;
  for (const SessionGroup& group : list.sessions) {
    if (group.provider.value_or(std::string(kSessionDefaultProvider)) == provider) {
      count += group.count;
    }
  }
  return count;
}

std::string switch_message(const SessionSwitch& change) {
  // When the count was cut short the true numbers may be higher, so this prefix goes before both
  // of them.
  const std::string at_least = change.complete ? "" : "至少 ";
  const std::string from = change.from_provider.value_or(std::string(kSessionDefaultProvider));
  std::string text;
  if (change.hidden_sessions > 0) {
    text = "切换后，Codex 的会话列表（桌面应用和 resume --last）将不再显示 " + from + " 线路的 " +
           at_least + std::to_string(change.hidden_sessions) + " 个会话；切换回 " + from +
           " 即可再次看到它们。";
  } else {
    text = "这次切换不会隐藏任何会话。";
  }
  if (change.shown_sessions > 0) {
    text += change.to_provider + " 线路的 " + at_least + std::to_string(change.shown_sessions) +
            " 个会话会重新出现。";
  }
  return text;
}

}  // namespace

std::optional<SessionSwitch> session_switch(const std::optional<std::string>& from,
                                            std::string_view to, const SessionList& sessions) {
  const std::string before = from.value_or(std::string(kSessionDefaultProvider));
  if (before == to) return std::nullopt;
  SessionSwitch change{.from_provider = from,
                       .to_provider = std::string(to),
                       .hidden_sessions = sessions_of(sessions, before),
                       .shown_sessions = sessions_of(sessions, to),
                       .complete = sessions.complete,
                       .message = {}};
  change.message = switch_message(change);
  return change;
}

std::optional<std::string> provider_in(const std::optional<std::string>& config_text) {
  if (!config_text) return std::nullopt;
  auto doc = tomledit::parse_toml(*config_text);
  if (!doc) return std::nullopt;
  return tomledit::top_level_string(*doc, "model_provider");
}

std::optional<SessionSwitch> session_switch_of(const std::optional<std::string>& before,
                                               const std::optional<std::string>& after,
                                               const SessionCounter& count) {
  // Text that is not TOML gives none here and is treated like a file that sets no provider.
  const std::optional<std::string> from = provider_in(before);
  const std::optional<std::string> to = provider_in(after);
  // A file that names no provider after the change leaves Codex on its
  // default, which is also how a session without one is filed.
  const std::string target = to.value_or(std::string(kSessionDefaultProvider));
  // Tested here although session_switch tests it again, because count() runs before that call is
  // entered and may read every rollout file.
  if (from.value_or(std::string(kSessionDefaultProvider)) == target) return std::nullopt;
  return session_switch(from, target, count());
}

std::string hidden_sessions_words(const SessionSwitch& change) {
  if (change.hidden_sessions == 0) return {};
  return "Codex 的会话列表将隐藏 " +
         change.from_provider.value_or(std::string(kSessionDefaultProvider)) + " 线路的 " +
         (change.complete ? "" : "至少 ") + std::to_string(change.hidden_sessions) +
         " 个会话（切换回来即可再次看到）";
}

}  // namespace cxa::codexconfig
