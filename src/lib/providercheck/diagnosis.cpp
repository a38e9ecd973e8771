/*
 * Turns the facts of one probe into a single code with advice for the user. diagnose answers at
 * once for seen text or a proxy fault; otherwise facts_of reduces the outcome to flags and
 * lower-case words, and the first row of kTable that matches gives the verdict, worded for the
 * kind of line. The other functions prepare the server's words for display: the error message or
 * page title is taken out, masked and cut. Several rows can match the same facts, so moving a row
 * can change the verdict.
 */
#include "providercheck/diagnosis.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "core/json_answer.hpp"
#include "core/json_parse.hpp"
#include "core/redact.hpp"
#include "core/text.hpp"

namespace cxa::providercheck {
namespace {

constexpr std::size_t kMaxDetailCharacters = 300;

// What the rows look at, read once from the outcome.
struct Facts {
  // Empty when the outcome brought no status; rows that look at it must allow for that.
  std::optional<int> status;
  std::string codes;    // the error's "code" and "type", lower case, space-separated
  std::string message;  // the error's message (or the body), lower case ASCII
  std::optional<NetworkFault> transport;
  bool redirect_refused = false;
  // The gate for the rows that search words; an error body sets it even when the status is 200.
  bool server_error_seen = false;  // a status outside 2xx, or an error body
  bool html = false;               // the error body is a web page
  bool firewall = false;           // ... one a firewall or CDN serves when it blocks
  bool stalled = false;
  bool still_working = false;
  bool stream_failed = false;
  ProbeLine line = ProbeLine::other;
};

// A plain substring search: the text was lowered beforehand, so a needle with an ASCII capital
// would not be found.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  return std::ranges::any_of(needles, [text](std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
  });
}

// False without a status, so a transfer that broke off before a reply matches no status list.
bool status_in(const Facts& f, std::initializer_list<int> statuses) {
  return f.status && std::ranges::find(statuses, *f.status) != statuses.end();
}

// The error object of a reply: its "error" member when that is an object,
// else the reply itself.
const Json* error_object(const Json& reply) {
  // The result points into reply and is valid only as long as reply is. When "error" is a string,
  // the reply itself comes back; error_message deals with that form before calling here.
  if (!reply.is_object()) return nullptr;
  const auto error = reply.find("error");
  if (error != reply.end() && error->is_object()) return &*error;
  return &reply;
}

// Needs a JSON object. Numbers become text too, so {"code": 402} gives "402"; null and other kinds
// count as missing.
std::string text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return {};
}

// The error's own message; the body itself when it has none.
std::string error_message(std::string_view body) {
  // A page without a title gives an empty message, so its markup reaches neither the word tests
  // nor the detail.
  if (looks_like_html(body)) return html_title(body).value_or("");
  const auto reply = parse_json(body);
  // Plain text, or JSON cut off at the read limit, does not parse and serves as the message whole.
  if (!reply) return std::string(body);
  if (reply->is_object()) {
    // Covers replies such as {"error": "quota used up"}, where there is no object to look into.
    if (const auto error = reply->find("error"); error != reply->end() && error->is_string()) {
      return error->get<std::string>();
    }
  }
  if (const Json* error = error_object(*reply)) {
    std::string message = text_member(*error, "message");
    if (!message.empty()) return message;
  }
  return std::string(body);
}

// Block pages of Cloudflare and the like: their own words and markers.
bool firewall_page(std::string_view body) {
  // Only the first 64 KiB are lowered and searched, which bounds the work on a long page.
  const std::string lower = ascii_lower(body.substr(0, std::size_t{64} * 1024));
  return contains_any(
      lower, {"cloudflare", "cf-ray", "cf-error-details", "attention required", "access denied | ",
              "sorry, you have been blocked", "web application firewall"});
}

Facts facts_of(const ProbeOutcome& outcome) {
  const bool html = looks_like_html(outcome.error_body);
  Facts f{.status = outcome.status,
          .codes = {},
          .message = ascii_lower(error_message(outcome.error_body)),
          .transport = outcome.transport,
          .redirect_refused = outcome.redirect_refused,
          .server_error_seen = !outcome.error_body.empty(),
          .html = html,
          .firewall = html && firewall_page(outcome.error_body),
          .stalled = outcome.stalled,
          .still_working = outcome.still_working,
          .stream_failed = outcome.stream_failed,
          .line = outcome.line};
  // Lets a reply with an empty body through the gate as well: a bare 402 is still recognised by
  // out_of_balance.
  if (outcome.status && (*outcome.status < 200 || *outcome.status > 299)) {
    f.server_error_seen = true;
  }
  if (const auto reply = parse_json(outcome.error_body)) {
    if (const Json* error = error_object(*reply)) {
      // The space keeps the end of the code and the start of the type from joining into a word
      // neither contains. With a null code and the type "insufficient_quota" this is "
      // insufficient_quota", which the substring search still finds.
      f.codes = ascii_lower(text_member(*error, "code") + " " + text_member(*error, "type"));
    }
  }
  return f;
}

bool cannot_convert(const Facts& f) {
  return f.server_error_seen &&
         (contains_any(f.codes, {"convert_request_failed"}) ||
          contains_any(f.message, {"convert_request_failed", "not implemented"}));
}

// The word "quota" in the message is enough at any error status. A 403 saying "token quota
// exceeded" therefore ends here and not at key_refused, and a 429 that mentions a quota does not
// reach rate_limited.
bool out_of_balance(const Facts& f) {
  return f.server_error_seen &&
         (status_in(f, {402}) ||
          contains_any(f.codes, {"insufficient_user_quota", "insufficient_quota",
                                 "insufficient_balance", "pre_consume_token_quota_failed"}) ||
          contains_any(f.message, {"insufficient balance", "quota", "额度", "余额"}));
}

bool unknown_model(const Facts& f) {
  if (!f.server_error_seen) return false;
  if (contains_any(f.codes, {"model_not_found"})) return true;
  const bool about_model = contains_any(f.message, {"model", "模型"});
  const bool missing = contains_any(f.message, {"not exist", "not found", "no available channel",
                                                "unknown", "不存在", "无可用渠道"});
  // Words alone need a model word, a missing word and one of these statuses. A 404 with "model x
  // not found" matches; a 404 with "page not found" goes on to no_responses_endpoint. Status 200
  // is included for an error told inside a successful reply.
  return about_model && missing && (status_in(f, {400, 404}) || f.status == 200);
}

// A row's advice, for each kind of line (most rows say the same for all).
struct Advice {
  // Has to be set in each row: for_line returns it without a null test when the line has no text
  // of its own.
  const char* any;
  const char* deepseek = nullptr;
  const char* relay = nullptr;

  [[nodiscard]] const char* for_line(ProbeLine line) const {
    if (line == ProbeLine::deepseek && deepseek != nullptr) return deepseek;
    if (line == ProbeLine::relay && relay != nullptr) return relay;
    return any;
  }
};

// matches is a plain function pointer, so a row's lambda cannot capture; whatever a new row looks
// at has to be a member of Facts.
struct Row {
  bool (*matches)(const Facts&);
  const char* code;
  Advice advice;
};

// First match wins: the refused redirect and how the transfer ended before
// any status; a web page before the words read from it; the server's own
// error words before the bare status, since relays send quota and model
// errors with 400, 403, 404 or 500 alike.
const std::array kTable{
    Row{[](const Facts& f) { return f.redirect_refused; },
        "redirect_refused",
        {"服务把请求重定向到了不在允许列表中的地址，已停止请求。请检查 base_url 是否填写正确。"}},
    Row{[](const Facts& f) { return f.still_working; },
        kSlowFirstOutput,
        {"服务已连接并在持续工作，但在测试时限内还没有输出文字，多半是模型在思考。Codex "
         "会等待更久，这条线路可以使用；只是首字会比较慢。"}},
    Row{[](const Facts& f) { return f.stalled; },
        "stalled_after_headers",
        {"服务已响应但没有继续输出。服务端或中间的代理可能卡住了，请稍后再试；一直如此时请联系服务"
         "提供方，或检查代理设置。"}},
    Row{[](const Facts& f) {
          // Has to stand above the row for any transport fault, which would match these as well.
          // test_connection reports a timeout after a success status as stalled or still working,
          // so it does not come here.
          return f.transport == NetworkFault::timed_out || f.transport == NetworkFault::unreachable;
        },
        "unreachable",
        {"连接服务超时或被拒绝。请检查网络，并检查本应用“环境代理”中的代理设置（代理程序是否在运行"
         "、"
         "端口是否一致）。"}},
    Row{[](const Facts& f) { return f.transport == NetworkFault::tls; },
        "tls_failure",
        {"与服务建立安全连接（TLS）失败。请检查系统时间是否正确，以及代理或网络是否拦截了 HTTPS "
         "连接。"}},
    Row{[](const Facts& f) { return f.transport.has_value(); },
        "unexpected",
        {"测试请求没有完成，原因见详情。"}},
    Row{[](const Facts& f) { return f.firewall; },
        "blocked_by_firewall",
        {"请求被服务前面的防火墙（如 Cloudflare）拦截了，没有到达 API。请换一个网络或代理出口再试，"
         "或联系服务提供方放行。"}},
    // A gateway's own error page: the service behind it is down, the
    // address is right.
    Row{[](const Facts& f) {
          // Only web pages are taken here. A 502 with a JSON body goes on to the word rows, and to
          // the later server_error row if none of them matches.
          return f.html && status_in(f, {502, 503, 504});
        },
        "server_error",
        {"服务端出错。请稍后再试；一直出现时请联系服务提供方。"}},
    Row{[](const Facts& f) { return f.html; },
        "not_an_api",
        {"这个地址返回的是网页，不是 API 的回答。请检查 base_url 是否填写正确。",
         "这个地址返回的是网页，不是 API 的回答。请用本应用重新写入 DeepSeek 配置，恢复官方的 "
         "base_url。",
         "这个地址返回的是网页，不是 API 的回答。请检查 base_url 是否以 /v1 结尾。"}},
    Row{cannot_convert,
        "channel_cannot_convert",
        {"中转服务的渠道无法把请求转换为 Responses 接口。请在中转服务中换用支持 Responses "
         "的渠道或模型。"}},
    Row{out_of_balance,
        "insufficient_balance",
        {"账户余额或令牌额度不足。请充值，或提高令牌额度后再试。"}},
    Row{unknown_model,
        "model_not_found",
        {"服务上没有当前配置的模型。请检查 model 名称是否正确，或换用服务支持的模型。"}},
    Row{[](const Facts& f) {
          return status_in(f, {401, 403});
        },
        "key_refused",
        {"服务拒绝了当前密钥。请检查密钥是否正确、是否已过期或被删除。"}},
    Row{[](const Facts& f) { return status_in(f, {429}); },
        "rate_limited",
        {"请求过于频繁，服务暂时限流。请稍后再试。"}},
    Row{[](const Facts& f) {
          return status_in(f, {404, 405});
        },
        "no_responses_endpoint",
        {"这个地址上没有 Responses 接口。请检查 base_url 是否填写正确。",
         "DeepSeek 的这个地址上没有 Responses 接口。请用本应用重新写入 DeepSeek 配置，恢复官方的 "
         "base_url。",
         "这个地址上没有 Responses 接口。请检查 base_url 是否以 /v1 结尾。"}},
    Row{[](const Facts& f) {
          // stream_failed is needed beside the status, because a stream can report its failure
          // inside a reply that began with 200.
          return f.stream_failed || (f.status && *f.status >= 500 && *f.status <= 599);
        },
        "server_error",
        {"服务端出错。请稍后再试；一直出现时请联系服务提供方。"}},
    Row{[](const Facts& f) { return f.server_error_seen; },
        "unexpected",
        {"服务拒绝了测试请求，原因见详情。"}},
    Row{[](const Facts& /*f*/) { return true; },
        "no_output",
        {"服务接受了请求，但响应结束时没有任何输出文字。请确认所选模型支持 Responses "
         "接口的文字输出。"}},
};

}  // namespace

CXA_JSON_ANSWER(Diagnosis, code, message)

std::optional<Diagnosis> diagnose(const ProbeOutcome& outcome) {
  // Output settles the question: a timeout or stream failure that came after the first text is not
  // held against the line.
  if (outcome.text_seen) return std::nullopt;
  // This fault comes as a finished diagnosis and is not copied into Facts, so no row could report
  // it.
  if (outcome.proxy_fault) return outcome.proxy_fault;
  const Facts facts = facts_of(outcome);
  for (const Row& row : kTable) {
    if (row.matches(facts)) return Diagnosis{row.code, row.advice.for_line(facts.line)};
  }
  return std::nullopt;  // the last row matches everything
}

std::string short_redacted(std::string_view text, std::string_view credential) {
  std::string unmasked(text);
  // An empty credential would be found at each position, and the loop would insert masks without
  // end.
  if (!credential.empty()) {
    constexpr std::string_view kMask = "[已脱敏]";
    // The search goes on behind the inserted mask, so the mask itself is not searched again.
    for (std::size_t at = unmasked.find(credential); at != std::string::npos;
         at = unmasked.find(credential, at + kMask.size())) {
      unmasked.replace(at, credential.size(), kMask);
    }
  }
  // Masking the credential comes before the cut: a cut through its middle would leave a piece that
  // the exact search no longer finds.
  return cut_to_characters(redact(unmasked), kMaxDetailCharacters);
}

bool looks_like_html(std::string_view body) {
  const std::size_t start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  // A page that opens with a comment or another tag is recognised only if "<html" lies within
  // these 512 bytes. A body that starts with "{" is not taken for a page, even when it quotes
  // markup.
  const std::string head = ascii_lower(body.substr(start, 512));
  return head.starts_with("<!doctype html") || head.starts_with("<html") ||
         (head.starts_with("<") && head.find("<html") != std::string::npos) ||
         head.starts_with("<head") || head.starts_with("<title");
}

std::optional<std::string> html_title(std::string_view body) {
  // Offsets found in this copy are used on body, so lowering must keep every byte in its place.
  const std::string lower = ascii_lower(body);
  const std::size_t open = lower.find("<title");
  if (open == std::string::npos) return std::nullopt;
  // Looks for the end of the opening tag, so attributes as in <title lang="en"> stay out of the
  // title.
  const std::size_t text_start = lower.find('>', open);
  if (text_start == std::string::npos) return std::nullopt;
  const std::size_t close = lower.find("</title", text_start);
  // Without a closing tag, as in a body cut at the read limit, the rest of the body is taken.
  const std::string_view raw = body.substr(
      text_start + 1, close == std::string::npos ? std::string_view::npos : close - text_start - 1);
  std::string title;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{
        {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}}};
    const auto entity = std::ranges::find_if(
        kEntities, [&](const auto& e) { return raw.substr(i).starts_with(e.first); });
    if (entity != kEntities.end()) {
      title.push_back(entity->second);
      // The loop's own step adds the last one: for "&lt;" three are added here. Decoded characters
      // are not read again, so "&amp;lt;" becomes "&lt;" and not "<".
      i += entity->first.size() - 1;
      continue;
    }
    title.push_back(raw[i]);
  }
  std::string folded = redact(title);  // one line, white space folded
  if (folded.empty()) return std::nullopt;
  return folded;
}

std::optional<std::string> server_detail(std::string_view body, std::string_view credential) {
  // The credential is masked in the extracted message, after JSON escapes are resolved, so an
  // escaped spelling in the body does not hide it from the search.
  std::string detail = short_redacted(error_message(body), credential);
  if (detail.empty()) return std::nullopt;
  return detail;
}

}  // namespace cxa::providercheck
