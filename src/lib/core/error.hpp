#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/json.hpp"
#include "core/json_answer.hpp"

namespace cxa {

// The JSON shape every error takes when it leaves the backend.
struct UiError {
  std::string code;
  std::string message;
  std::optional<std::string> detail;

  bool operator==(const UiError&) const = default;
};

CXA_JSON_ANSWER_DECLARE(UiError);

// What kind of transport fault a Network error stands for, where the HTTP
// client knows it; callers that explain faults to the user read it.
// `stalled`: a download that received no byte for its stall limit.
enum class NetworkFault { other, timed_out, unreachable, tls, stalled };

// The backend's one error type. Five kinds: the program's own named errors
// and four wrappers around the underlying facilities' errors.
class AppError {
 public:
  struct User {
    std::string code;
    std::string message;
    std::optional<std::string> detail;  // already redacted
  };
  struct File {
    std::error_code code;
    std::string context;  // what was being done, usually a path
  };
  struct Network {
    std::string text;
    NetworkFault fault = NetworkFault::other;
  };
  struct Json {
    std::string text;
  };
  struct ConfigParse {
    std::string text;
  };
  using Kind = std::variant<User, File, Network, Json, ConfigParse>;

  static AppError user(std::string code, std::string message);
  static AppError user(std::string code, std::string message, std::string_view detail);
  static AppError user_maybe_detail(std::string code, std::string message,
                                    const std::optional<std::string>& detail);
  static AppError file(std::error_code code, std::string context = {});
  static AppError file_from_errno(int error_number, std::string context = {});
  static AppError network(std::string text, NetworkFault fault = NetworkFault::other);
  static AppError json(std::string text);
  static AppError config_parse(std::string text);

  [[nodiscard]] const Kind& kind() const { return kind_; }
  [[nodiscard]] bool is_user() const { return std::holds_alternative<User>(kind_); }
  // The fault class of a Network error; none for the other kinds.
  [[nodiscard]] std::optional<NetworkFault> network_fault() const;
  // The code the error would carry on the page (its own code for User errors).
  [[nodiscard]] std::string_view code() const;
  // For User errors the message; otherwise the underlying error's own text,
  // unredacted. Callers that write it anywhere redact it first.
  [[nodiscard]] std::string display_text() const;
  [[nodiscard]] UiError to_ui() const;

  // Adds what went wrong afterwards (a failed clean-up after this error) to
  // the detail the page receives; redacted there like the rest.
  [[nodiscard]] AppError with_note(std::string note) &&;

 private:
  explicit AppError(Kind kind) : kind_(std::move(kind)) {}
  [[nodiscard]] UiError to_ui_without_note() const;
  Kind kind_;
  std::optional<std::string> note_;
};

// The generic codes and their fixed messages.
inline constexpr std::string_view kFileErrorCode = "file_error";
inline constexpr std::string_view kNetworkErrorCode = "network_error";
inline constexpr std::string_view kJsonErrorCode = "json_error";
inline constexpr std::string_view kConfigParseErrorCode = "config_parse_error";

}  // namespace cxa
