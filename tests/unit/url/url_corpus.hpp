#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cxa::testing_url {

// A deterministic corpus of URL texts for comparing our parser with a
// reference parser: hand-picked edge cases followed by `random_count` texts
// assembled and mutated from the same parts by a seeded generator. Every
// text is valid UTF-8.
std::vector<std::string> url_corpus(std::uint64_t seed, std::size_t random_count);

}  // namespace cxa::testing_url
