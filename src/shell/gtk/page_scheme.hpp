#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/page_files.hpp"

namespace cxa::shell {

// Serves the page files under codex-app://app/ with the page's content
// security policy on every document.
class PageScheme {
 public:
  PageScheme(PageFiles files, std::string content_security_policy);

  // Registers the scheme on `context` (before any view of it loads), marked
  // secure and CORS-enabled so the page's module script loads from it.
  // The scheme must outlive the context.
  void register_on(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request) const;

  PageFiles files_;
  std::string content_security_policy_;
};

}  // namespace cxa::shell
