#include "http/curl_easy.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "http/line_proxy.hpp"
#include "http/proxy_env.hpp"
#include "http/transfer.hpp"

namespace cxa::http {
namespace {

// The two profiles, as libcurl options.
struct ProfileOptions {
  long connect_timeout_ms;  // 0: none of its own (libcurl's default, bounded by the total)
  long total_timeout_ms;
  long max_redirects;
  bool tcp_keepalive;
  long keepalive_seconds;
  long max_connection_age_seconds;  // 0: libcurl's default
  const char* user_agent;           // nullptr: no User-Agent header at all
};

ProfileOptions options_for(Profile profile, const Settings& settings) {
  switch (profile) {
    case Profile::download:
      return {15'000, 1'800'000, 5, true, 30, 90, "Brelk-Codex-Installer/0.1"};
    case Profile::api:
      break;
  }
  return {0, static_cast<long>(settings.api_timeout.count()), 3, false, 0, 0, nullptr};
}

std::string_view method_of(const Request& request) { return request.post_body ? "POST" : "GET"; }

// The transport faults a user can act on (wait, check the network or the
// proxy, check the certificate chain); everything else is `other`.
NetworkFault fault_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return NetworkFault::timed_out;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
      return NetworkFault::unreachable;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return NetworkFault::tls;
    default:
      return NetworkFault::other;
  }
}

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlFree>;

std::string url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

}  // namespace

std::string describe_url(std::string_view text) {
  const UrlPtr url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(),
                           CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return "<invalid URL>";
  }
  std::string described =
      url_part(url.get(), CURLUPART_SCHEME) + "://" + url_part(url.get(), CURLUPART_HOST);
  if (const std::string port = url_part(url.get(), CURLUPART_PORT); !port.empty()) {
    described += ":" + port;
  }
  return described + url_part(url.get(), CURLUPART_PATH);
}

namespace {

std::string url_scheme(std::string_view text) {
  const UrlPtr url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(),
                           CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return "https";
  }
  return url_part(url.get(), CURLUPART_SCHEME);
}

// Collects the first failing curl_easy_setopt.
class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}
  template <class T>
  void set(CURLoption option, T value) {
    if (status_ == CURLE_OK) status_ = curl_easy_setopt(easy_, option, value);
  }
  [[nodiscard]] CURLcode status() const { return status_; }

 private:
  CURL* easy_;
  CURLcode status_ = CURLE_OK;
};

}  // namespace

std::string error_prefix(const Request& request) {
  return std::string(method_of(request)) + " " + describe_url(request.url) + ": ";
}

namespace {

bool head_too_large(CURLcode code, std::string_view curl_text, bool head_complete) {
#if LIBCURL_VERSION_NUM >= 0x080600
  if (code == CURLE_TOO_LARGE) return true;
#endif
  // Older libcurl: a line past its buffer fails the allocation on purpose;
  // a head past its total limit is a receive error with this text.
  if (code == CURLE_OUT_OF_MEMORY) return !head_complete;
  return code == CURLE_RECV_ERROR && curl_text.starts_with("Too large response header");
}

}  // namespace

std::string transport_reason(CURLcode code, std::string_view curl_text, bool head_complete) {
  if (head_too_large(code, curl_text, head_complete)) {
    return "服务器返回的响应头过大，已停止接收（" + std::string(curl_text) + "）";
  }
  if (code == CURLE_WEIRD_SERVER_REPLY) {
    return "服务器的回复不是有效的 HTTP 响应（" + std::string(curl_text) + "）";
  }
  return std::string(curl_text);
}

namespace {

// How the request's proxy failed it; none when the failure was not the proxy's.
std::optional<ProxyFault> proxy_fault_of(CURLcode code, long connect_status) {
  if (connect_status == 407) return ProxyFault::auth;
  if (connect_status != 0 && (connect_status < 200 || connect_status > 299)) {
    return ProxyFault::refused;
  }
  // Through a proxy the only connection libcurl makes itself is the one to
  // the proxy; a tunnel that was set up fails later and otherwise.
  if (connect_status == 0 &&
      (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY)) {
    return ProxyFault::unreachable;
  }
  return std::nullopt;
}

}  // namespace

AppError transport_error(const Request& request, CURLcode code, const char* error_buffer,
                         bool head_complete, long connect_status) {
  std::string reason = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
    reason.pop_back();
  }
  std::string text = error_prefix(request) + transport_reason(code, reason, head_complete);
  // Proxy faults are told apart only for a request that chose its proxy:
  // the others keep the errors their callers know.
  if (request.proxy && !request.proxy->proxy.empty()) {
    if (const auto fault = proxy_fault_of(code, connect_status)) {
      return proxy_fault_error(*fault, proxy_address(request.proxy->proxy), connect_status, text);
    }
  }
  return AppError::network(std::move(text), fault_of(code));
}

AppError out_of_memory(const Request& request) {
  return AppError::network(error_prefix(request) + "out of memory");
}

Result<SlistPtr> header_list(const Request& request) {
  SlistPtr headers;
  for (const auto& [name, value] : request.headers) {
    std::string line;
    line.reserve(name.size() + 2 + value.size());
    line.append(name).append(": ").append(value);
    curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
    if (extended == nullptr) return fail(out_of_memory(request));
    // The list lives on under `extended`: the same head, or a new one.
    [[maybe_unused]] curl_slist* const appended = headers.release();
    headers.reset(extended);
  }
  return headers;
}

CURLcode configure(CURL* easy, Profile profile, const Settings& settings, const Request& request,
                   const HandleData& data) {
  const ProfileOptions profile_options = options_for(profile, settings);
  const ProxyChoice proxy =
      request.proxy ? *request.proxy : choose_proxy(url_scheme(request.url), process_env());

  Options options(easy);
  options.set(CURLOPT_URL, request.url.c_str());
  if (request.post_body) {
    // libcurl points at the body, which the request keeps alive.
    options.set(CURLOPT_POST, 1L);
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
    options.set(CURLOPT_POSTFIELDS, request.post_body->data());
  } else {
    options.set(CURLOPT_HTTPGET, 1L);
  }
  options.set(CURLOPT_NOSIGNAL, 1L);
  // A connection of its own, as a client of its own would have; the hops of
  // its redirects may still share one.
  options.set(CURLOPT_FRESH_CONNECT, 1L);
  options.set(CURLOPT_ERRORBUFFER, data.error_buffer);
  // HTTPS only, for the request and for every redirect.
  options.set(CURLOPT_PROTOCOLS_STR, "https");
  options.set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  options.set(CURLOPT_FOLLOWLOCATION, 1L);
  options.set(CURLOPT_MAXREDIRS, profile_options.max_redirects);
  // Only the embedded roots (and the configured extra bundle) are trusted.
  options.set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  options.set(CURLOPT_CAINFO_BLOB, data.roots);
  options.set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
  options.set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
  options.set(CURLOPT_PROXY_CAINFO_BLOB, data.roots);
  options.set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, 2L);
  options.set(CURLOPT_SSL_CTX_FUNCTION, &Transfer::tls_context_callback);
  options.set(CURLOPT_SSL_CTX_DATA, data.transfer);
  // The proxy is chosen here from either spelling of the variables; an
  // empty proxy turns libcurl's own environment lookup off. libcurl copies
  // both strings.
  options.set(CURLOPT_PROXY, proxy.proxy.c_str());
  options.set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  options.set(CURLOPT_TIMEOUT_MS, request.total_timeout
                                      ? static_cast<long>(request.total_timeout->count())
                                      : profile_options.total_timeout_ms);
  if (request.idle_timeout) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(*request.idle_timeout);
    options.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    options.set(CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(seconds.count())));
  }
  if (profile_options.connect_timeout_ms > 0) {
    options.set(CURLOPT_CONNECTTIMEOUT_MS, profile_options.connect_timeout_ms);
  }
  if (profile_options.tcp_keepalive) {
    options.set(CURLOPT_TCP_KEEPALIVE, 1L);
    options.set(CURLOPT_TCP_KEEPIDLE, profile_options.keepalive_seconds);
    options.set(CURLOPT_TCP_KEEPINTVL, profile_options.keepalive_seconds);
  }
  if (profile_options.max_connection_age_seconds > 0) {
    options.set(CURLOPT_MAXAGE_CONN, profile_options.max_connection_age_seconds);
  }
  if (profile_options.user_agent != nullptr) {
    options.set(CURLOPT_USERAGENT, profile_options.user_agent);
  }
  if (data.headers != nullptr) options.set(CURLOPT_HTTPHEADER, data.headers);
  options.set(CURLOPT_HEADERFUNCTION, &Transfer::header_callback);
  options.set(CURLOPT_HEADERDATA, data.transfer);
  options.set(CURLOPT_WRITEFUNCTION, &Transfer::write_callback);
  options.set(CURLOPT_WRITEDATA, data.transfer);
  return options.status();
}

}  // namespace cxa::http
