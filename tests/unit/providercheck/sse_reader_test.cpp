#include "providercheck/sse_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cxa::providercheck {
namespace {

struct SseCase {
  const char* name;
  std::vector<std::string> pieces;  // the stream as it arrives
  std::vector<SseEvent> expected;
};

std::vector<SseEvent> read_all(const std::vector<std::string>& pieces) {
  SseReader reader;
  std::vector<SseEvent> events;
  for (const std::string& piece : pieces) {
    for (SseEvent& event : reader.feed(piece)) events.push_back(std::move(event));
  }
  return events;
}

TEST(SseReader, ReadsEventsAsTheStandardInterpretsTheStream) {
  const SseCase cases[] = {
      {"named event",
       {"event: response.created\ndata: {\"a\":1}\n\n"},
       {{"response.created", "{\"a\":1}"}}},
      {"no event field is a message", {"data: x\n\n"}, {{"message", "x"}}},
      {"data lines join with LF", {"data: a\ndata:b\ndata\n\n"}, {{"message", "a\nb\n"}}},
      {"only one space after the colon goes", {"data:  two\n\n"}, {{"message", " two"}}},
      {"CR LF split between pieces",
       {"data: a\r", "\n\r", "\ndata: b\r\n\r\n"},
       {{"message", "a"}, {"message", "b"}}},
      {"lone CR ends lines", {"data: a\r\rdata: b\r\r"}, {{"message", "a"}, {"message", "b"}}},
      {"comments and unknown fields say nothing",
       {": keep-alive\nid: 7\nretry: 10\nfoo: bar\n\n"},
       {}},
      {"a blank line without data dispatches nothing",
       {"event: ping\n\ndata: x\n\n"},
       {{"message", "x"}}},
      {"an event cut at the end is discarded", {"data: done\n\ndata: cut"}, {{"message", "done"}}},
      {"byte order mark at the start",
       {"\xEF\xBB\xBF"
        "data: x\n\n"},
       {{"message", "x"}}},
      {"a field split between pieces", {"da", "ta: x", "y\n", "\n"}, {{"message", "xy"}}},
      {"byte order mark cut between pieces",
       {"\xEF", "\xBB\xBF", "data: x\n\n"},
       {{"message", "x"}}},
      {"a byte order mark later on is not skipped",
       {"data: a\n\n\xEF\xBB\xBF"
        "data: b\n\n"},
       {{"message", "a"}}},
  };
  for (const SseCase& c : cases) EXPECT_EQ(read_all(c.pieces), c.expected) << c.name;
}

// Data past the bound ends the reading at once, whatever follows in the
// same piece.
TEST(SseReader, StopsAtDataTooLongToHold) {
  SseReader reader;
  const std::string half(SseReader::kMaxLine / 2 + 1, 'x');
  EXPECT_TRUE(reader.feed("data: " + half + "\ndata: " + half + "\n\ndata: later\n\n").empty());
  EXPECT_TRUE(reader.overflowed());
}

TEST(SseReader, StopsAtALineTooLongToHold) {
  SseReader reader;
  const std::string endless(SseReader::kMaxLine + 1, 'x');
  EXPECT_TRUE(reader.feed("data: " + endless).empty());
  EXPECT_TRUE(reader.overflowed());
  EXPECT_TRUE(reader.feed("\n\ndata: later\n\n").empty());
}

}  // namespace
}  // namespace cxa::providercheck
