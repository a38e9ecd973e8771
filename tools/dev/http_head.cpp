/*
 * Collects a request head byte by byte and, once its blank line arrives, parses the whole text in
 * one go. HeadParser::feed enforces the size bound and line endings as bytes come in; finish then
 * hands the text to parse_head, which checks the request line and fields and returns either a
 * RequestHead or a HeadFault. A completed or failed parser takes nothing more until reset.
 */
#include "http_head.hpp"

#include <algorithm>
#include <array>
#include <expected>
#include <utility>

namespace cxa::dev {
namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kEndOfHead = "\r\n\r\n";

// Fields whose value decides how a request is checked or framed: a second
// copy would let two readers of the same head disagree.
constexpr std::array<std::string_view, 4> kSingleFields = {"host", "content-length", "origin",
                                                           "content-type"};

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_token_char);
}

// Visible ASCII, as a request target must be.
bool is_target(std::string_view text) {
  return text.starts_with('/') &&
         std::ranges::all_of(text, [](char c) { return c > ' ' && c < 0x7f; });
}

// Field values: visible characters, spaces and tabs, and bytes past ASCII.
bool is_field_value(std::string_view text) {
  // Through unsigned char, since a signed char would make bytes from 0x80 up negative and fail the
  // comparison with ' '.
  return std::ranges::all_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= ' ' && byte != 0x7f);
  });
}

std::string_view trim_blanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The request line and fields of a whole head, its blank line included.
std::expected<RequestHead, HeadFault> parse_head(std::string_view text) {
  RequestHead head;
  std::string_view rest = text;
  // `text` must end with kEndOfHead. With the last CRLF gone, `rest` is a run of lines that each
  // end in CRLF, so next_line always finds one until `rest` is empty.
  rest.remove_suffix(kCrlf.size());  // the blank line's own CRLF
  const auto next_line = [&rest] {
    const std::size_t end = rest.find(kCrlf);
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + kCrlf.size());
    return line;
  };

  const std::string_view request_line = next_line();
  const std::size_t first_space = request_line.find(' ');
  // Without a first space, npos + 1 wraps to 0 and this search just starts over; the check below
  // catches that case.
  const std::size_t second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
    return std::unexpected(HeadFault{400, "the request line is not METHOD TARGET VERSION"});
  }
  const std::string_view method = request_line.substr(0, first_space);
  const std::string_view target =
      request_line.substr(first_space + 1, second_space - first_space - 1);
  // Takes everything after the second space, so a third space makes the version longer than 8
  // characters or otherwise malformed, and it is refused.
  const std::string_view version = request_line.substr(second_space + 1);
  if (!is_token(method) || !is_target(target)) {
    return std::unexpected(HeadFault{400, "the request line is not METHOD TARGET VERSION"});
  }
  if (version.size() != 8 || !version.starts_with("HTTP/") || !is_digit(version[5]) ||
      version[6] != '.' || !is_digit(version[7])) {
    return std::unexpected(HeadFault{400, "the request line is not METHOD TARGET VERSION"});
  }
  // Tested after the shape, so "HTTP/2.0" gets 505 but "HTTP/2" gets 400.
  if (version[5] != '1') return std::unexpected(HeadFault{505, "only HTTP/1.x is served"});
  head.method = method;
  head.target = target;
  head.minor_version = version[7] - '0';

  while (!rest.empty()) {
    const std::string_view line = next_line();
    const std::size_t colon = line.find(':');
    // A blank is no token character, so this also refuses "Host : x" and folded lines that start
    // with a space or tab.
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
      return std::unexpected(HeadFault{400, "a header line is not NAME: VALUE"});
    }
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    if (!is_field_value(value)) {
      return std::unexpected(HeadFault{400, "a header value holds a control character"});
    }
    std::string name = lower(line.substr(0, colon));
    // Looks the name up before it is added, so a hit means an earlier copy. Names outside
    // kSingleFields may repeat and are kept in order.
    if (std::ranges::find(kSingleFields, name) != kSingleFields.end() &&
        head.field(name) != nullptr) {
      return std::unexpected(HeadFault{400, "a header that must come once came twice"});
    }
    head.fields.push_back(HeaderField{std::move(name), std::string(value)});
  }
  return head;
}

}  // namespace

std::string_view RequestHead::path() const {
  const std::string_view whole(target);
  return whole.substr(0, whole.find('?'));
}

// Returns the first match, as a pointer into `fields` that is good only while that vector is
// unchanged.
const std::string* RequestHead::field(std::string_view lower_name) const {
  const auto found =
      std::ranges::find_if(fields, [&](const HeaderField& f) { return f.name == lower_name; });
  return found == fields.end() ? nullptr : &found->value;
}

std::size_t HeadParser::feed(std::string_view input) {
  std::size_t used = 0;
  while (state_ == State::incomplete && used < input.size()) {
    // The byte past the bound is refused, not taken: what was taken never
    // exceeds the bound.
    if (taken_ == max_bytes_) {
      fail(431, "the request head is too large");
      break;
    }
    const char c = input[used++];
    ++taken_;
    // While `text_` is empty a skipped CR is not stored there, so `skipped_cr_` stands in for the
    // preceding byte.
    if (c == '\n' && !(text_.empty() ? skipped_cr_ : text_.ends_with('\r'))) {
      fail(400, "lines of a request head end with CRLF");
      break;
    }
    if (text_.empty()) {
      // An empty line before the request line: CR, then LF.
      if (skipped_cr_) {
        skipped_cr_ = false;
        if (c != '\n') fail(400, "a stray carriage return before the request line");
        continue;
      }
      if (c == '\r') {
        skipped_cr_ = true;
        continue;
      }
    }
    text_.push_back(c);
    // Only an LF can complete the blank line, so other bytes skip the comparison.
    if (c == '\n' && text_.ends_with(kEndOfHead)) finish();
  }
  return used;
}

// Clears everything but `max_bytes_`, so references from head() or fault() see the emptied values
// afterwards.
void HeadParser::reset() {
  taken_ = 0;
  skipped_cr_ = false;
  text_.clear();
  state_ = State::incomplete;
  head_ = RequestHead{};
  fault_ = HeadFault{};
}

// `message` is kept as a view, so it must outlive the parser's use of it; the callers here pass
// string literals.
void HeadParser::fail(int status, std::string_view message) {
  state_ = State::failed;
  fault_ = HeadFault{status, message};
}

void HeadParser::finish() {
  auto parsed = parse_head(text_);
  if (!parsed) {
    fail(parsed.error().status, parsed.error().message);
    return;
  }
  head_ = std::move(*parsed);
  state_ = State::complete;
}

}  // namespace cxa::dev
