/*
 * Parses JSON through nlohmann's SAX interface so that a refusal comes back as a Result.
 * parse_json gives sax_parse a builder whose handlers pass each event to the library's DOM parser,
 * which fills the caller's value; a handler that returns false ends the parse. The reason is kept
 * in error_, which parse_json reads afterwards.
 */
#include "core/json_parse.hpp"

#include <string>

namespace cxa {
namespace {

// Builds the value with the library's own DOM builder, counting depth on
// the way and keeping the reader's refusal as text instead of throwing it.
class BoundedDomBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // The DOM parser writes into `out` by reference, so `out` must outlive the builder.
  BoundedDomBuilder(Json& out, std::size_t max_depth)
      : dom_(out, /*allow_exceptions_=*/false), max_depth_(max_depth) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) {
    return dom_.number_float(value, text);
  }
  bool string(string_t& value) { return dom_.string(value); }
  bool binary(binary_t& value) { return dom_.binary(value); }
  bool key(string_t& value) { return dom_.key(value); }

  // enter() comes first: a container past the limit stops the parse before the DOM parser sees it.
  bool start_object(std::size_t elements) { return enter() && dom_.start_object(elements); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t elements) { return enter() && dom_.start_array(elements); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& refusal) {
    error_ = refusal.what();
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool enter() {
    // With a limit of 64, the 64th nested bracket passes and the 65th is refused. Siblings do not
    // add up, since each closing bracket takes its level back.
    if (++depth_ <= max_depth_) return true;
    error_ = "JSON nesting deeper than " + std::to_string(max_depth_) + " levels";
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  std::string error_;
};

}  // namespace

Result<Json> parse_json(std::string_view text, std::size_t max_depth) {
  Json value;
  BoundedDomBuilder builder(value, max_depth);
  // sax_parse is strict by default, so text left over after the value fails too. A partly built
  // value is dropped on failure.
  if (!Json::sax_parse(text, &builder) || !builder.error().empty()) {
    return fail(
        AppError::json(builder.error().empty() ? "JSON text could not be read" : builder.error()));
  }
  return value;
}

}  // namespace cxa
