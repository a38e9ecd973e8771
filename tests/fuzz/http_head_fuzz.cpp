// Feeds arbitrary bytes to the developer server's request head parser,
// whole and in pieces of several sizes. Every way of feeding reaches the
// same end; a head it accepts has a token method, an origin-form target and
// lower-cased names with clean values, and framing it never fails with
// another status than 400 or 411. Seeds are one a line, so a seed writes a
// line feed as the two characters \n and a carriage return as \r.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_require.hpp"
#include "http_framing.hpp"
#include "http_head.hpp"

using cxa::dev::HeadParser;
using cxa::fuzz::require;

namespace {

constexpr std::size_t kMaxHead = 1024;

std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
      out.push_back(text[++i] == 'n' ? '\n' : '\r');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::size_t feed(HeadParser& parser, std::string_view input, std::size_t piece) {
  std::size_t used = 0;
  while (used < input.size() && parser.state() == HeadParser::State::incomplete) {
    const std::size_t took = parser.feed(input.substr(used, piece));
    require(took <= piece);
    used += took;
  }
  return used;
}

bool same_end(const HeadParser& a, const HeadParser& b) {
  if (a.state() != b.state()) return false;
  if (a.state() == HeadParser::State::failed) return a.fault().status == b.fault().status;
  if (a.state() == HeadParser::State::incomplete) return true;
  const auto& x = a.head();
  const auto& y = b.head();
  return x.method == y.method && x.target == y.target && x.minor_version == y.minor_version &&
         std::ranges::equal(x.fields, y.fields, [](const auto& f, const auto& g) {
           return f.name == g.name && f.value == g.value;
         });
}

void check_head(const cxa::dev::RequestHead& head) {
  require(!head.method.empty() && head.target.starts_with('/'));
  require(head.target.find_first_of(" \r\n") == std::string::npos);
  for (const auto& field : head.fields) {
    require(!field.name.empty());
    require(std::ranges::none_of(field.name, [](char c) {
      return (c >= 'A' && c <= 'Z') || c == ':' || c == ' ' || c == '\r' || c == '\n';
    }));
    require(field.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    require(field.value.empty() || (field.value.front() != ' ' && field.value.back() != ' '));
  }
  const auto framing = cxa::dev::body_framing(head);
  require(framing.has_value() || framing.error().status == 400 || framing.error().status == 411);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = unescaped(std::string_view(reinterpret_cast<const char*>(data), size));
  HeadParser whole(kMaxHead);
  const std::size_t used = feed(whole, input, input.size() + 1);
  require(used <= input.size() && used <= kMaxHead);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
    HeadParser pieces(kMaxHead);
    require(feed(pieces, input, piece) == used);
    require(same_end(whole, pieces));
  }
  if (whole.state() == HeadParser::State::complete) {
    check_head(whole.head());
    // The next head on the same connection reads from where this one ended.
    whole.reset();
    feed(whole, std::string_view(input).substr(used), 64);
  } else if (whole.state() == HeadParser::State::failed) {
    const int status = whole.fault().status;
    require(status == 400 || status == 431 || status == 505);
  }
  return 0;
}
