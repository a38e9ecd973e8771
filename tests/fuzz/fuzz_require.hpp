#pragma once

#include <cstdlib>

namespace cxa::fuzz {

// A property of the code under test that failed: abort, so libFuzzer (and
// the replay of kept inputs) reports the input that broke it.
inline void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace cxa::fuzz
