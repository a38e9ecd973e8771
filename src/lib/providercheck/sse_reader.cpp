#include "providercheck/sse_reader.hpp"

namespace cxa::providercheck {

std::vector<SseEvent> SseReader::feed(std::string_view bytes) {
  std::vector<SseEvent> events;
  if (overflowed_) return events;
  for (const char c : bytes) {
    if (c == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    if (c == '\r' || c == '\n') {
      process_line(line_, events);
      line_.clear();
      if (overflowed_) return events;
      continue;
    }
    if (line_.size() == kMaxLine) {
      overflowed_ = true;
      return events;
    }
    line_.push_back(c);
  }
  return events;
}

void SseReader::process_line(std::string_view line, std::vector<SseEvent>& events) {
  // One leading U+FEFF BYTE ORDER MARK is skipped. It is looked for in the
  // first whole line, so a mark cut between two pieces is skipped too.
  if (first_line_) {
    first_line_ = false;
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  }
  // A blank line: dispatch the event.
  if (line.empty()) {
    if (!data_.empty()) {
      data_.pop_back();  // the last LF
      events.push_back({event_type_.empty() ? "message" : event_type_, std::move(data_)});
    }
    data_.clear();
    event_type_.clear();
    return;
  }
  if (line.front() == ':') return;  // a comment
  std::string_view field = line;
  std::string_view value;
  if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    field = line.substr(0, colon);
    value = line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
  }
  if (field == "event") {
    event_type_ = value;
  } else if (field == "data") {
    if (data_.size() + value.size() >= kMaxLine) {
      overflowed_ = true;
      return;
    }
    data_.append(value).push_back('\n');
  }
  // "id", "retry" and unknown fields say nothing this reader needs.
}

}  // namespace cxa::providercheck
