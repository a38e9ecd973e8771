/*
 * Recognises, parses and prints IPv4 addresses in the loose forms URLs allow, with one to four
 * parts in decimal, octal or hex. The recogniser and the parser share the dot splitter and the
 * number parser, and both forgive one trailing dot. Numbers are kept in 64 bits until the range
 * checks have passed, and only then narrowed to the 32-bit address.
 */
#include "url/whatwg_ipv4.hpp"

#include <vector>

#include "url/whatwg_infra.hpp"

namespace cxa::whatwg {

namespace {

// Above 2^32, so still out of range for every part, and far from overflow.
constexpr std::uint64_t kClampedValue = std::uint64_t{1} << 40;

// Keeps empty parts and returns at least one, so callers may use back() even for empty input.
// "1..2" gives "1", "" and "2".
std::vector<std::string_view> strictly_split_on_dot(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

bool starts_with_hex_prefix(std::string_view input) {
  return input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X');
}

}  // namespace

bool ends_in_a_number(std::string_view ascii_domain) {
  std::vector<std::string_view> parts = strictly_split_on_dot(ascii_domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // Digits alone are enough, even where the number parser would refuse them: "09" is bad octal,
  // yet it counts as a number here and so fails later in parse_ipv4.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (starts_with_hex_prefix(input)) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" or "0X" gets here, and it counts as zero. A lone "0" keeps its digit, because
  // the octal branch needs two characters.
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : input) {
    const auto code_point = static_cast<unsigned char>(c);
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex_digit(code_point)) {
      digit = hex_digit_value(code_point);
    } else if (is_ascii_digit(code_point) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    // Once the clamp is reached the value stays there, but the loop goes on so that a later bad
    // digit still fails.
    value = value >= kClampedValue ? kClampedValue : (value * radix) + digit;
  }
  return value;
}

std::expected<Ipv4Address, ValidationError> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = strictly_split_on_dot(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(ValidationError::kIpv4TooManyParts);
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::unexpected(ValidationError::kIpv4NonNumericPart);
    numbers.push_back(*number);
  }
  // Every number but the last fills exactly one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected(ValidationError::kIpv4OutOfRangePart);
  }
  // The last number fills the bytes that the others leave: 256^(5 - count).
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
    return std::unexpected(ValidationError::kIpv4OutOfRangePart);
  }
  // "127.1" starts as 1 and adds 127 << 24, giving 0x7F000001. The range check above keeps the
  // last number clear of the bytes added here.
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return static_cast<Ipv4Address>(ipv4);
}

std::string serialize_ipv4(Ipv4Address address) {
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) output.push_back('.');
  }
  return output;
}

}  // namespace cxa::whatwg
