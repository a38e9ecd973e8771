#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cxa::test {

// A plain-HTTP forward proxy on 127.0.0.1 that handles CONNECT only: it
// records each target ("127.0.0.1:8443"), connects to it and relays bytes
// both ways (TLS passes through untouched). Other methods get 405. Use it as
//   ScopedEnv proxy("HTTPS_PROXY", proxy.url());
// Its targets may name hosts only the proxy knows: `aliases` maps such a
// host to the address it connects to instead ("line.only-proxy" ->
// "127.0.0.1"), as a proxy that resolves names of its own network would.
// Other modes answer every CONNECT with an error and record it all the same.
class ConnectProxy {
 public:
  enum class Mode {
    tunnel,
    refuse_tunnel,    // "502 Bad Gateway"
    ask_credentials,  // "407 Proxy Authentication Required"
  };
  explicit ConnectProxy(Mode mode = Mode::tunnel,
                        std::vector<std::pair<std::string, std::string>> aliases = {});
  ~ConnectProxy();  // stops: closes every tunnel and joins the threads
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  [[nodiscard]] int port() const;
  [[nodiscard]] std::string url() const;  // "http://127.0.0.1:<port>"
  // The CONNECT targets seen so far, in order.
  [[nodiscard]] std::vector<std::string> targets() const;

  // A loopback port on which nothing listens (bound once, then closed):
  // a proxy address that refuses every connection.
  static int dead_port();
  static std::string dead_url();  // "http://127.0.0.1:<dead_port()>"

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cxa::test
