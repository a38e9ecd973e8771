#pragma once

#include <memory>
#include <string>
#include <vector>

namespace cxa::test {

// A plain-HTTP forward proxy on 127.0.0.1 that handles CONNECT only: it
// records each target ("127.0.0.1:8443"), connects to it and relays bytes
// both ways (TLS passes through untouched). Other methods get 405. Use it as
//   ScopedEnv proxy("HTTPS_PROXY", proxy.url());
class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();  // stops: closes every tunnel and joins the threads
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  [[nodiscard]] int port() const;
  [[nodiscard]] std::string url() const;  // "http://127.0.0.1:<port>"
  // The CONNECT targets seen so far, in order.
  [[nodiscard]] std::vector<std::string> targets() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cxa::test
