#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/https_server.hpp"
#include "support/test_context.hpp"

namespace cxa::test {

// A test HTTPS server and a context whose settings trust it.
class HttpTest : public testing::Test {
 protected:
  HttpsServer server;
  TestContext t{server.base_url()};
};

// A long body, so that a transfer cannot finish in one read.
inline std::string patterned_body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

}  // namespace cxa::test
