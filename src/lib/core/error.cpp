/*
 * Builds error values and turns them into the form that leaves the backend. Each kind is one
 * alternative of a variant, which code and display_text visit. The page's form is made in two
 * steps: the error itself, then any note added later. A user error's detail is redacted when it is
 * built, the other kinds' text only on the way out, so display_text can return raw text.
 */
#include "core/error.hpp"

#include <cstring>

#include "core/json_answer.hpp"
#include "core/redact.hpp"

namespace cxa {

CXA_JSON_ANSWER(UiError, code, message, detail)

AppError AppError::user(std::string code, std::string message) {
  return AppError(User{std::move(code), std::move(message), std::nullopt});
}

AppError AppError::user(std::string code, std::string message, std::string_view detail) {
  return AppError(User{std::move(code), std::move(message), redact(detail)});
}

AppError AppError::user_maybe_detail(std::string code, std::string message,
                                     const std::optional<std::string>& detail) {
  if (!detail) return user(std::move(code), std::move(message));
  // The string_view picks the overload that redacts. A detail that is present but empty takes this
  // way too; only an absent one gives none.
  return user(std::move(code), std::move(message), std::string_view(*detail));
}

AppError AppError::file(std::error_code code, std::string context) {
  return AppError(File{code, std::move(context)});
}

AppError AppError::file_from_errno(int error_number, std::string context) {
  // The generic category is the one whose values are errno numbers, and display_text prints the
  // number for it.
  return file(std::error_code(error_number, std::generic_category()), std::move(context));
}

AppError AppError::network(std::string text, NetworkFault fault) {
  return AppError(Network{std::move(text), fault});
}

std::optional<NetworkFault> AppError::network_fault() const {
  if (const auto* network = std::get_if<Network>(&kind_)) return network->fault;
  return std::nullopt;
}
AppError AppError::json(std::string text) { return AppError(Json{std::move(text)}); }
AppError AppError::config_parse(std::string text) { return AppError(ConfigParse{std::move(text)}); }

// For a User error the view points into this object, so it must not be used after the error is
// gone; the other kinds return constants.
std::string_view AppError::code() const {
  struct Visitor {
    std::string_view operator()(const User& e) const { return e.code; }
    std::string_view operator()(const File& /*e*/) const { return kFileErrorCode; }
    std::string_view operator()(const Network& /*e*/) const { return kNetworkErrorCode; }
    std::string_view operator()(const Json& /*e*/) const { return kJsonErrorCode; }
    std::string_view operator()(const ConfigParse& /*e*/) const { return kConfigParseErrorCode; }
  };
  return std::visit(Visitor{}, kind_);
}

std::string AppError::display_text() const {
  struct Visitor {
    std::string operator()(const User& e) const { return e.message; }
    std::string operator()(const File& e) const {
      // Mirrors the usual "<reason> (os error N)" form, with what was being
      // done in front when known.
      std::string text = e.code.message();
      // The number is added only for categories whose values are system error numbers. ENOENT with
      // context "/a/b" reads "/a/b: No such file or directory (os error 2)" on Linux.
      if (e.code.category() == std::generic_category() ||
          e.code.category() == std::system_category()) {
        text += " (os error " + std::to_string(e.code.value()) + ")";
      }
      if (!e.context.empty()) text = e.context + ": " + text;
      return text;
    }
    std::string operator()(const Network& e) const { return e.text; }
    std::string operator()(const Json& e) const { return e.text; }
    std::string operator()(const ConfigParse& e) const { return e.text; }
  };
  return std::visit(Visitor{}, kind_);
}

AppError AppError::with_note(std::string note) && {
  // Notes add up in the order given: "a" and then "b" are kept as "a; b".
  note_ = note_ ? *note_ + "; " + note : std::move(note);
  return std::move(*this);
}

UiError AppError::to_ui() const {
  UiError ui = to_ui_without_note();
  // The note is stored raw, so it is redacted here, while the detail in front already was. Detail
  // "x" with note "y" gives "x; y"; without a detail the note stands alone.
  if (note_) ui.detail = (ui.detail ? *ui.detail + "; " : std::string()) + redact(*note_);
  return ui;
}

UiError AppError::to_ui_without_note() const {
  if (const auto* user_error = std::get_if<User>(&kind_)) {
    return UiError{user_error->code, user_error->message, user_error->detail};
  }
  std::string message;
  if (std::holds_alternative<File>(kind_)) {
    message = "文件操作没有完成。";
  } else if (std::holds_alternative<Network>(kind_)) {
    message = "网络请求没有完成。";
  } else if (std::holds_alternative<Json>(kind_)) {
    message = "服务返回的数据格式不符合预期。";
  } else {
    message = "Codex 配置文件无法解析。";
  }
  // The page's message is fixed for each kind, and the underlying error's own words go to the
  // detail.
  return UiError{std::string(code()), std::move(message), redact(display_text())};
}

}  // namespace cxa
