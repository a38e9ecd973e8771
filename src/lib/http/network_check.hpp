#pragma once

#include <string>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/json_answer.hpp"
#include "core/settings.hpp"

namespace cxa {

struct NetworkCheck {
  std::string name;
  std::string url;
  bool reachable = false;
  std::string message;
};

CXA_JSON_ANSWER_DECLARE(NetworkCheck);

// One reachability check with the API profile: any response (after allowed
// redirects) is reachable with "HTTP <code> <reason>"; anything else is not,
// with the client's redacted error text; a refused URL is not, with
// "URL 不在允许列表。" and nothing contacted. Never fails.
Task<NetworkCheck> check_url(const Settings& settings, std::string name, std::string url);

}  // namespace cxa
