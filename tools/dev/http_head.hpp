#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cxa::dev {

// One header field of a request; the name is lower-cased, the value has no
// surrounding blanks.
struct HeaderField {
  std::string name;
  std::string value;
};

// A request line and its header fields, as sent.
struct RequestHead {
  std::string method;
  std::string target;     // "/path?query"
  int minor_version = 1;  // HTTP/1.x
  std::vector<HeaderField> fields;

  // The target up to its query.
  [[nodiscard]] std::string_view path() const;
  // The value of the field `lower_name`; nullptr when it was not sent.
  [[nodiscard]] const std::string* field(std::string_view lower_name) const;
};

// Why a head was refused, as the status to answer with and a short text.
struct HeadFault {
  int status = 400;
  std::string_view message;
};

// Reads one request head from bytes as they arrive. Strict and small: the
// request line must be "METHOD /target HTTP/1.x", lines end with CRLF (a
// bare LF is refused at once), fields are "name: value" without folding or
// control characters, and Host, Content-Length, Origin and Content-Type come
// at most once. Empty lines before the request line are skipped, as a
// client may send one after a body.
class HeadParser {
 public:
  enum class State { incomplete, complete, failed };

  // `max_bytes` bounds the head, blank line and skipped empty lines included.
  explicit HeadParser(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Takes the bytes of `input` that belong to the head and returns how many
  // that is: all of them while the head is incomplete, those up to and
  // including its blank line once it completes, none after it completed or
  // failed. The rest (a body, the next request) is the caller's.
  std::size_t feed(std::string_view input);

  [[nodiscard]] State state() const { return state_; }
  // Whether any byte of a head (or an empty line before one) has come.
  [[nodiscard]] bool started() const { return taken_ > 0; }
  // The head, once complete.
  [[nodiscard]] const RequestHead& head() const { return head_; }
  // Why it failed, once failed.
  [[nodiscard]] const HeadFault& fault() const { return fault_; }

  // Ready for the next head on the same connection.
  void reset();

 private:
  void fail(int status, std::string_view message);
  void finish();

  std::size_t max_bytes_;
  std::size_t taken_ = 0;    // bytes consumed, skipped empty lines included
  bool skipped_cr_ = false;  // the CR of an empty line before the request line
  std::string text_;         // the head from its request line on
  State state_ = State::incomplete;
  RequestHead head_;
  HeadFault fault_;
};

}  // namespace cxa::dev
