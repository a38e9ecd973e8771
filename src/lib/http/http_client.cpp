#include "http/http_client.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>

#include "core/text.hpp"
#include "http/proxy_env.hpp"
#include "http/root_store.hpp"

namespace cxa::http {
namespace {

using namespace std::string_view_literals;

using HeadCallback = std::function<Result<void>(const ResponseHead&)>;
using ChunkCallback = std::function<Result<Next>(std::string_view)>;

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

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using EasyPtr = std::unique_ptr<CURL, EasyFree>;
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;
using UrlPtr = std::unique_ptr<CURLU, UrlFree>;

std::string url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

// The URL as error texts name it: scheme, host, port and path only, so that
// user information and query parameters never reach a message.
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

std::string url_scheme(std::string_view text) {
  const UrlPtr url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(),
                           CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return "https";
  }
  return url_part(url.get(), CURLUPART_SCHEME);
}

bool header_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii_lower(line[i]) != name[i]) return false;
  }
  return true;
}

std::string_view header_value(std::string_view line) {
  line.remove_prefix(line.find(':') + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
    line.remove_suffix(1);
  }
  return line;
}

// One transfer's callback state. libcurl reports the head of every response
// it reads, including interim (1xx) responses and the redirects it follows;
// only the final response's head is handed on, and only its body.
class Transfer {
 public:
  Transfer(CURL* easy, const Request& request, const HeadCallback& on_head,
           const ChunkCallback& on_chunk, bool stop_after_head)
      : easy_(easy),
        request_(request),
        on_head_(on_head),
        on_chunk_(on_chunk),
        stop_after_head_(stop_after_head) {}

  static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* user) {
    return static_cast<Transfer*>(user)->on_header_line({data, size * count});
  }
  static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* user) {
    return static_cast<Transfer*>(user)->on_body({data, size * count});
  }

  [[nodiscard]] const std::optional<ResponseHead>& head() const { return head_; }
  void saw_close_notify() { close_notify_ = true; }

  // A final HTTP/1 body with neither a length nor chunks ends only where the
  // connection does; without TLS's close_notify that end may be a cut.
  [[nodiscard]] bool body_end_unproven() const {
    if (!in_final_response_ || stopped_after_head_ || stopped_by_reader_ || chunked_ ||
        content_length_) {
      return false;
    }
    long version = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_VERSION, &version);
    if (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) return false;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return status != 204 && status != 304 && !close_notify_;
  }
  [[nodiscard]] bool stopped_after_head() const { return stopped_after_head_; }
  [[nodiscard]] bool stopped_by_reader() const { return stopped_by_reader_; }
  std::optional<AppError>& callback_error() { return callback_error_; }

  // The head as libcurl knows it now, for a response whose end of head was
  // not seen as a separate line.
  ResponseHead current_head() const {
    ResponseHead head;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    head.status = static_cast<int>(status);
    const char* effective = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective != nullptr) {
      head.final_url = effective;
    }
    if (!chunked_) head.content_length = content_length_;
    return head;
  }

 private:
  std::size_t on_header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      // A new response begins (after an interim response or a redirect).
      has_location_ = false;
      chunked_ = false;
      content_length_.reset();
      in_final_response_ = false;
      return line.size();
    }
    if (line == "\r\n"sv || line == "\n"sv) return end_of_head() ? line.size() : 0;
    if (header_is(line, "location")) {
      location_ = header_value(line);
      has_location_ = !location_.empty();
    } else if (header_is(line, "transfer-encoding")) {
      chunked_ = true;
    } else if (header_is(line, "content-length")) {
      const std::string_view value = header_value(line);
      std::uint64_t length = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (ec == std::errc{} && end == value.data() + value.size()) {
        content_length_ = length;
      } else {
        content_length_.reset();
      }
    }
    return line.size();
  }

  // False aborts the transfer.
  bool end_of_head() {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return true;  // interim
    // libcurl follows every 3xx that names a location (or fails on it: limit
    // reached, scheme refused); such a response is never the answer.
    if (status >= 300 && status < 400 && has_location_) return redirect_allowed();
    in_final_response_ = true;
    head_ = current_head();
    if (on_head_) {
      if (auto accepted = on_head_(*head_); !accepted) {
        callback_error_ = std::move(accepted).error();
        return false;
      }
    }
    if (stop_after_head_) {
      stopped_after_head_ = true;
      return false;
    }
    return true;
  }

  // The hop libcurl is about to follow, through the request's own check:
  // the Location resolved against the address that answered with it, as
  // libcurl resolves it. A Location that cannot be resolved is not followed.
  bool redirect_allowed() {
    if (!request_.check_redirect) return true;
    const char* current = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &current);
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    char* next = nullptr;
    if (!url || current == nullptr ||
        curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location_.c_str(), 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &next, 0) != CURLUE_OK) {
      callback_error_ =
          AppError::network(std::string(method_of(request_)) + " " + describe_url(request_.url) +
                            ": a redirect to an address that cannot be read");
      return false;
    }
    auto allowed = request_.check_redirect(next);
    curl_free(next);
    if (!allowed) {
      callback_error_ = std::move(allowed).error();
      return false;
    }
    return true;
  }

  std::size_t on_body(std::string_view data) {
    if (!in_final_response_) return data.size();  // body of a followed redirect
    if (on_chunk_ && !data.empty()) {
      auto accepted = on_chunk_(data);
      if (!accepted) {
        callback_error_ = std::move(accepted).error();
        return 0;
      }
      if (*accepted == Next::stop) {
        stopped_by_reader_ = true;
        return 0;
      }
    }
    return data.size();
  }

  CURL* easy_;
  const Request& request_;
  const HeadCallback& on_head_;
  const ChunkCallback& on_chunk_;
  bool stop_after_head_;

  bool has_location_ = false;
  std::string location_;
  bool chunked_ = false;
  std::optional<std::uint64_t> content_length_;
  bool in_final_response_ = false;
  std::optional<ResponseHead> head_;
  bool stopped_after_head_ = false;
  bool stopped_by_reader_ = false;
  bool close_notify_ = false;
  std::optional<AppError> callback_error_;
};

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

// libcurl takes a TLS stream that ends without close_notify as a clean end
// of the body. For a body that only the connection's end delimits, that turns
// a cut into a complete download. Each transfer's TLS context therefore
// reports the peer's close_notify alert to the transfer, which then refuses
// a connection-delimited body that ended without one.
int transfer_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void on_tls_info(const SSL* ssl, int where, int value) {
  // Only an alert read from the peer: ours, written on closing, says nothing.
  if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (value & 0xff) != SSL_AD_CLOSE_NOTIFY) {
    return;
  }
  void* transfer = SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), transfer_index());
  if (transfer != nullptr) static_cast<Transfer*>(transfer)->saw_close_notify();
}

CURLcode watch_tls_close(CURL* /*easy*/, void* ssl_ctx, void* transfer) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  if (SSL_CTX_set_ex_data(context, transfer_index(), transfer) != 1) return CURLE_SSL_CONNECT_ERROR;
  SSL_CTX_set_info_callback(context, &on_tls_info);
  return CURLE_OK;
}

// "POST https://host/path: " for the request's error texts.
std::string error_prefix(const Request& request) {
  return std::string(method_of(request)) + " " + describe_url(request.url) + ": ";
}

AppError transport_error(const Request& request, CURLcode code, const char* error_buffer) {
  std::string reason = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
    reason.pop_back();
  }
  return AppError::network(error_prefix(request) + reason, fault_of(code));
}

AppError out_of_memory(const Request& request) {
  return AppError::network(error_prefix(request) + "out of memory");
}

// The request's own headers as libcurl's list; null when there are none.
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
                   const HandleData& data) {
  const ProfileOptions profile_options = options_for(profile, settings);
  const ProxyChoice proxy = choose_proxy(url_scheme(request.url), process_env());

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
  options.set(CURLOPT_SSL_CTX_FUNCTION, &watch_tls_close);
  options.set(CURLOPT_SSL_CTX_DATA, data.transfer);
  // The proxy is chosen here from either spelling of the variables; an
  // empty proxy turns libcurl's own environment lookup off. libcurl copies
  // both strings.
  options.set(CURLOPT_PROXY, proxy.proxy.c_str());
  options.set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  options.set(CURLOPT_TIMEOUT_MS, profile_options.total_timeout_ms);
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

// What a finished transfer comes to, checked in this order: a callback's
// error, a stop after the head or by the body's reader, libcurl's error, a
// body whose end is not proven, and then the head.
Result<ResponseHead> outcome(CURLcode code, Transfer& transfer, const Request& request,
                             const char* error_buffer, const HeadCallback& on_head) {
  // An error from a callback is the caller's own and goes back unchanged.
  if (std::optional<AppError>& error = transfer.callback_error(); error) {
    return fail(std::move(*error));
  }
  // Stopping after the head always follows a head that was seen.
  const std::optional<ResponseHead>& seen = transfer.head();
  if ((transfer.stopped_after_head() || transfer.stopped_by_reader()) && seen) return *seen;
  if (code != CURLE_OK) return fail(transport_error(request, code, error_buffer));
  if (transfer.body_end_unproven()) {
    return fail(AppError::network(error_prefix(request) +
                                  "the connection ended without TLS close_notify before a "
                                  "body without length was known to be complete"));
  }
  if (seen) return *seen;

  // Complete, yet no end of head was seen on its own line: report what
  // libcurl knows, after the callbacks' view of it.
  ResponseHead head = transfer.current_head();
  if (on_head) CXA_TRY(on_head(head));
  return head;
}

Result<ResponseHead> perform(const Context& ctx, Profile profile, const Request& request,
                             const HeadCallback& on_head, const ChunkCallback& on_chunk,
                             bool stop_after_head) {
  global_init();
  // Not const: curl_blob takes a mutable pointer (CURL_BLOB_COPY only reads it).
  std::string roots = CXA_TRY(trusted_roots_pem(ctx.settings));
  const EasyPtr easy(curl_easy_init());
  if (!easy) return fail(out_of_memory(request));
  const SlistPtr headers = CXA_TRY(header_list(request));

  // The handle points at these until it is done with the transfer.
  curl_blob roots_blob{roots.data(), roots.size(), CURL_BLOB_COPY};
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer(easy.get(), request, on_head, on_chunk, stop_after_head);
  const HandleData data{.roots = &roots_blob,
                        .headers = headers.get(),
                        .error_buffer = error_buffer,
                        .transfer = &transfer};
  if (const CURLcode status = configure(easy.get(), profile, ctx.settings, request, data);
      status != CURLE_OK) {
    return fail(AppError::network(error_prefix(request) +
                                  "cannot set up the HTTP client: " + curl_easy_strerror(status)));
  }

  const CURLcode code = curl_easy_perform(easy.get());
  return outcome(code, transfer, request, error_buffer, on_head);
}

}  // namespace

Result<ResponseHead> fetch_streaming(
    const Context& ctx, Profile profile, const Request& request, const HeadCallback& on_head,
    const std::function<Result<void>(std::string_view)>& on_chunk) {
  const ChunkCallback reader = [&on_chunk](std::string_view chunk) -> Result<Next> {
    if (on_chunk) CXA_TRY(on_chunk(chunk));
    return Next::more;
  };
  return perform(ctx, profile, request, on_head, reader, false);
}

Result<ResponseHead> fetch_streaming_until(const Context& ctx, Profile profile,
                                           const Request& request, const HeadCallback& on_head,
                                           const ChunkCallback& on_chunk) {
  return perform(ctx, profile, request, on_head, on_chunk, false);
}

Result<ResponseHead> fetch_head(const Context& ctx, Profile profile, const Request& request) {
  return perform(ctx, profile, request, {}, {}, true);
}

Result<Response> fetch(const Context& ctx, Profile profile, const Request& request,
                       std::size_t max_body) {
  const auto too_large = [&] {
    return AppError::network(error_prefix(request) + "response body exceeds " +
                             std::to_string(max_body) + " bytes");
  };
  Response response;
  response.head = CXA_TRY(perform(
      ctx, profile, request,
      [&](const ResponseHead& head) -> Result<void> {
        if (head.content_length && *head.content_length > max_body) return fail(too_large());
        return {};
      },
      [&](std::string_view chunk) -> Result<Next> {
        if (chunk.size() > max_body - response.body.size()) return fail(too_large());
        response.body.append(chunk);
        return Next::more;
      },
      false));
  return response;
}

Result<void> error_for_status(const ResponseHead& head) {
  if (head.status < 400 || head.status > 599) return {};
  return fail(AppError::network("HTTP status " + status_with_reason(head.status) + " from " +
                                describe_url(head.final_url)));
}

}  // namespace cxa::http
