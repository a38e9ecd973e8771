// Feeds arbitrary bytes to the reader of a Responses event stream. The
// events must not depend on how the bytes were cut into pieces: whole, in
// two pieces at a point the input chooses, or one byte at a time. In the
// input, '~' stands for LF and '^' for CR as well, so that the one-line
// seeds can hold line breaks.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_require.hpp"
#include "providercheck/sse_reader.hpp"

using cxa::fuzz::require;
using cxa::providercheck::SseEvent;
using cxa::providercheck::SseReader;

namespace {

std::vector<SseEvent> read_in_pieces(std::string_view stream,
                                     const std::vector<std::size_t>& cuts) {
  SseReader reader;
  std::vector<SseEvent> events;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    for (SseEvent& event : reader.feed(stream.substr(from, cut - from))) {
      events.push_back(std::move(event));
    }
    from = cut;
  }
  for (SseEvent& event : reader.feed(stream.substr(from))) events.push_back(std::move(event));
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::replace(stream.begin(), stream.end(), '~', '\n');
  std::replace(stream.begin(), stream.end(), '^', '\r');

  const std::vector<SseEvent> whole = read_in_pieces(stream, {});
  for (const SseEvent& event : whole) require(event.data.size() <= stream.size());

  const std::size_t cut = data[0] % (stream.size() + 1);
  require(read_in_pieces(stream, {cut}) == whole);

  // Byte by byte, for inputs small enough to keep each run quick.
  if (stream.size() <= 4096) {
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < stream.size(); ++i) every_byte.push_back(i);
    require(read_in_pieces(stream, every_byte) == whole);
  }
  return 0;
}
