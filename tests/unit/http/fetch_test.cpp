#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/http_client.hpp"
#include "http_fixture.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace cxa::test {
namespace {

using namespace std::chrono_literals;
using http::Profile;

http::Request get(const HttpsServer& server, std::string_view path) {
  return http::Request{server.url(path), {}};
}

TEST_F(HttpTest, FetchReturnsStatusLengthBodyAndFinalAddress) {
  const std::string body = patterned_body(200'000);
  server.redirect_chain("/start", 2, "/file");
  server.route("/file", Reply{.body = body});
  const auto response =
      run_task(http::fetch(t.ctx.settings, Profile::download, get(server, "/start")));
  ASSERT_TRUE(response) << response.error().display_text();
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->head.content_length, body.size());
  EXPECT_EQ(response->head.final_url, server.url("/file"));
  EXPECT_EQ(response->body, body);
}

TEST_F(HttpTest, FetchTreatsErrorStatusesAsResponses) {
  server.route("/gone", Reply{.status = 410, .reason = "Long Gone", .body = "bye"});
  const auto response = run_task(http::fetch(t.ctx.settings, Profile::api, get(server, "/gone")));
  ASSERT_TRUE(response) << response.error().display_text();
  EXPECT_EQ(response->head.status, 410);
  EXPECT_EQ(response->body, "bye");
  EXPECT_FALSE(http::error_for_status(response->head));
}

struct FramingCase {
  const char* name;
  Reply::Framing framing;
};

class UnannouncedLengthTest : public HttpTest, public testing::WithParamInterface<FramingCase> {};

TEST_P(UnannouncedLengthTest, BodyArrivesWithoutAContentLength) {
  const std::string body = patterned_body(50'000);
  server.route("/stream", Reply{.body = body, .framing = GetParam().framing, .chunk_size = 7'000});
  const auto response =
      run_task(http::fetch(t.ctx.settings, Profile::download, get(server, "/stream")));
  ASSERT_TRUE(response) << response.error().display_text();
  EXPECT_EQ(response->head.content_length, std::nullopt);
  EXPECT_EQ(response->body, body);
}

INSTANTIATE_TEST_SUITE_P(
    Framings, UnannouncedLengthTest,
    testing::Values(FramingCase{"chunked", Reply::Framing::chunked},
                    FramingCase{"close_delimited", Reply::Framing::close_delimited}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST_F(HttpTest, BodyCutShortIsANetworkError) {
  server.route("/short", Reply{.body = patterned_body(1000), .announced_length = 5000});
  std::string received;
  const auto result = run_task(http::fetch_streaming(
      t.ctx.settings, Profile::download, get(server, "/short"),
      [](const http::ResponseHead& head) -> Result<void> {
        EXPECT_EQ(head.content_length, 5000u);
        return {};
      },
      [&](std::string_view chunk) -> Task<Result<http::Next>> {
        received.append(chunk);
        co_return http::Next::more;
      }));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "network_error");
  EXPECT_EQ(received.size(), 1000u);
  EXPECT_FALSE(run_task(http::fetch(t.ctx.settings, Profile::api, get(server, "/short"))));
}

TEST_F(HttpTest, StreamingDeliversTheHeadOnceBeforeTheBodyInOrder) {
  const std::string body = patterned_body(30'000);
  server.redirect_chain("/go", 2, "/slow");
  server.route("/slow", Reply{.body = body,
                              .framing = Reply::Framing::chunked,
                              .chunk_size = 5'000,
                              .chunk_delay = 20ms});
  std::vector<std::string> calls;  // "head 200" or the chunk size
  std::string received;
  const auto head = run_task(http::fetch_streaming(
      t.ctx.settings, Profile::download, get(server, "/go"),
      [&](const http::ResponseHead& h) -> Result<void> {
        calls.push_back("head " + std::to_string(h.status) + " " + h.final_url);
        return {};
      },
      [&](std::string_view chunk) -> Task<Result<http::Next>> {
        calls.push_back("chunk");
        received.append(chunk);
        co_return http::Next::more;
      }));
  ASSERT_TRUE(head) << head.error().display_text();
  EXPECT_EQ(head->status, 200);
  ASSERT_GE(calls.size(), 3u) << "the slow body should arrive in several pieces";
  EXPECT_EQ(calls[0], "head 200 " + server.url("/slow"));
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i], "chunk");
  EXPECT_EQ(received, body);
}

TEST_F(HttpTest, ErrorFromTheHeadCallbackAbortsAndComesBackUnchanged) {
  server.route("/file", Reply{.body = patterned_body(100'000)});
  int chunks = 0;
  const auto result = run_task(http::fetch_streaming(
      t.ctx.settings, Profile::download, get(server, "/file"),
      [](const http::ResponseHead&) -> Result<void> {
        return fail(AppError::user("package_too_large", "安装包太大。", "limit 10"));
      },
      [&](std::string_view) -> Task<Result<http::Next>> {
        ++chunks;
        co_return http::Next::more;
      }));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_ui(), (UiError{"package_too_large", "安装包太大。", "limit 10"}));
  EXPECT_EQ(chunks, 0);
}

TEST_F(HttpTest, ErrorFromTheChunkCallbackAbortsTheTransfer) {
  // Ten minutes of trickling body: only an abort ends this test quickly.
  server.route("/endless", Reply{.body = patterned_body(10'000),
                                 .framing = Reply::Framing::chunked,
                                 .chunk_size = 100,
                                 .chunk_delay = 6s});
  int chunks = 0;
  const auto result = run_task(http::fetch_streaming(
      t.ctx.settings, Profile::download, get(server, "/endless"),
      [](const http::ResponseHead&) -> Result<void> { return {}; },
      [&](std::string_view) -> Task<Result<http::Next>> {
        ++chunks;
        co_return fail(AppError::file_from_errno(ENOSPC, "/tmp/x.download"));
      }));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "file_error");
  EXPECT_EQ(result.error().display_text(),
            AppError::file_from_errno(ENOSPC, "/tmp/x.download").display_text());
  EXPECT_EQ(chunks, 1);
}

struct LimitCase {
  const char* name;
  std::size_t max_body;
  Reply reply;
  bool fits;
};

class BodyLimitTest : public HttpTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(BodyLimitTest, BodiesOverTheLimitFail) {
  server.route("/body", GetParam().reply);
  const auto response = run_task(
      http::fetch(t.ctx.settings, Profile::api, get(server, "/body"), GetParam().max_body));
  EXPECT_EQ(response.has_value(), GetParam().fits);
  if (!response) {
    EXPECT_EQ(response.error().code(), "network_error");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BodyLimitTest,
    testing::Values(LimitCase{"exactly_the_limit", 100, Reply{.body = std::string(100, 'x')}, true},
                    LimitCase{"announced_over", 100, Reply{.body = std::string(101, 'x')}, false},
                    LimitCase{"chunked_over", 100,
                              Reply{.body = std::string(150, 'x'),
                                    .framing = Reply::Framing::chunked,
                                    .chunk_size = 40},
                              false}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(HttpTest, ProfilesDifferInTheUserAgentTheySend) {
  server.route("/ua", Reply::text(200, "ok"));
  ASSERT_TRUE(run_task(http::fetch(t.ctx.settings, Profile::api, get(server, "/ua"))));
  ASSERT_TRUE(run_task(http::fetch(t.ctx.settings, Profile::download, get(server, "/ua"))));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
  EXPECT_EQ(requests[1].header("User-Agent"), "Brelk-Codex-Installer/0.1");
}

TEST_F(HttpTest, RequestHeadersAreSent) {
  server.route("/v1/models", Reply::text(200, "[]"));
  const http::Request request{
      server.url("/v1/models"),
      {{"Authorization", "Bearer sk-test-0123456789abcdef"}, {"Accept", "application/json"}}};
  ASSERT_TRUE(run_task(http::fetch(t.ctx.settings, Profile::api, request)));
  const RecordedRequest seen = server.requests().at(0);
  EXPECT_EQ(seen.header("Authorization"), "Bearer sk-test-0123456789abcdef");
  EXPECT_EQ(seen.header("Accept"), "application/json");
}

struct RedirectCase {
  const char* name;
  Profile profile;
  int hops;
  bool followed;
};

class RedirectLimitTest : public HttpTest, public testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectLimitTest, FollowsUpToTheProfileLimit) {
  server.redirect_chain("/hop", GetParam().hops, "/final");
  server.route("/final", Reply::text(200, "arrived"));
  const auto response =
      run_task(http::fetch(t.ctx.settings, GetParam().profile, get(server, "/hop")));
  if (GetParam().followed) {
    ASSERT_TRUE(response) << response.error().display_text();
    EXPECT_EQ(response->body, "arrived");
    EXPECT_EQ(response->head.final_url, server.url("/final"));
  } else {
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().code(), "network_error");
    EXPECT_EQ(server.requests().back().path,
              "/hop/" + std::to_string(GetParam().hops - 1));  // "/final" never asked for
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, RedirectLimitTest,
                         testing::Values(RedirectCase{"api_3", Profile::api, 3, true},
                                         RedirectCase{"api_4", Profile::api, 4, false},
                                         RedirectCase{"download_5", Profile::download, 5, true},
                                         RedirectCase{"download_6", Profile::download, 6, false}),
                         [](const testing::TestParamInfo<RedirectCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(HttpTest, OnlyHttpsIsSpoken) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/file";
  server.route("/downgrade", Reply::redirect(plain, 301));
  for (const Profile profile : {Profile::api, Profile::download}) {
    const auto redirected =
        run_task(http::fetch(t.ctx.settings, profile, get(server, "/downgrade")));
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error().code(), "network_error");
    const auto direct = run_task(http::fetch(t.ctx.settings, profile, http::Request{plain, {}}));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().code(), "network_error");
  }
  // One connection per redirected request; none for the http address.
  EXPECT_EQ(server.connection_count(), 2u);
}

TEST_F(HttpTest, ServerFromAnotherAuthorityIsRefused) {
  HttpsServer stranger(untrusted_ca());
  stranger.route("/file", Reply::text(200, "hi"));
  const http::Request request{stranger.url("/file"),
                              {{"Authorization", "Bearer sk-abcdefghijklmnopqrstuvwxyz"}}};
  const auto response = run_task(http::fetch(t.ctx.settings, Profile::download, request));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().code(), "network_error");
  const std::string text = response.error().display_text();
  EXPECT_NE(text.find("certificate"), std::string::npos) << text;
  EXPECT_EQ(text.find("sk-abcdefghijklmnopqrstuvwxyz"), std::string::npos) << text;
  EXPECT_EQ(stranger.request_count(), 0u);
}

TEST_F(HttpTest, TestAuthorityIsTrustedOnlyThroughTheExtraBundle) {
  server.route("/file", Reply::text(200, "hi"));
  t.ctx.settings.extra_ca_file.reset();
  const auto untrusted = run_task(http::fetch(t.ctx.settings, Profile::api, get(server, "/file")));
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().code(), "network_error");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpTest, UnreadableExtraBundleIsAFileError) {
  server.route("/file", Reply::text(200, "hi"));
  t.ctx.settings.extra_ca_file = t.home.root() / "missing-ca.pem";
  const auto response = run_task(http::fetch(t.ctx.settings, Profile::api, get(server, "/file")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().code(), "file_error");
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(HttpTest, ExtraBundleWithoutFinalLineBreakStillLoads) {
  server.route("/file", Reply::text(200, "hi"));
  std::string pem = read_file(test_ca().ca_pem);
  while (!pem.empty() && pem.back() == '\n') pem.pop_back();
  const auto bundle = t.home.root() / "ca-no-newline.pem";
  write_file(bundle, pem);
  t.ctx.settings.extra_ca_file = bundle;
  const auto response = run_task(http::fetch(t.ctx.settings, Profile::api, get(server, "/file")));
  ASSERT_TRUE(response) << response.error().display_text();
  EXPECT_EQ(response->body, "hi");
}

TEST_F(HttpTest, HeadOnlyFetchReturnsBeforeTheBody) {
  server.route("/big", Reply{.body = patterned_body(100'000),
                             .chunk_size = 10,
                             .chunk_delay = std::chrono::minutes(10)});
  const auto head = run_task(http::fetch_head(t.ctx.settings, Profile::api, get(server, "/big")));
  ASSERT_TRUE(head) << head.error().display_text();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->content_length, 100'000u);
}

}  // namespace
}  // namespace cxa::test
