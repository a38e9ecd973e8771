/*
 * Finds the model and the first user message in the opening part of a session's JSON-lines text.
 * parse_session_head walks the lines after the first, splits each record into its members and, by
 * record type, takes the model from the payload or passes its text to typed_message or user_text.
 * A message from an event_msg outranks one from a response_item, whichever comes first. The walk
 * stops early once a typed message and a model are both known.
 */
#include "codexconfig/session_head.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/json_members.hpp"
#include "core/json_parse.hpp"
#include "core/text.hpp"

namespace cxa::codexconfig {
namespace {

std::optional<std::string> string_at(const std::vector<JsonMember>& members, std::string_view key) {
  const auto value = json_member(members, key);
  return value ? json_string_value(*value) : std::nullopt;
}

// Texts Codex puts in a user message itself: tagged blocks
// (<environment_context>, <user_instructions>, …) and AGENTS.md.
bool added_by_codex(std::string_view text) {
  // Leading white space does not hide a tag: "\n<environment_context>" counts as added too.
  const std::string_view trimmed = trim_unicode_space(text);
  return trimmed.starts_with('<') || trimmed.starts_with("# AGENTS.md");
}

// The text of a response_item user message, when the user wrote it.
std::optional<std::string> user_text(std::string_view payload_text) {
  const auto payload = parse_json(payload_text);
  if (!payload || !payload->is_object() || payload->value("type", "") != "message" ||
      payload->value("role", "") != "user") {
    return std::nullopt;
  }
  const auto content = payload->find("content");
  if (content == payload->end() || !content->is_array()) return std::nullopt;
  std::string text;
  for (const Json& part : *content) {
    if (!part.is_object() || part.value("type", "") != "input_text") continue;
    const auto piece = part.find("text");
    if (piece == part.end() || !piece->is_string()) continue;
    // One added part rejects the whole message, including the parts already joined.
    if (added_by_codex(piece->get_ref<const std::string&>())) return std::nullopt;
    if (!text.empty()) text += '\n';
    text += piece->get_ref<const std::string&>();
  }
  if (trim_unicode_space(text).empty()) return std::nullopt;
  return text;
}

// What the user typed, from an event_msg record: a `user_message` (its
// `message`) or, in Codex 0.177, the `item_completed` of a `UserMessage`
// item (its text parts).
std::optional<std::string> typed_message(std::string_view payload_text) {
  const auto payload = json_object_members(payload_text);
  if (!payload) return std::nullopt;
  const auto kind = string_at(*payload, "type");
  std::optional<std::string> text;
  if (kind == "user_message") {
    text = string_at(*payload, "message");
  } else if (kind == "item_completed") {
    const auto item_text = json_member(*payload, "item");
    // Without an item, a null Json stands in and fails the object test below.
    const auto item = item_text ? parse_json(*item_text) : Result<Json>(Json());
    if (!item || !item->is_object() || item->value("type", "") != "UserMessage")
      return std::nullopt;
    const auto content = item->find("content");
    if (content == item->end() || !content->is_array()) return std::nullopt;
    // Set before the loop so parts can be appended; with no text part it stays empty and ends as
    // nullopt below.
    text.emplace();
    for (const Json& part : *content) {
      if (!part.is_object() || part.value("type", "") != "text") continue;
      const auto piece = part.find("text");
      if (piece == part.end() || !piece->is_string()) continue;
      if (!text->empty()) *text += '\n';
      *text += piece->get_ref<const std::string&>();
    }
  }
  // Other kinds leave the text unset. They and blank messages give nullopt, so the caller goes on
  // to later records.
  if (!text || trim_unicode_space(*text).empty()) return std::nullopt;
  return text;
}

}  // namespace

SessionHead parse_session_head(std::string_view head, bool cut) {
  SessionHead out;
  std::optional<std::string> typed;     // from an event_msg
  std::optional<std::string> fallback;  // from a response_item user message
  std::size_t pos = head.find('\n');    // the session_meta line is not read here
  // pos is the newline before the next line: for "m\nA\nB" it goes 1, 3, npos, and the lines read
  // are A and B.
  while (pos != std::string_view::npos && pos < head.size()) {
    const std::size_t begin = pos + 1;
    const std::size_t end = head.find('\n', begin);
    // In a cut text, a last line without its newline may be half a record and is dropped;
    // otherwise it is read.
    if (end == std::string_view::npos && cut) break;
    const std::string_view line =
        head.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    pos = end;
    const auto record = json_object_members(line);
    if (!record) continue;
    const auto type = string_at(*record, "type");
    const auto payload_text = json_member(*record, "payload");
    if (!type || !payload_text) continue;
    if (*type == "turn_context") {
      if (!out.model) {
        const auto payload = json_object_members(*payload_text);
        if (payload) out.model = string_at(*payload, "model");
        // An empty model counts as not found, so a later turn_context can still supply one.
        if (out.model && out.model->empty()) out.model.reset();
      }
    } else if (*type == "event_msg") {
      if (!typed) typed = typed_message(*payload_text);
    } else if (*type == "response_item" && !fallback) {
      fallback = user_text(*payload_text);
    }
    // A fallback alone does not end the walk, since a later event_msg would replace it.
    if (typed && out.model) break;
  }
  out.first_message = typed.value_or(fallback.value_or(""));
  return out;
}

}  // namespace cxa::codexconfig
