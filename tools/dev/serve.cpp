#include "serve.hpp"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <iostream>
#include <memory>

#include "assets/bridge_protocol.hpp"
#include "bridge_handler.hpp"
#include "event_hub.hpp"
#include "http_server.hpp"
#include "shutdown_signals.hpp"

namespace cxa::dev {

int run_serve(app::Runtime& runtime, int port) {
  // One thread serves every connection; nothing on it waits for a client.
  const auto io = std::make_shared<asio::io_context>(1);
  // Shared with the event sink, which workers may call until the process ends.
  const auto events = std::make_shared<EventHub>();
  BridgeHandler handler(runtime, events);
  HttpServer server(io, handler);

  const auto listening = server.listen(port);
  if (!listening) {
    std::cerr << "codex-assistant-dev: cannot listen on 127.0.0.1:" << port << ": "
              << listening.error() << "\n";
    return 1;
  }
  handler.set_port(*listening);
  runtime.set_event_sink([events](std::string_view event, const Json& payload) {
    events->publish(bridge::event_stream_message(event, payload));
  });
  server.start();

  std::cout << "serving " << handler.origin() << "/\n" << std::flush;
  {
    const ShutdownWaiter waiter([&] {
      asio::post(*io, [&] {
        events->close();
        server.stop();
        io->stop();
      });
    });
    io->run();
  }
  // The waits the stop cancelled still hold their connections, and through
  // them this loop: let them finish so that everything goes.
  io->restart();
  io->poll();
  std::cerr << "codex-assistant-dev: stopped\n";
  return 0;
}

}  // namespace cxa::dev
