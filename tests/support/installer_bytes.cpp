/*
 * Builds fake installer bodies in memory: pseudo-random filler from a fixed seed, overwritten at
 * both ends with the two signatures, so equal sizes give equal bytes.
 */
#include "support/installer_bytes.hpp"

#include <cstdint>

namespace cxa::test {
namespace {

constexpr std::size_t kTrailerBytes = 512;

std::string trailer() {
  std::string bytes(kTrailerBytes, '\0');
  bytes.replace(0, 4, "koly");
  return bytes;
}

}  // namespace

std::string installer_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 0x12345678;
  for (char& byte : bytes) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<char>(state >> 24);
  }
  bytes.replace(0, 4, "xar!");
  // Below 512 the subtraction wraps around and replace throws std::out_of_range.
  bytes.replace(size - kTrailerBytes, kTrailerBytes, trailer());
  return bytes;
}

std::string disk_image_with(std::string_view text) { return std::string(text) + trailer(); }

}  // namespace cxa::test
