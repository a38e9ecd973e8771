/*
 * Builds the new text in one pass: splices are visited in sorted order while a cursor marks how
 * far the old text has been copied or dropped, and a wish for a blank line is carried from an
 * insertion to what follows it.
 */
#include "codexconfig/tomledit/splice.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

namespace cxa::codexconfig::tomledit {

std::string apply_splices(std::string_view text, std::span<const Splice> splices,
                          std::string_view line_end) {
  std::vector<std::size_t> order(splices.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The index breaks ties, because std::sort alone does not keep equal elements in the given
  // order. At one offset false sorts before true: an insertion at 5 comes before a removal of 5 to
  // 9.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Splice& x = splices[a];
    const Splice& y = splices[b];
    return std::tuple(x.begin, !x.is_insertion(), a) < std::tuple(y.begin, !y.is_insertion(), b);
  });

  const std::string eol(line_end);
  const std::string blank = eol + eol;
  std::string out;
  std::size_t cursor = 0;
  bool blank_pending = false;
  const auto copy_old = [&](std::size_t end) {
    if (end <= cursor) return;
    const std::string_view chunk = text.substr(cursor, end - cursor);
    // A removal in between leaves the wish standing; the first old text copied settles it.
    if (blank_pending && !chunk.starts_with(eol) && !out.empty()) out += eol;
    blank_pending = false;
    out += chunk;
    cursor = end;
  };
  for (const std::size_t index : order) {
    const Splice* splice = &splices[index];
    copy_old(splice->begin);
    if (splice->is_insertion()) {
      if ((splice->blank_before || blank_pending) && !out.empty() && !out.ends_with(blank)) {
        out += eol;
      }
      blank_pending = splice->blank_after;
      out += splice->text;
    } else {
      out += splice->text;
      // With max a span inside one already dropped cannot move the cursor back: after 2 to 10, a
      // span of 4 to 6 leaves it at 10.
      cursor = std::max(cursor, splice->end);
    }
  }
  copy_old(text.size());
  return out;
}

}  // namespace cxa::codexconfig::tomledit
