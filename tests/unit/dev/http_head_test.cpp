#include "http_head.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "http_framing.hpp"
#include "http_response.hpp"

namespace cxa::dev {
namespace {

using namespace std::string_literals;

constexpr std::size_t kMaxHead = 256;

// Feeds `input` in pieces of `piece` bytes, as reads would deliver it, and
// returns how many bytes the parser took.
std::size_t feed_in_pieces(HeadParser& parser, std::string_view input, std::size_t piece) {
  std::size_t used = 0;
  while (used < input.size() && parser.state() == HeadParser::State::incomplete) {
    used += parser.feed(input.substr(used, piece));
  }
  return used;
}

TEST(HttpHead, GoodHeadsAreReadWhicheverWayTheyArrive) {
  struct Case {
    const char* name;
    std::string input;
    std::string method;
    std::string path;
    int minor_version;
    std::vector<HeaderField> fields;
    std::size_t rest;  // bytes after the head, left for the caller
  };
  const std::vector<Case> cases = {
      {"a bare GET", "GET / HTTP/1.1\r\n\r\n", "GET", "/", 1, {}, 0},
      {"names lower-cased, values trimmed",
       "POST /__bridge/invoke?x=1 HTTP/1.1\r\nHost: 127.0.0.1:9\r\nCONTENT-Length:\t 5 \r\n\r\n",
       "POST",
       "/__bridge/invoke",
       1,
       {{"host", "127.0.0.1:9"}, {"content-length", "5"}},
       0},
      {"a body and the next request stay unread",
       "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET / HTTP/1.1\r\n\r\n",
       "POST",
       "/",
       1,
       {{"content-length", "2"}},
       20},
      {"empty lines before the request line",
       "\r\n\r\nGET /a HTTP/1.0\r\n\r\n",
       "GET",
       "/a",
       0,
       {},
       0},
      {"an empty value and bytes past ASCII",
       "GET / HTTP/1.1\r\nX-Empty:\r\nX-Name: caf\xc3\xa9\r\n\r\n",
       "GET",
       "/",
       1,
       {{"x-empty", ""}, {"x-name", "caf\xc3\xa9"}},
       0},
      {"a repeated ordinary field",
       "GET / HTTP/1.1\r\nAccept: a\r\naccept: b\r\n\r\n",
       "GET",
       "/",
       1,
       {{"accept", "a"}, {"accept", "b"}},
       0},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {c.input.size(), std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      HeadParser parser(kMaxHead);
      const std::size_t used = feed_in_pieces(parser, c.input, piece);
      ASSERT_EQ(parser.state(), HeadParser::State::complete) << parser.fault().message;
      EXPECT_EQ(c.input.size() - used, c.rest);
      const RequestHead& head = parser.head();
      EXPECT_EQ(head.method, c.method);
      EXPECT_EQ(head.path(), c.path);
      EXPECT_EQ(head.minor_version, c.minor_version);
      ASSERT_EQ(head.fields.size(), c.fields.size());
      for (std::size_t i = 0; i < c.fields.size(); ++i) {
        EXPECT_EQ(head.fields[i].name, c.fields[i].name);
        EXPECT_EQ(head.fields[i].value, c.fields[i].value);
      }
    }
  }
}

TEST(HttpHead, BadHeadsAreRefusedWithTheirStatus) {
  const std::string long_value(kMaxHead, 'x');
  std::string empty_lines;
  for (std::size_t i = 0; i <= kMaxHead / 2; ++i) empty_lines += "\r\n";
  struct Case {
    const char* name;
    std::string input;
    int status;
  };
  const std::vector<Case> cases = {
      {"no version", "GET /\r\n\r\n", 400},
      {"two spaces", "GET  / HTTP/1.1\r\n\r\n", 400},
      {"an absolute target", "GET http://evil.example/ HTTP/1.1\r\n\r\n", 400},
      {"a control character in the target", "GET /a\x01 HTTP/1.1\r\n\r\n", 400},
      {"a method that is not a token", "G(T / HTTP/1.1\r\n\r\n", 400},
      {"a malformed version", "GET / HTTP/1\r\n\r\n", 400},
      {"lower-case version", "GET / http/1.1\r\n\r\n", 400},
      {"HTTP/2", "GET / HTTP/2.0\r\n\r\n", 505},
      {"a bare LF ends a line", "GET / HTTP/1.1\nHost: a\r\n\r\n", 400},
      {"a bare LF before the request line", "\nGET / HTTP/1.1\r\n\r\n", 400},
      {"a stray CR before the request line", "\rGET / HTTP/1.1\r\n\r\n", 400},
      {"a CR inside a value", "GET / HTTP/1.1\r\nX-A: b\rc\r\n\r\n", 400},
      {"a NUL inside a value", "GET / HTTP/1.1\r\nX-A: b\0c\r\n\r\n"s, 400},
      {"a folded line", "GET / HTTP/1.1\r\nX-A: b\r\n c\r\n\r\n", 400},
      {"space before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
      {"no colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", 400},
      {"an empty name", "GET / HTTP/1.1\r\n: a\r\n\r\n", 400},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n", 400},
      {"two Origins", "GET / HTTP/1.1\r\nOrigin: http://a\r\nOrigin: http://b\r\n\r\n", 400},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n", 400},
      {"a head past the bound", "GET / HTTP/1.1\r\nX-Long: " + long_value + "\r\n\r\n", 431},
      {"empty lines past the bound", empty_lines + "GET / HTTP/1.1\r\n\r\n", 431},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {c.input.size(), std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      HeadParser parser(kMaxHead);
      feed_in_pieces(parser, c.input, piece);
      ASSERT_EQ(parser.state(), HeadParser::State::failed);
      EXPECT_EQ(parser.fault().status, c.status);
      EXPECT_FALSE(parser.fault().message.empty());
    }
  }
}

TEST(HeadParser, RefusesTheBytePastTheBoundWithoutTakingIt) {
  const std::string input = "GET / HTTP/1.1\r\nX-Long: " + std::string(2 * kMaxHead, 'a');
  for (const std::size_t piece : {input.size(), std::size_t{1}, std::size_t{7}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    HeadParser parser(kMaxHead);
    std::size_t taken = 0;
    while (taken < input.size() && parser.state() == HeadParser::State::incomplete) {
      taken += parser.feed(std::string_view(input).substr(taken, piece));
    }
    EXPECT_EQ(taken, kMaxHead);
    EXPECT_EQ(parser.fault().status, 431);
  }
}

TEST(HttpHead, AnUnfinishedHeadWaitsAndAResetParserReadsTheNext) {
  HeadParser parser(kMaxHead);
  EXPECT_FALSE(parser.started());
  EXPECT_EQ(parser.feed("GET / HTTP/1.1\r\nHost: a\r\n"), 25u);
  EXPECT_EQ(parser.state(), HeadParser::State::incomplete);
  EXPECT_TRUE(parser.started());
  EXPECT_EQ(parser.feed("\r\nrest"), 2u);
  ASSERT_EQ(parser.state(), HeadParser::State::complete);
  EXPECT_EQ(parser.feed("more"), 0u);  // the head is done; the rest is the caller's

  parser.reset();
  EXPECT_FALSE(parser.started());
  EXPECT_EQ(parser.feed("PUT /b HTTP/1.1\r\n\r\n"), 19u);
  ASSERT_EQ(parser.state(), HeadParser::State::complete);
  EXPECT_EQ(parser.head().method, "PUT");
  EXPECT_TRUE(parser.head().fields.empty());
}

RequestHead parsed(const std::string& text) {
  HeadParser parser(kMaxHead);
  parser.feed(text);
  EXPECT_EQ(parser.state(), HeadParser::State::complete) << text;
  return parser.head();
}

TEST(HttpFraming, LengthsAndConnectionOptions) {
  struct Case {
    const char* head;
    int status;  // 0: accepted
    std::uint64_t length;
    bool keep_alive;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 0, 0, true},
      {"GET / HTTP/1.0\r\n\r\n", 0, 0, false},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 0, 0, true},
      {"GET / HTTP/1.0\r\nConnection: keep-alive, close\r\n\r\n", 0, 0, false},
      {"GET / HTTP/1.1\r\nConnection: upgrade, CLOSE\r\n\r\n", 0, 0, false},
      {"GET / HTTP/1.1\r\nConnection: closed\r\n\r\n", 0, 0, true},
      {"POST / HTTP/1.1\r\nContent-Length: 536870912\r\n\r\n", 0, 536870912, true},
      {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 0, 0, true},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411, 0, false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\n", 411, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\n", 400, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 1 2\r\n\r\n", 400, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", 400, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const auto framing = body_framing(parsed(c.head));
    if (c.status != 0) {
      ASSERT_FALSE(framing.has_value());
      EXPECT_EQ(framing.error().status, c.status);
      continue;
    }
    ASSERT_TRUE(framing.has_value()) << framing.error().message;
    EXPECT_EQ(framing->length, c.length);
    EXPECT_EQ(framing->keep_alive, c.keep_alive);
  }
}

TEST(HttpResponse, HeadCarriesLengthAndCloseOnlyWhenAsked) {
  Response res = text_response(413, "too big");
  res.headers = {{"X-Frame-Options", "DENY"}};
  EXPECT_EQ(response_head(res, true),
            "HTTP/1.1 413 Content Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "X-Frame-Options: DENY\r\nContent-Length: 7\r\n\r\n");
  Response stream;
  stream.content_type = "text/event-stream";
  EXPECT_EQ(response_head(stream, false, false),
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
}

}  // namespace
}  // namespace cxa::dev
