#pragma once

// One request as a libcurl easy handle: the options of its profile, the
// request's own headers, and the error texts that name it.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "http/http_client.hpp"

namespace cxa::http {

class Transfer;

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, EasyFree>;
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

// The URL as error texts name it: scheme, host, port and path only, so that
// user information and query parameters never reach a message.
std::string describe_url(std::string_view text);

// "POST https://host/path: " for the request's error texts.
std::string error_prefix(const Request& request);

// libcurl's reason for a failed transfer as error texts give it: its own
// text (`curl_text`), except for the replies it cannot take (a header line or
// head over its size limits, which older libcurl reports as "Out of memory"
// while the head is being read, or a reply that is not HTTP), which get a
// Chinese sentence with libcurl's text after it in brackets.
std::string transport_reason(CURLcode code, std::string_view curl_text, bool head_complete);

// `head_complete`: the final response's head had been received;
// `connect_status`: the proxy's answer to CONNECT (CURLINFO_HTTP_CONNECTCODE,
// 0 when none). A request with its own proxy choice that its proxy failed
// gets the proxy's user error (line_proxy.hpp): 407 asks for credentials,
// another status outside 2xx refuses the tunnel, and a proxy that cannot be
// connected to or resolved does not answer.
AppError transport_error(const Request& request, CURLcode code, const char* error_buffer,
                         bool head_complete, long connect_status = 0);
AppError out_of_memory(const Request& request);

// The request's own headers as libcurl's list; null when there are none.
Result<SlistPtr> header_list(const Request& request);

// What the easy handle points at rather than copies: all of it must outlive
// the transfer.
struct HandleData {
  curl_blob* roots;
  curl_slist* headers;  // nullptr: no headers of the request's own
  char* error_buffer;
  Transfer* transfer;
};

// Sets every option of the transfer from the profile and the request; the
// first option libcurl refuses, or CURLE_OK.
CURLcode configure(CURL* easy, Profile profile, const Settings& settings, const Request& request,
                   const HandleData& data);

}  // namespace cxa::http
