/*
 * Turns TOML text into a map of byte offsets in one forward pass, without building values. scan()
 * runs a Scanner whose single cursor is shared by its readers: run() looks at the first character
 * of each line that is not a space or tab, picks the reader for it, and files the result as lines
 * plus statements under the latest header. Each reader starts at the cursor and leaves it just
 * past what it read, so they must run in text order, and one failure drops the whole layout.
 * key_locations() then flattens a finished layout into full key paths, and line_number() turns an
 * offset into a line for people.
 */
#include "codexconfig/tomledit/layout.hpp"

#include <algorithm>
#include <cstdint>

#include "codexconfig/tomledit/text.hpp"
#include "core/text.hpp"

namespace cxa::codexconfig::tomledit {
namespace {

// Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31. Eight
// digits fill the 32 bits exactly, and the caller passes no more than that. One character that is
// not a hex digit rejects the whole run.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// A cursor over the text with the few token readers the layout needs.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<Layout> run() {
    Layout layout;
    // The root section exists before anything is read, so sections.back() is valid for statements
    // that come before the first header. It stays empty when the text opens with a header.
    layout.sections.emplace_back();
    layout.ends_with_line_end = text_.empty() || text_.back() == '\n';
    // A UTF-8 byte order mark is stepped over but still counted in the offsets, so the first line
    // begins at 3 and an insertion at that line's begin lands after the mark.
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    bool line_end_known = false;
    while (pos_ < text_.size()) {
      const std::size_t line_begin = pos_;
      skip_spaces();
      if (at_end() || at_line_end()) {
        const std::size_t end = consume_line_end();
        add_lines(layout, line_begin, end, LineKind::blank);
      } else if (peek() == '#') {
        skip_comment();
        const std::size_t end = consume_line_end();
        add_lines(layout, line_begin, end, LineKind::comment);
      } else if (peek() == '[') {
        auto header = read_header(line_begin);
        if (!header) return std::nullopt;
        // The line is recorded before the header is moved into its section, because its begin and
        // end are read from the header here.
        add_lines(layout, header->begin, header->end, LineKind::header);
        layout.sections.push_back(Section{.header = std::move(header), .statements = {}});
      } else {
        auto statement = read_statement(line_begin);
        if (!statement) return std::nullopt;
        add_lines(layout, statement->begin, statement->end, LineKind::statement);
        layout.sections.back().statements.push_back(std::move(*statement));
      }
      if (!line_end_known) {
        // The search starts at line_begin and accepts only a newline already consumed, so the
        // first line end of the text decides, even one inside a multi-line value.
        const std::size_t newline = text_.find('\n', line_begin);
        if (newline != std::string_view::npos && newline < pos_) {
          layout.line_end = newline > 0 && text_[newline - 1] == '\r' ? "\r\n" : "\n";
          line_end_known = true;
        }
      }
    }
    if (!line_end_known) layout.line_end = "\n";
    return layout;
  }

 private:
  // The comparison is >= because skipping a backslash pair in a multi-line string can carry the
  // cursor one past the end of the text.
  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  // Past the end this yields '\0', which matches none of the characters the readers look for, so
  // they can look ahead without checking bounds themselves.
  [[nodiscard]] char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  // A '\r' counts only together with a following '\n'; a lone one is ordinary content, and after a
  // value or header it makes finish_line() fail.
  [[nodiscard]] bool at_line_end() const {
    return peek() == '\n' || (peek() == '\r' && peek(1) == '\n');
  }

  void skip_spaces() {
    while (peek() == ' ' || peek() == '\t') ++pos_;
  }

  void skip_comment() {
    while (!at_end() && !at_line_end()) ++pos_;
  }

  // Spaces, line ends and comments between array elements.
  void skip_blank_space() {
    while (!at_end()) {
      skip_spaces();
      if (peek() == '#') {
        skip_comment();
      } else if (at_line_end()) {
        pos_ += peek() == '\r' ? 2 : 1;
      } else {
        return;
      }
    }
  }

  // Consumes the line end (if any) and returns the position after it.
  std::size_t consume_line_end() {
    if (peek() == '\r' && peek(1) == '\n') {
      pos_ += 2;
    } else if (peek() == '\n') {
      pos_ += 1;
    }
    return pos_;
  }

  // After a header or a value: optional spaces and comment, then the line end.
  std::optional<std::size_t> finish_line() {
    skip_spaces();
    if (peek() == '#') skip_comment();
    // Anything else left on the line means the reader misjudged where the value or header ended,
    // so the scan gives up rather than record wrong offsets. The end of the text is accepted in
    // place of a line end.
    if (!at_end() && !at_line_end()) return std::nullopt;
    return consume_line_end();
  }

  // Records every physical line of [begin, end) with one kind.
  void add_lines(Layout& layout, std::size_t begin, std::size_t end, LineKind kind) const {
    // A statement over several lines yields one Line per physical line: "a = [\n1,\n2]\n" gives
    // [0,6), [6,9) and [9,12), all of kind statement.
    std::size_t line = begin;
    while (line < end) {
      const std::size_t newline = text_.find('\n', line);
      const std::size_t next =
          newline == std::string_view::npos || newline >= end ? end : newline + 1;
      layout.lines.push_back(Line{.begin = line, .end = next, .kind = kind});
      line = next;
    }
  }

  std::optional<Header> read_header(std::size_t line_begin) {
    Header header;
    header.begin = line_begin;
    ++pos_;
    if (peek() == '[') {
      header.array_of_tables = true;
      ++pos_;
    }
    skip_spaces();
    auto path = read_key();
    if (!path) return std::nullopt;
    header.path = std::move(*path);
    skip_spaces();
    if (peek() != ']') return std::nullopt;
    ++pos_;
    // The two closing brackets must be adjacent, as the two opening ones were.
    if (header.array_of_tables) {
      if (peek() != ']') return std::nullopt;
      ++pos_;
    }
    auto end = finish_line();
    if (!end) return std::nullopt;
    header.end = *end;
    return header;
  }

  std::optional<Statement> read_statement(std::size_t line_begin) {
    Statement statement;
    statement.begin = line_begin;
    auto key = read_key();
    if (!key) return std::nullopt;
    statement.key = std::move(*key);
    skip_spaces();
    if (peek() != '=') return std::nullopt;
    ++pos_;
    skip_spaces();
    statement.value_begin = pos_;
    if (!skip_value(&statement.inline_entries)) return std::nullopt;
    // Taken before finish_line() moves on, so the span leaves out trailing spaces and the comment:
    // in `a = "x" # c` the value is [4,7), quotes included.
    statement.value_end = pos_;
    auto end = finish_line();
    if (!end) return std::nullopt;
    statement.end = *end;
    return statement;
  }

  // A dotted key: simple keys separated by dots, spaces allowed around them.
  std::optional<KeyPath> read_key() {
    KeyPath path;
    while (true) {
      auto part = read_simple_key();
      if (!part) return std::nullopt;
      path.push_back(std::move(*part));
      // The spaces are skipped only to look for a dot. When there is none the cursor returns to
      // the end of the last part, and the caller skips them itself.
      const std::size_t before = pos_;
      skip_spaces();
      if (peek() != '.') {
        pos_ = before;
        return path;
      }
      ++pos_;
      skip_spaces();
    }
  }

  std::optional<std::string> read_simple_key() {
    if (peek() == '"') return read_basic_string();
    if (peek() == '\'') return read_literal_string();
    const std::size_t begin = pos_;
    while (!at_end() && is_bare_key_char(peek())) ++pos_;
    // An empty bare key is a failure, which is how `= 1` and `a..b` are turned away.
    if (pos_ == begin) return std::nullopt;
    return std::string(text_.substr(begin, pos_ - begin));
  }

  // A single-line basic string, decoded.
  std::optional<std::string> read_basic_string() {
    ++pos_;
    std::string out;
    while (!at_end()) {
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\n') return std::nullopt;
      if (c != '\\') {
        out.push_back(c);
        ++pos_;
        continue;
      }
      const char escape = peek(1);
      // Moves past the backslash and the escape letter together, so an escaped quote cannot end
      // the string and, for a numeric escape, the cursor stands on the first digit.
      pos_ += 2;
      switch (escape) {
        case 'b':
          out.push_back('\b');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 'e':
          out.push_back('\x1B');
          break;
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case 'x':
        case 'u':
        case 'U': {
          std::size_t digits = 8;
          if (escape == 'x') digits = 2;
          if (escape == 'u') digits = 4;
          // substr() would silently return fewer digits near the end of the text and hex_value()
          // would accept them, so the length is checked first.
          if (pos_ + digits > text_.size()) return std::nullopt;
          const auto cp = hex_value(text_.substr(pos_, digits));
          if (!cp || *cp > 0x10FFFF) return std::nullopt;
          append_utf8(out, static_cast<char32_t>(*cp));
          pos_ += digits;
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> read_literal_string() {
    ++pos_;
    const std::size_t begin = pos_;
    while (!at_end() && peek() != '\'' && peek() != '\n') ++pos_;
    if (peek() != '\'') return std::nullopt;
    std::string out(text_.substr(begin, pos_ - begin));
    ++pos_;
    return out;
  }

  // A multi-line string opened by three `quote` characters at pos_. The
  // closing run may hold up to two extra quotes that belong to the content.
  bool skip_multiline_string(char quote) {
    pos_ += 3;
    while (!at_end()) {
      const char c = peek();
      // Only basic strings have escapes; in a literal string a backslash is content and must not
      // hide the quote after it.
      if (quote == '"' && c == '\\') {
        pos_ += 2;
        continue;
      }
      if (c != quote) {
        ++pos_;
        continue;
      }
      // The whole run of quotes is taken at once. One or two are content and the search goes on;
      // in `"""a""""` the run of four closes the string, its first quote being content.
      std::size_t run = 0;
      while (peek(run) == quote) ++run;
      pos_ += run;
      if (run >= 3) return true;
    }
    return false;
  }

  // Skips one value; for an inline table, records its entries in `entries`
  // when given.
  bool skip_value(std::vector<Statement>* entries = nullptr) {
    const char c = peek();
    if (c == '"') {
      if (peek(1) == '"' && peek(2) == '"') return skip_multiline_string('"');
      return read_basic_string().has_value();
    }
    if (c == '\'') {
      if (peek(1) == '\'' && peek(2) == '\'') return skip_multiline_string('\'');
      return read_literal_string().has_value();
    }
    if (c == '[') return skip_array();
    if (c == '{') return skip_inline_table(entries);
    return skip_scalar();
  }

  bool skip_array() {
    ++pos_;
    while (true) {
      skip_blank_space();
      if (at_end()) return false;
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      // No entry list is passed, so inline tables inside an array are skipped without being
      // recorded.
      if (!skip_value()) return false;
      skip_blank_space();
      // The comma returns to the top of the loop, where a closing bracket is accepted, so a
      // trailing comma is fine. Two elements without a comma fail.
      if (peek() == ',') {
        ++pos_;
      } else if (peek() != ']') {
        return false;
      }
    }
  }

  bool skip_inline_table(std::vector<Statement>* entries) {
    ++pos_;
    while (true) {
      skip_blank_space();
      if (at_end()) return false;
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      Statement entry;
      entry.begin = pos_;
      auto key = read_key();
      if (!key) return false;
      entry.key = std::move(*key);
      skip_spaces();
      if (peek() != '=') return false;
      ++pos_;
      skip_spaces();
      entry.value_begin = pos_;
      // Nested inline tables record into their own entry, building a tree of the same shape as the
      // text. Without a list to fill, the nested levels are not recorded either.
      if (!skip_value(entries != nullptr ? &entry.inline_entries : nullptr)) return false;
      entry.value_end = pos_;
      entry.end = pos_;
      if (entries != nullptr) entries->push_back(std::move(entry));
      skip_blank_space();
      if (peek() == ',') {
        ++pos_;
      } else if (peek() != '}') {
        return false;
      }
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Numbers, booleans, dates and times, inf and nan: one run of characters,
  // except a date followed by a space and a time ("1979-05-27 07:32:00Z").
  bool skip_scalar() {
    const auto is_stop = [](char c) {
      return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ']' || c == '}' ||
             c == '#' || c == '\0';
    };
    const std::size_t begin = pos_;
    while (!at_end() && !is_stop(peek())) ++pos_;
    // Catches a missing value, as in `a =` followed by a line end or a comment.
    if (pos_ == begin) return false;
    const std::string_view token = text_.substr(begin, pos_ - begin);
    // The length test comes first and keeps the fixed indexes in range.
    const bool is_date = token.size() == 10 && token[4] == '-' && token[7] == '-' &&
                         is_digit(token[0]) && is_digit(token[9]);
    // Two digits and a colon must follow the space, so `1979-05-27 # note` ends after the date.
    // Without this step the time would be left over and finish_line() would reject the line.
    if (is_date && peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':') {
      ++pos_;
      while (!at_end() && !is_stop(peek())) ++pos_;
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// The layout holds offsets and decoded copies, no views, so it can outlive `text`, but its offsets
// fit only that same text.
std::optional<Layout> scan(std::string_view text) { return Scanner(text).run(); }

namespace {

// Adds the statement before its entries and passes its full path down as their parent: `b = {c =
// {d = 1}}` under `[a]` gives a.b, a.b.c and a.b.c.d.
void add_statement(std::vector<KeyLocation>& out, const KeyPath& parent,
                   const Statement& statement) {
  KeyPath path = parent;
  path.insert(path.end(), statement.key.begin(), statement.key.end());
  out.push_back(KeyLocation{.path = path,
                            .begin = statement.begin,
                            .value_begin = statement.value_begin,
                            .value_end = statement.value_end,
                            .is_header = false});
  for (const Statement& entry : statement.inline_entries) add_statement(out, path, entry);
}

}  // namespace

std::vector<KeyLocation> key_locations(const Layout& layout) {
  std::vector<KeyLocation> out;
  for (const Section& section : layout.sections) {
    if (section.header) {
      out.push_back(KeyLocation{.path = section.header->path,
                                .begin = section.header->begin,
                                .value_begin = section.header->end,
                                .value_end = section.header->end,
                                .is_header = true});
    }
    for (const Statement& statement : section.statements) {
      add_statement(out, section.path(), statement);
    }
  }
  return out;
}

std::size_t line_number(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  return 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
}

}  // namespace cxa::codexconfig::tomledit
