/*
 * Parses IPv6 text into eight pieces and prints them back in compressed form. The parser walks a
 * single pointer over the input, writes pieces from the left and remembers where "::" stood; only
 * at the end does it move the later pieces to the right edge. The address starts as all zeros, so
 * the gap needs no filling. An embedded IPv4 address has its own inner loop, which must consume
 * the rest of the input.
 */
#include "url/whatwg_ipv6.hpp"

#include <optional>
#include <utility>

#include "url/whatwg_infra.hpp"

namespace cxa::whatwg {

namespace {

// Returned for reads past the end. It lies above U+10FFFF and matches no digit or separator, so
// the scanning loops stop there by themselves.
constexpr char32_t kEof = 0xFFFFFFFF;

// The index of the first longest run of zero pieces of length two or more.
std::optional<std::size_t> compressed_piece_index(const Ipv6Address& address) {
  std::optional<std::size_t> best;
  // Starting at 1 rules out a lone zero piece, and the strict comparison below keeps the earlier
  // of two equal runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < address.size();) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < address.size() && address[end] == 0) ++end;
    if (end - i > best_length) {
      best = i;
      best_length = end - i;
    }
    i = end;
  }
  return best;
}

}  // namespace

std::expected<Ipv6Address, ValidationError> parse_ipv6(std::u32string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto c = [&] { return pointer < input.size() ? input[pointer] : kEof; };
  const auto remaining_starts_with = [&](char32_t next) {
    return pointer + 1 < input.size() && input[pointer + 1] == next;
  };

  if (c() == U':') {
    if (!remaining_starts_with(U':')) {
      return std::unexpected(ValidationError::kIpv6InvalidCompression);
    }
    pointer += 2;
    // The compression takes up one piece itself, so piece 0 stays zero and "::1" first stores its
    // 1 in piece 1.
    ++piece_index;
    compress = piece_index;
  }

  while (c() != kEof) {
    // Checked before anything is stored, which keeps piece_index within the array.
    if (piece_index == 8) return std::unexpected(ValidationError::kIpv6TooManyPieces);
    if (c() == U':') {
      if (compress) return std::unexpected(ValidationError::kIpv6MultipleCompression);
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four digits are taken; a fifth is then neither ":" nor the end and is rejected
    // below.
    while (length < 4 && is_ascii_hex_digit(c())) {
      value = value * 0x10 + hex_digit_value(c());
      ++pointer;
      ++length;
    }
    if (c() == U'.') {
      if (length == 0) return std::unexpected(ValidationError::kIpv4InIpv6InvalidCodePoint);
      // The digits were read as hex but belong to a decimal number, so go back and read them
      // again.
      pointer -= length;
      // The IPv4 address fills two pieces, so it can start at piece 6 at the latest.
      if (piece_index > 6) return std::unexpected(ValidationError::kIpv4InIpv6TooManyPieces);
      int numbers_seen = 0;
      while (c() != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == U'.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::unexpected(ValidationError::kIpv4InIpv6InvalidCodePoint);
          }
        }
        if (!is_ascii_digit(c())) {
          return std::unexpected(ValidationError::kIpv4InIpv6InvalidCodePoint);
        }
        while (is_ascii_digit(c())) {
          const unsigned number = static_cast<unsigned>(c() - U'0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::unexpected(ValidationError::kIpv4InIpv6InvalidCodePoint);
          } else {
            ipv4_piece = (*ipv4_piece * 10) + number;
          }
          if (*ipv4_piece > 255) {
            return std::unexpected(ValidationError::kIpv4InIpv6OutOfRangePart);
          }
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>((address[piece_index] * 0x100) + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::unexpected(ValidationError::kIpv4InIpv6TooFewParts);
      break;
    }
    if (c() == U':') {
      ++pointer;
      // A single ":" must be followed by something, so "1:" fails while "1::" passes.
      if (c() == kEof) return std::unexpected(ValidationError::kIpv6InvalidCodePoint);
    } else if (c() != kEof) {
      return std::unexpected(ValidationError::kIpv6InvalidCodePoint);
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }

  if (compress) {
    // Number of pieces stored after the "::". They are swapped to the end from right to left,
    // because source and target can overlap. In "1::2" the 2 moves from piece 2 to piece 7.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::unexpected(ValidationError::kIpv6TooFewPieces);
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  constexpr std::string_view kLowerHex = "0123456789abcdef";
  std::string output;
  const std::optional<std::size_t> compress = compressed_piece_index(address);
  bool ignore0 = false;
  for (std::size_t piece_index = 0; piece_index < address.size(); ++piece_index) {
    // Skips the rest of the compressed run; the first nonzero piece clears the flag, so later
    // zeros are printed as "0".
    if (ignore0 && address[piece_index] == 0) continue;
    ignore0 = false;
    if (compress == piece_index) {
      // After an earlier piece one ":" is already written, so a second completes the "::".
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    // The empty check makes a zero piece print one "0".
    for (unsigned value = address[piece_index]; piece.empty() || value != 0; value >>= 4) {
      piece.insert(piece.begin(), kLowerHex[value & 0xF]);
    }
    output += piece;
    if (piece_index != 7) output.push_back(':');
  }
  return output;
}

}  // namespace cxa::whatwg
