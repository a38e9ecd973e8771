#pragma once

// A Responses API endpoint for the Codex CLI to talk to: `POST
// <prefix>/responses` answered with a server-sent-event stream the pinned
// Codex accepts, on the in-process HTTPS test server (test CA).
//
//   FakeResponses relay({.prefix = "/v1", .answer = "pong"});  // a server of its own
//   ... config.toml: base_url = relay.base_url() ...           // "https://127.0.0.1:P/v1"
//   ... run Codex ...
//   ASSERT_EQ(relay.posts().size(), 1u);
//   EXPECT_EQ(relay.posts()[0].authorization, "Bearer sk-…");
//   EXPECT_EQ(relay.posts()[0].model(), "m");
//
// Or on a server shared with other routes: FakeResponses fake(server, {...}).
// Every other path of the server answers 404 as usual; requests() reports
// every request the server received, whatever its path, so a test can prove
// that nothing was sent.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "support/https_server.hpp"

namespace cxa::test {

// One request as the fake saw it.
struct SeenRequest {
  std::string method;
  std::string path;
  std::optional<std::string> authorization;
  Json body;  // the parsed JSON body; discarded (is_discarded()) when not JSON

  [[nodiscard]] std::string model() const;
  [[nodiscard]] std::optional<bool> stream() const;
  // The name (or, without one, the type) of every entry of `tools`.
  [[nodiscard]] std::vector<std::string> tool_names() const;
};

// The event stream for one answer, in the order Codex 0.169 needs it:
// response.created, response.output_item.added (an assistant message),
// response.output_text.delta (the whole text), response.output_item.done
// (the message with its text: `codex exec` reports the answer from this
// item; deltas alone give none), response.completed (without it Codex
// retries the stream and then fails the turn).
std::string responses_event_stream(std::string_view answer);

class FakeResponses {
 public:
  struct Options {
    std::string prefix{};  // "" (the base URL is the server's root) or "/v1", …
    std::string answer = "The fake Responses endpoint answered.";
  };

  explicit FakeResponses(Options options);              // on a server of its own
  FakeResponses(HttpsServer& server, Options options);  // on `server`
  FakeResponses(const FakeResponses&) = delete;
  FakeResponses& operator=(const FakeResponses&) = delete;
  ~FakeResponses();

  [[nodiscard]] HttpsServer& server() const { return *server_; }
  // The base URL a provider table names: the server's root and the prefix.
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::string responses_path() const;  // "<prefix>/responses"
  [[nodiscard]] const std::string& answer() const { return answer_; }

  // Every request the server received, in order, whatever its path.
  [[nodiscard]] std::vector<SeenRequest> requests() const;
  // The POSTs to responses_path().
  [[nodiscard]] std::vector<SeenRequest> posts() const;

 private:
  void install();

  std::unique_ptr<HttpsServer> owned_;
  HttpsServer* server_;
  std::string prefix_;
  std::string answer_;
};

}  // namespace cxa::test
