#pragma once

// Server-sent events, as the WHATWG HTML Standard's "Interpreting an event
// stream" reads them: lines end with CR LF, LF or CR; a line starting with
// ":" is a comment; "field: value" loses one space after the colon; "data"
// lines join with LF; a blank line dispatches the event (none when no data
// came); a final event without its blank line is discarded. Pure; the bytes
// may arrive cut anywhere, a CR LF split between two pieces included.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cxa::providercheck {

struct SseEvent {
  std::string type;  // the "event" field, "message" when none
  std::string data;

  bool operator==(const SseEvent&) const = default;
};

class SseReader {
 public:
  // Lines longer than this end the reading (`overflowed`): a stream is
  // never held in memory without bound.
  static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

  // The events completed by `bytes`, in order.
  std::vector<SseEvent> feed(std::string_view bytes);
  [[nodiscard]] bool overflowed() const { return overflowed_; }

 private:
  void process_line(std::string_view line, std::vector<SseEvent>& events);

  std::string line_;
  bool after_cr_ = false;   // the last byte was a CR: an LF next ends nothing
  bool first_line_ = true;  // a leading byte order mark may still come
  bool overflowed_ = false;
  std::string event_type_;
  std::string data_;
};

}  // namespace cxa::providercheck
