// The developer tool's `serve`: the embedded page over loopback HTTP with
// the page's policy, the bridge object loaded before the page, calls as
// POST (only from the page's own origin) and events as server-sent events.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assets/embedded_assets.hpp"
#include "core/json.hpp"
#include "serve_process.hpp"
#include "support/socket_util.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_home.hpp"

namespace cxa::test {
namespace {

namespace fs = std::filesystem;

// Compared as a whole string. The three outside origins come from the settings written in SetUp,
// cut down to scheme and host: the script's path and the base URL's trailing slash don't appear.
constexpr const char* kExpectedPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self' https://api.deepseek.test "
    "https://cdn.deepseek.test https://relay.example.test; frame-ancestors 'none'";
constexpr const char* kBridgeTag = "<script src=\"/__bridge.js\"></script>";
// A package id that doesn't exist still gets far enough to leave visible effects: the install
// workspace is created and a progress event with status "error" is sent. Tests use these to tell
// whether the command ran.
constexpr const char* kMissingPackageCall =
    R"({"command":"download_install_packages","args":{"packageIds":["no-such-package"]}})";

// Problems come back as text in parentheses instead of an exception, so a comparison with a served
// body fails and shows the path.
std::string page_file(const std::string& path) {
  const assets::Asset* asset = assets::find_asset(path);
  if (asset == nullptr) return "(missing " + path + ")";
  return assets::decompress(*asset).value_or("(damaged " + path + ")");
}

// Reads "data:" lines of a server-sent-events stream as JSON messages.
class EventStreamReader {
 public:
  // Feeds received bytes; returns the complete messages they finish.
  std::vector<Json> feed(const char* data, std::size_t size) {
    // Network chunks needn't end where messages do, so an unfinished tail waits here for the next
    // call.
    buffer_.append(data, size);
    std::vector<Json> messages;
    // A blank line ends a message. Feeding "data: 1\n\nda" returns the one message 1 and leaves
    // "da" in the buffer.
    for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos;) {
      const std::string block = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      // Blocks with another beginning are dropped. The parse is told not to throw, so broken JSON
      // becomes a discarded value in the result.
      if (block.starts_with("data: "))
        messages.push_back(Json::parse(block.substr(6), nullptr, false));
    }
    return messages;
  }

 private:
  std::string buffer_;
};

// Gives each test its own server process and temporary home, so files left by one test can't
// affect the next.
class Serve : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be written before the server starts, since its path is on the command line. One base
    // URL ends in a slash and the other doesn't, which the provider test relies on.
    write_file(settings_,
               R"({"deepseekApiBaseUrl": "https://api.deepseek.test/",
                   "deepseekSetupScriptUrl": "https://cdn.deepseek.test/api-docs/codex-deepseek-setup.sh",
                   "newApiBaseUrl": "https://relay.example.test"})");
    // Port 0 lets the system choose a free port; ServeProcess learns the real one from the first
    // output line.
    serve_ = std::make_unique<ServeProcess>(
        std::vector<std::string>{"--settings", settings_.string(), "serve", "--port", "0"});
    ASSERT_NE(serve_->port(), 0) << "first line: " << serve_->first_line();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", serve_->port());
    client_->set_read_timeout(120, 0);
  }

  // Uses the numeric loopback host on purpose: the same port under the name localhost counts as a
  // foreign origin.
  [[nodiscard]] std::string own_origin() const {
    return "http://127.0.0.1:" + std::to_string(serve_->port());
  }

  httplib::Result post(const std::string& body, const httplib::Headers& headers,
                       const char* content_type = "application/json") {
    return client_->Post("/__bridge/invoke", headers, body, content_type);
  }

  // The {ok, value} reply to a call sent as the page sends it.
  Json call(const std::string& body) {
    const auto res = post(body, {{"Origin", own_origin()}});
    // This is a JSON string and not an object, so tests that check is_object() first fail and
    // print it.
    if (!res || res->status != 200) return Json("(no reply)");
    return Json::parse(res->body, nullptr, false);
  }

  fs::path install_workspace() const { return home_.data_home() / "bond.brelk.codex-installer"; }

  // Members are built in this order and destroyed in reverse: settings_ needs home_, and the
  // server process is stopped before the home it works in goes away.
  TempHome home_;
  // In place before SetUp spawns the server, which inherits this process's environment.
  ScopedEnv login_shell_{"SHELL", "/bin/sh"};
  fs::path settings_ = home_.root() / "settings.json";
  std::unique_ptr<ServeProcess> serve_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(Serve, NamesItsAddressOnTheFirstLine) {
  EXPECT_EQ(serve_->first_line(), "serving " + own_origin() + "/");
}

TEST_F(Serve, ListensOnTheRequestedPort) {
  // A port that was free a moment ago.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname then reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  // The probe has to release the port before the server can bind it.
  close(probe);

  ServeProcess fixed({"serve", "--port", std::to_string(port)});
  EXPECT_EQ(fixed.first_line(), "serving http://127.0.0.1:" + std::to_string(port) + "/");
  httplib::Client client("127.0.0.1", port);
  const auto res = client.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(Serve, APortThatIsTakenEndsItWithAnError) {
  // The port of the server the fixture started is taken.
  ServeProcess second({"serve", "--port", std::to_string(serve_->port())});
  // No "serving" line was printed, so no port was parsed.
  EXPECT_EQ(second.port(), 0) << "first line: " << second.first_line();
  // Here stop mainly collects the exit status. The 1 is the tool's own, because stop returns -1
  // for a process that a signal ended.
  EXPECT_EQ(second.stop(SIGTERM), 1);
  // The failed second start must not disturb the first server.
  EXPECT_TRUE(call(R"({"command":"get_provider_definitions"})").value("ok", false));
}

TEST_F(Serve, DocumentCarriesThePolicyAndLoadsTheBridgeBeforeThePage) {
  for (const char* path : {"/", "/index.html"}) {
    SCOPED_TRACE(path);
    const auto res = client_->Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), kExpectedPolicy);
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("text/html"));

    // The bridge is the first script, and the document is otherwise the page's own.
    const std::string& body = res->body;
    const std::size_t tag = body.find(kBridgeTag);
    ASSERT_NE(tag, std::string::npos) << body;
    // The first script tag of any kind must sit at the same offset as the bridge's tag.
    EXPECT_EQ(body.find("<script"), tag);
    std::string without_tag = body;
    without_tag.erase(tag, std::string(kBridgeTag).size());
    EXPECT_EQ(without_tag, page_file("/index.html"));
  }
}

TEST_F(Serve, ServesTheBridgeScriptAndEveryFileTheDocumentNames) {
  const auto bridge = client_->Get("/__bridge.js");
  ASSERT_TRUE(bridge);
  EXPECT_EQ(bridge->status, 200);
  EXPECT_TRUE(bridge->get_header_value("Content-Type").starts_with("text/javascript"));
  EXPECT_NE(bridge->body.find("__CODEX_BRIDGE__"), std::string::npos);

  const std::string document = page_file("/index.html");
  // Group 1 is the path without its quotes. The backslash keeps the parenthesis and quote apart,
  // which would otherwise end the raw string; the regex reads it as a plain quote.
  const std::regex reference(R"((?:src|href)="(/assets/[^"]+)\")");
  // The iterator points into document and reference, so both must be named variables that outlive
  // the loop.
  for (auto it = std::sregex_iterator(document.begin(), document.end(), reference);
       it != std::sregex_iterator(); ++it) {
    const std::string path = (*it)[1];
    SCOPED_TRACE(path);
    const auto res = client_->Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, page_file(path));
  }
  const auto missing = client_->Get("/assets/no-such-file.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// Page files go out Brotli-compressed as stored when the client takes
// Brotli, decompressed otherwise; nothing is compressed on the fly.
TEST_F(Serve, PageFilesGoOutAsStoredBrotliOnlyWhenTheClientTakesIt) {
  const std::string document = page_file("/index.html");
  std::smatch script;
  ASSERT_TRUE(std::regex_search(document, script, std::regex(R"(src="(/assets/[^"]+\.js)\")")));
  const std::string path = script[1];
  const assets::Asset* asset = assets::find_asset(path);
  ASSERT_NE(asset, nullptr);
  // The embedded bytes themselves, so equality below shows that the server sent them without
  // recompressing.
  const std::string stored(asset->brotli.begin(), asset->brotli.end());

  struct Case {
    const char* accept_encoding;
    bool brotli;
  };
  // Names match whole and in either case, a quality of zero or a malformed one refuses, and "*"
  // stands for br unless br is listed itself. So "*;q=0.5, br;q=0" gets plain bytes, while
  // "gzip;q=1.0, *;q=0.1" gets Brotli despite ranking gzip higher, as gzip is not on offer.
  const Case cases[] = {
      {"gzip, deflate, br, zstd", true},  // what browsers send
      {"br", true},
      {"BR;Q=0.5", true},
      {"gzip;q=1.0, *;q=0.1", true},
      {"identity", false},
      {"gzip, deflate", false},
      {"br;q=0", false},
      {"br;q=0.000, gzip", false},
      {"*;q=0.5, br;q=0", false},
      {"*;q=0", false},
      {"br;q=x", false},
      {"brotli, xbr", false},
  };
  httplib::Client raw("127.0.0.1", serve_->port());
  // With decoding on, the client would hand back the unpacked body and the comparison with the
  // stored bytes would fail.
  raw.set_decompress(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept_encoding);
    const auto res = raw.Get(path, {{"Accept-Encoding", c.accept_encoding}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Expected for both forms, so that a cache keeps them apart.
    EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding");
    // An absent header reads as an empty string.
    EXPECT_EQ(res->get_header_value("Content-Encoding"), c.brotli ? "br" : "");
    EXPECT_EQ(res->body, c.brotli ? stored : page_file(path));
  }

  // The document, the bridge script and call answers are sent as they are.
  const httplib::Headers brotli{{"Accept-Encoding", "br"}, {"Origin", own_origin()}};
  // Each path is paired with text that must be readable in its body, which compressed bytes would
  // not show.
  const std::pair<const char*, const char*> plain[] = {{"/", kBridgeTag},
                                                       {"/__bridge.js", "__CODEX_BRIDGE__"}};
  for (const auto& [other, text] : plain) {
    SCOPED_TRACE(other);
    const auto res = raw.Get(other, brotli);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Encoding"), "");
    EXPECT_NE(res->body.find(text), std::string::npos);
  }
  const auto answer = raw.Post("/__bridge/invoke", brotli,
                               R"({"command":"get_provider_definitions"})", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(Json::parse(answer->body, nullptr, false).value("ok", false), true) << answer->body;
}

TEST_F(Serve, InvokeAnswersTheProviderDefinitionsInOrder) {
  const Json reply = call(R"({"command":"get_provider_definitions"})");
  ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
  const Json& providers = reply["value"];
  ASSERT_TRUE(providers.is_array());
  ASSERT_EQ(providers.size(), 2u);
  EXPECT_EQ(providers[0]["id"], "deepseek");
  // The configured trailing slash is kept here, while the other provider's base URL gains "/v1".
  EXPECT_EQ(providers[0]["baseUrl"], "https://api.deepseek.test/");
  EXPECT_EQ(providers[1]["id"], "newapi");
  EXPECT_EQ(providers[1]["baseUrl"], "https://relay.example.test/v1");
}

TEST_F(Serve, BridgeFaultsRejectWithAPlainString) {
  // Some bodies fail as calls (not JSON, no usable name, arguments of the wrong type), others name
  // a command that is unknown or gets unsuitable arguments. The page has to get the same kind of
  // reply for both.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"unknown command", R"({"command":"no_such_command","args":{}})"},
      {"missing argument", R"({"command":"open_url","args":{}})"},
      {"port out of range",
       R"({"command":"write_env_proxy_config","args":{"enabled":true,"port":70000}})"},
      {"body is not JSON", "open_url"},
      {"no command name", R"({"args":{}})"},
      {"command name not a string", R"({"command":7})"},
      {"arguments not an object", R"({"command":"get_provider_definitions","args":[1]})"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    const Json reply = call(body);
    EXPECT_TRUE(reply.is_object() && reply.contains("ok")) << reply.dump();
    // A fault of the bridge carries a string; an error from the command itself carries an object,
    // as the next test shows.
    EXPECT_TRUE(reply["value"].is_string()) << reply.dump();
  }
}

TEST_F(Serve, CommandErrorsRejectWithTheirUiError) {
  // The call is well formed and reaches the command, which turns down the URL for its plain http
  // scheme.
  const Json reply = call(R"({"command":"open_url","args":{"url":"http://api.deepseek.com"}})");
  EXPECT_TRUE(reply.is_object() && reply.contains("ok")) << reply.dump();
  ASSERT_TRUE(reply["value"].is_object()) << reply.dump();
  EXPECT_EQ(reply["value"]["code"], "https_required");
  EXPECT_TRUE(reply["value"].contains("message"));
}

TEST_F(Serve, CallsFromAnywhereButThePageAreRefused) {
  const std::string port = std::to_string(serve_->port());
  struct Case {
    const char* name;
    httplib::Headers headers;
    const char* content_type;
    int status;
  };
  // Origin and Host are judged separately: the rebound case has the right Origin and fails on Host
  // alone. The last two have the right Origin, so 415 can only come from the content type;
  // browsers let a page post those two types across sites without asking first.
  const std::vector<Case> cases = {
      {"another site's page", {{"Origin", "http://evil.example"}}, "application/json", 403},
      {"no origin", {}, "application/json", 403},
      {"the same port under another name",
       {{"Origin", "http://localhost:" + port}},
       "application/json",
       403},
      {"a rebound host name",
       {{"Origin", own_origin()}, {"Host", "evil.example:" + port}},
       "application/json",
       403},
      {"a form post", {{"Origin", own_origin()}}, "application/x-www-form-urlencoded", 415},
      {"a plain-text post", {{"Origin", own_origin()}}, "text/plain", 415},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto res = post(kMissingPackageCall, c.headers, c.content_type);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
  }
  // None of them ran: the command would have created the install workspace.
  EXPECT_FALSE(fs::exists(install_workspace()));

  // A plain page load carries no Origin here, so Host alone must be enough to refuse it.
  const auto page = client_->Get("/", {{"Host", "evil.example:" + port}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
}

// The first bytes the server answers on a raw connection after `request`
// (empty when it says nothing within a few seconds).
std::string raw_answer(int port, const std::string& request) {
  // A bare socket, because an HTTP client would insist on sending a complete request.
  const int fd = connect_to("127.0.0.1", port);
  if (fd < 0) return {};
  send_all(fd, request);
  // Bounds the wait, so a server still waiting for the body yields an empty answer after three
  // seconds instead of hanging the test.
  timeval wait{.tv_sec = 3, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char buffer[256];
  // One read is enough, since callers compare only the start of the status line.
  const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  // A closed connection gives 0 and a timeout gives a negative count; both become the empty
  // string, which fails the callers' prefix checks.
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

TEST_F(Serve, ForeignOrOversizedCallsAreRefusedBeforeTheBodyIsRead) {
  // Only the head is sent: an answer proves the server did not wait for
  // (and buffer) the half gigabyte announced.
  const std::string head_only =
      "POST /__bridge/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serve_->port()) +
      "\r\nContent-Type: application/json\r\nContent-Length: 536870912\r\n";
  // The first two announce the same 512 MiB yet expect 403, so the origin is judged before the
  // length. Only the page's own origin gets as far as 413. The loop adds the blank line that ends
  // the head.
  const struct {
    const char* what;
    std::string origin_line;
    const char* status_line;
  } cases[] = {
      {"another site's page", "Origin: http://evil.example\r\n", "HTTP/1.1 403"},
      {"no origin", "", "HTTP/1.1 403"},
      {"the page itself, with a body far past any call", "Origin: " + own_origin() + "\r\n",
       "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(
        raw_answer(serve_->port(), head_only + c.origin_line + "\r\n").starts_with(c.status_line));
  }
  EXPECT_TRUE(call(kMissingPackageCall).contains("ok"));  // still serving
}

TEST_F(Serve, TheEventStreamRefusesAnotherOrigin) {
  // Left without the closing blank line, so that each check below can add its own Origin or none.
  const std::string request =
      "GET /__bridge/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serve_->port()) + "\r\n";
  EXPECT_TRUE(raw_answer(serve_->port(), request + "Origin: http://evil.example\r\n\r\n")
                  .starts_with("HTTP/1.1 403"));
  // The page's own EventSource sends no Origin, or its own.
  EXPECT_TRUE(raw_answer(serve_->port(), request + "\r\n").starts_with("HTTP/1.1 200"));
  EXPECT_TRUE(raw_answer(serve_->port(), request + "Origin: " + own_origin() + "\r\n\r\n")
                  .starts_with("HTTP/1.1 200"));
}

TEST_F(Serve, CallsAreAnsweredWhileTwentyClientsTrickleTheirHeads) {
  // Each slow client sends one byte of its request head a second and holds
  // its connection; together they outnumber a small pool of threads.
  std::atomic<bool> done{false};
  std::vector<std::thread> tricklers;
  for (int i = 0; i < 20; ++i) {
    // The port is copied and the rest captured by reference, so the threads must be joined before
    // this test returns.
    tricklers.emplace_back([&, port = serve_->port()] {
      const int fd = connect_to("127.0.0.1", port);
      if (fd < 0) return;
      const std::string head = "POST /__bridge/invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
      for (std::size_t at = 0; !done; ++at) {
        // Once the head is used up, "x" keeps lengthening the X-Slow value, so the head never
        // ends. A failed send means the connection is gone, and the client gives up.
        if (!send_all(fd, std::string(1, at < head.size() ? head[at] : 'x'))) break;
        // The second is split into ten naps so that a thread notices done within about a tenth of
        // a second.
        for (int tick = 0; tick < 10 && !done; ++tick) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
      ::close(fd);
    });
  }
  // Gives the slow clients time to connect before the call competes with them.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Replaces the fixture's 120 seconds, so a starved call fails the test after ten.
  client_->set_read_timeout(10, 0);
  const Json reply = call(kMissingPackageCall);
  // The reply is checked only after the joins: leaving the test early with running threads would
  // end the whole program.
  done = true;
  for (std::thread& t : tricklers) t.join();
  EXPECT_TRUE(reply.is_object() && reply.contains("ok")) << reply.dump();
}

TEST_F(Serve, EventsReachTheEventStream) {
  std::promise<void> subscribed;
  std::promise<Json> progress;
  std::thread stream([&] {
    httplib::Client events("127.0.0.1", serve_->port());
    events.set_read_timeout(120, 0);
    EventStreamReader reader;
    // A promise can be set only once, so this records whether the handler has already done it.
    bool found = false;
    events.Get(
        "/__bridge/events", httplib::Headers{},
        [&](const httplib::Response& head) {
          // Signals as soon as the response head arrives, whatever its status, so the main thread
          // doesn't wait on a refused stream.
          subscribed.set_value();
          return head.status == 200 &&
                 head.get_header_value("Content-Type").starts_with("text/event-stream");
        },
        [&](const char* data, std::size_t size) {
          for (const Json& message : reader.feed(data, size)) {
            // Other messages and other stages of the download may come first; they are skipped
            // until the error for this package arrives.
            if (message.value("event", "") == "install-download-progress" &&
                message["payload"].value("packageId", "") == "no-such-package" &&
                message["payload"].value("status", "") == "error") {
              progress.set_value(message["payload"]);
              found = true;
              // Returning false cancels the request, which would otherwise stay open, and lets the
              // thread finish.
              return false;
            }
          }
          return true;
        });
    // Without this the main thread would wait forever for an event that can no longer come.
    if (!found) progress.set_value(Json("(stream ended without the event)"));
  });
  // The call must wait until the stream is open, or its event could be sent before anyone listens.
  subscribed.get_future().wait();

  const Json reply = call(kMissingPackageCall);
  EXPECT_TRUE(reply.is_object() && reply.contains("ok")) << reply.dump();
  const Json payload = progress.get_future().get();
  stream.join();
  ASSERT_TRUE(payload.is_object()) << payload.dump();
  EXPECT_EQ(payload["packageId"], "no-such-package");
  EXPECT_EQ(payload["status"], "error");
}

TEST_F(Serve, SignalsEndItGracefully) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // A separate server for each signal, since stopping it ends the process.
    ServeProcess server({"serve", "--port", "0"});
    ASSERT_NE(server.port(), 0);
    std::promise<void> subscribed;
    std::thread stream([&] {
      httplib::Client events("127.0.0.1", server.port());
      events.set_read_timeout(120, 0);
      events.Get(
          "/__bridge/events", httplib::Headers{},
          [&](const httplib::Response&) {
            subscribed.set_value();
            return true;
          },
          [](const char*, std::size_t) { return true; });
    });
    // The signal has to arrive while a stream is open, otherwise the shutdown would have nothing
    // to cut off.
    subscribed.get_future().wait();
    // The open event stream is closed, not waited for.
    EXPECT_EQ(server.stop(signal), 0);
    // Joined after the stop, because it is the server's end that makes the endless request return.
    stream.join();
  }
}

}  // namespace
}  // namespace cxa::test
