#include "serve.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "assets/bridge_protocol.hpp"
#include "assets/bridge_script.hpp"
#include "assets/embedded_assets.hpp"
#include "event_hub.hpp"
#include "listen_backlog.hpp"
#include "loopback_guard.hpp"
#include "response_body.hpp"
#include "served_document.hpp"
#include "shutdown_signals.hpp"

namespace cxa::dev {
namespace {

// Enough connection threads for the page's first refresh (eight calls at
// once), its event stream and a long download, with room to spare for a few
// dozen clients that hold a connection open without finishing a request.
constexpr std::size_t kConnectionThreads = 64;
// No call carries more than a few hundred bytes; a larger body is refused
// from its announced length, before it is read.
constexpr std::size_t kMaxCallBytes = std::size_t{1} << 20;
// A comment line keeps idle event streams from timing out.
constexpr std::chrono::seconds kStreamKeepAlive{15};

constexpr const char* kJsonType = "application/json; charset=utf-8";

// Answers travel from whichever thread ran the command to the connection
// thread waiting for them; a shutdown releases every waiter.
struct AnswerBoard {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
};

class BridgeServer {
 public:
  explicit BridgeServer(app::Runtime& runtime)
      : runtime_(runtime),
        // A page on a loopback port can be framed by any site the browser
        // has open; nothing may embed this one.
        policy_(assets::content_security_policy(runtime.context().settings) +
                "; frame-ancestors 'none'") {}

  int run(int port);

 private:
  void install_routes();
  void serve_document(httplib::Response& res) const;
  void serve_invoke(const httplib::Request& req, httplib::Response& res);
  void serve_events(httplib::Response& res);
  void stop();

  app::Runtime& runtime_;
  std::string policy_;
  httplib::Server server_;
  LoopbackGuard guard_;
  // Shared with the event sink, which workers may call until the process ends.
  std::shared_ptr<EventHub> events_ = std::make_shared<EventHub>();
  std::shared_ptr<AnswerBoard> answers_ = std::make_shared<AnswerBoard>();
  std::atomic<bool> listen_ended_{false};
};

void BridgeServer::serve_document(httplib::Response& res) const {
  const assets::Asset* asset = assets::find_asset("/index.html");
  auto html = asset != nullptr ? assets::decompress(*asset) : std::nullopt;
  if (!html) {
    res.status = 500;
    send_as_is(res, "the embedded page is damaged", "text/plain; charset=utf-8");
    return;
  }
  res.set_header("Content-Security-Policy", policy_);
  res.set_header("X-Frame-Options", "DENY");
  send_as_is(res, with_bridge_script(*html, bridge::kScriptPath), "text/html; charset=utf-8");
}

// The Host and the Origin were checked from the head, before the body was
// read (install_routes).
void BridgeServer::serve_invoke(const httplib::Request& req, httplib::Response& res) {
  if (!is_json_content_type(req.get_header_value("Content-Type"))) {
    res.status = 415;
    send_as_is(res, "calls must be application/json", "text/plain");
    return;
  }
  auto call = bridge::parse_call(req.body);
  if (!call) {
    send_as_is(res, bridge::fault_reply_text(call.error()), kJsonType);
    return;
  }

  auto answer = std::make_shared<std::optional<Answer>>();
  const auto board = answers_;
  const auto respond = [board, answer](Answer result) {
    {
      const std::lock_guard lock(board->mutex);
      *answer = std::move(result);
    }
    board->changed.notify_all();
  };
  // The dispatcher runs main-thread commands one at a time, as the window does.
  if (!runtime_.dispatcher().dispatch(call->command, call->args, respond)) {
    send_as_is(res, bridge::fault_reply_text(unknown_command_fault(call->command)), kJsonType);
    return;
  }

  std::unique_lock lock(board->mutex);
  board->changed.wait(lock, [&] { return answer->has_value() || board->stopping; });
  const std::optional<Answer>& received = *answer;
  if (!received.has_value()) {
    res.status = 503;
    send_as_is(res, "the server is stopping", "text/plain");
    return;
  }
  send_as_is(res, bridge::reply_text(*received), kJsonType);
}

void BridgeServer::serve_events(httplib::Response& res) {
  // Subscribed before the response head goes out, so a page that waits for
  // the stream to open misses no event.
  auto queue = events_->subscribe();
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, queue](std::size_t /*offset*/, httplib::DataSink& sink) {
        std::string message;
        switch (events_->next(*queue, message, kStreamKeepAlive)) {
          case EventHub::Next::message:
            return sink.write(message.data(), message.size());
          case EventHub::Next::idle: {
            constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
            return sink.write(kKeepAlive.data(), kKeepAlive.size());
          }
          case EventHub::Next::closed:
            sink.done();
            return true;
        }
        return false;
      },
      [this, queue](bool /*success*/) { events_->unsubscribe(queue); });
}

void BridgeServer::install_routes() {
  // Runs once the head is read and before any body is: a request from
  // anywhere but the page is refused without reading what it sends.
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!guard_.is_own_host(req.get_header_value("Host"))) {
      res.status = 403;
      send_as_is(res, "requests must name " + guard_.authority(), "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!guard_.may_reach_bridge(req.path, req.method, req.has_header("Origin"),
                                 req.get_header_value("Origin"))) {
      res.status = 403;
      send_as_is(res, "calls are accepted only from " + guard_.origin(), "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.get_header_value<std::uint64_t>("Content-Length") > kMaxCallBytes) {
      // Answered at once; the body is never read, so the connection ends.
      res.status = 413;
      res.set_header("Connection", "close");
      send_as_is(res, "a call carries at most 1 MiB", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Bodies without a length (chunked) stop at the same bound as they arrive.
  server_.set_payload_max_length(kMaxCallBytes);
  server_.Post(
      std::string(bridge::kInvokePath),
      [this](const httplib::Request& req, httplib::Response& res) { serve_invoke(req, res); });
  server_.Get(std::string(bridge::kEventsPath),
              [this](const httplib::Request&, httplib::Response& res) { serve_events(res); });
  server_.Get(std::string(bridge::kScriptPath),
              [](const httplib::Request&, httplib::Response& res) {
                send_as_is(res, bridge::http_bridge_script(), "text/javascript; charset=utf-8");
              });
  server_.Get("/",
              [this](const httplib::Request&, httplib::Response& res) { serve_document(res); });
  server_.Get("/index.html",
              [this](const httplib::Request&, httplib::Response& res) { serve_document(res); });
  server_.Get(R"(/assets/.+)", [](const httplib::Request& req, httplib::Response& res) {
    const assets::Asset* asset = assets::find_asset(req.path);
    if (asset == nullptr) {
      res.status = 404;
      return;
    }
    res.set_header("Vary", "Accept-Encoding");
    // The stored Brotli bytes go out as they are to a client that takes them.
    if (accepts_brotli(req.get_header_value("Accept-Encoding"))) {
      res.set_header("Content-Encoding", "br");
      send_as_is(res, std::string(asset->brotli.begin(), asset->brotli.end()), asset->mime);
      return;
    }
    auto body = assets::decompress(*asset);
    if (!body) {
      res.status = 500;
      send_as_is(res, "the embedded page is damaged", "text/plain; charset=utf-8");
      return;
    }
    send_as_is(res, std::move(*body), asset->mime);
  });
}

void BridgeServer::stop() {
  {
    const std::lock_guard lock(answers_->mutex);
    answers_->stopping = true;
  }
  answers_->changed.notify_all();
  events_->close();
  // A signal may come before listening starts; stop() only acts on a
  // running server.
  while (!server_.is_running() && !listen_ended_.load()) std::this_thread::yield();
  server_.stop();
}

int BridgeServer::run(int port) {
  if (port == 0) {
    port = server_.bind_to_any_port("127.0.0.1");
    port = std::max(port, 0);
  } else if (!server_.bind_to_port("127.0.0.1", port)) {
    port = 0;
  }
  if (port == 0) {
    std::cerr << "codex-assistant-dev: cannot listen on 127.0.0.1\n";
    return 1;
  }
  guard_.port = port;
  if (!widen_listen_backlog(port)) {
    std::cerr << "codex-assistant-dev: the listen backlog stays at the library's 5\n";
  }
  runtime_.set_event_sink([events = events_](std::string_view event, const Json& payload) {
    events->publish(bridge::event_stream_message(event, payload));
  });
  server_.new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
  install_routes();

  std::cout << "serving " << guard_.origin() << "/\n" << std::flush;
  bool served = false;
  {
    const ShutdownWaiter waiter([this] { stop(); });
    served = server_.listen_after_bind();
    listen_ended_.store(true);
  }
  std::cerr << "codex-assistant-dev: stopped\n";
  return served ? 0 : 1;
}

}  // namespace

int run_serve(app::Runtime& runtime, int port) {
  BridgeServer server(runtime);
  return server.run(port);
}

}  // namespace cxa::dev
