#pragma once

#include <string>
#include <string_view>

namespace cxa::dev {

// The served page is the only client allowed to drive commands: a request
// must name the server as the browser does (Host "127.0.0.1:PORT", which
// defeats DNS rebinding), and a call must come from the page's own origin
// with a JSON body (which another site's page can only send after a CORS
// preflight that this server never grants).
struct LoopbackGuard {
  int port = 0;

  [[nodiscard]] std::string authority() const;  // "127.0.0.1:PORT"
  [[nodiscard]] std::string origin() const;     // "http://127.0.0.1:PORT"

  [[nodiscard]] bool is_own_host(std::string_view host_header) const;
  [[nodiscard]] bool is_own_origin(std::string_view origin_header) const;

  // Whether a request may go on to the bridge's paths. A call (POST to the
  // invoke path) must carry the page's own Origin. The event stream must
  // not come from another origin: browsers send Origin on a cross-origin
  // EventSource and omit it on the page's own, so one present must be ours.
  // Every other path is not the bridge's and passes.
  [[nodiscard]] bool may_reach_bridge(std::string_view path, std::string_view method,
                                      bool has_origin, std::string_view origin_header) const;
};

// Whether a Content-Type header names JSON ("application/json", any
// parameters, any case).
bool is_json_content_type(std::string_view content_type);

}  // namespace cxa::dev
