/*
 * Answers WebKit's requests for the app scheme from the page file lookup. register_on ties the
 * scheme to a context with this object as callback data, on_request hands each request to serve,
 * and finish_with builds the response for both outcomes. Nothing is cached here: each accepted
 * request calls the lookup again.
 */
#include "shell/gtk/page_scheme.hpp"

#include <libsoup/soup.h>

#include <string_view>

#include "shell/gtk/app_origin.hpp"

namespace cxa::shell {
namespace {

void finish_with(WebKitURISchemeRequest* request, guint status, std::string_view content_type,
                 const std::string& body, const std::string& content_security_policy) {
  // g_bytes_new copies the body, so the stream stays valid after the caller's string is gone. Each
  // later unref drops only this function's own reference, once the next object holds its own.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  // An empty policy means no header at all, which is how serve() marks the not-found answer and
  // files that are not documents.
  if (!content_security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                content_security_policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

PageScheme::PageScheme(PageFiles files, std::string content_security_policy)
    : files_(std::move(files)), content_security_policy_(std::move(content_security_policy)) {}

void PageScheme::register_on(WebKitWebContext* context) {
  const std::string scheme(kAppScheme);
  // The context keeps `this` as a bare pointer and the null destroy callback means it frees
  // nothing, so ownership stays with the caller.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &PageScheme::on_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void PageScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<const PageScheme*>(self)->serve(request);
}

void PageScheme::serve(WebKitURISchemeRequest* request) const {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<PageFile> file;
  if (uri != nullptr && path != nullptr && is_app_origin(uri)) file = files_(path);
  if (!file) {
    finish_with(request, SOUP_STATUS_NOT_FOUND, "text/plain; charset=utf-8", "not found", {});
    return;
  }
  // The policy governs documents; scripts and styles do not carry one.
  const bool document = std::string_view(file->content_type).starts_with("text/html");
  finish_with(request, SOUP_STATUS_OK, file->content_type, file->body,
              document ? content_security_policy_ : std::string());
}

}  // namespace cxa::shell
