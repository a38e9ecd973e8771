#include "url/whatwg_url.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "url/whatwg_host.hpp"
#include "url/whatwg_infra.hpp"
#include "url/whatwg_validation_error.hpp"

namespace cxa::whatwg {

namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

// The states of the basic URL parser that can still fail or change the scheme
// or host. Once the parser reaches a path, query or fragment state, nothing
// it does afterwards can fail or touch the host, so parsing stops there.
enum class State {
  kSchemeStart,
  kScheme,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kPathOrAuthority,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kDone,  // path start, path, opaque path: the scheme and host are final
};

bool is_special_scheme(std::u32string_view scheme) {
  return scheme == U"ftp" || scheme == U"file" || scheme == U"http" || scheme == U"https" ||
         scheme == U"ws" || scheme == U"wss";
}

// Two code points: an ASCII alpha, then ":" or "|".
bool is_windows_drive_letter(std::u32string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == U':' || text[1] == U'|');
}

// Strips leading and trailing C0 controls and spaces, then removes every tab
// and newline, as the parser does before it starts.
std::u32string preprocess(std::string_view input) {
  std::u32string code_points = utf8_decode_without_bom(input);
  const auto first =
      std::find_if_not(code_points.begin(), code_points.end(), is_c0_control_or_space);
  const auto last =
      std::find_if_not(code_points.rbegin(), code_points.rend(), is_c0_control_or_space).base();
  std::u32string trimmed = first < last ? std::u32string(first, last) : std::u32string();
  std::erase_if(trimmed, is_ascii_tab_or_newline);
  return trimmed;
}

// The basic URL parser for an absolute URL without base and without state
// override, kept to the part that decides validity, scheme and host.
class BasicUrlParser {
 public:
  explicit BasicUrlParser(std::u32string input) : input_(std::move(input)) {}

  std::expected<SchemeAndHost, ValidationError> run() {
    // Like the standard's loop: run the state for the code point at the
    // pointer (EOF past the end), stop once a run leaves the pointer at EOF.
    for (;; ++pointer_) {
      if (std::optional<ValidationError> failure = step(code_point_at(pointer_))) {
        return std::unexpected(*failure);
      }
      if (state_ == State::kDone || pointer_ >= std::ssize(input_)) break;
    }
    return SchemeAndHost{utf8_encode(scheme_), host_};
  }

 private:
  std::optional<ValidationError> step(char32_t c) {
    switch (state_) {
      case State::kSchemeStart:
        return scheme_start_state(c);
      case State::kScheme:
        return scheme_state(c);
      case State::kSpecialAuthoritySlashes:
        return special_authority_slashes_state(c);
      case State::kSpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes_state(c);
      case State::kPathOrAuthority:
        return path_or_authority_state(c);
      case State::kAuthority:
        return authority_state(c);
      case State::kHost:
        return host_state(c);
      case State::kPort:
        return port_state(c);
      case State::kFile:
        return file_state(c);
      case State::kFileSlash:
        return file_slash_state(c);
      case State::kFileHost:
        return file_host_state(c);
      case State::kDone:
        break;
    }
    return std::nullopt;
  }

  std::optional<ValidationError> scheme_start_state(char32_t c) {
    if (is_ascii_alpha(c)) {
      buffer_.push_back(ascii_lowercase(c));
      state_ = State::kScheme;
      return std::nullopt;
    }
    // The no scheme state: without a base URL there is nothing to resolve against.
    return ValidationError::kMissingSchemeNonRelativeUrl;
  }

  std::optional<ValidationError> scheme_state(char32_t c) {
    if (is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
      buffer_.push_back(ascii_lowercase(c));
      return std::nullopt;
    }
    if (c != U':') return ValidationError::kMissingSchemeNonRelativeUrl;
    scheme_ = std::move(buffer_);
    buffer_.clear();
    special_ = is_special_scheme(scheme_);
    if (scheme_ == U"file") {
      state_ = State::kFile;
    } else if (special_) {
      state_ = State::kSpecialAuthoritySlashes;
    } else if (remaining_starts_with(U"/")) {
      state_ = State::kPathOrAuthority;
      ++pointer_;
    } else {
      state_ = State::kDone;  // opaque path: no host
    }
    return std::nullopt;
  }

  std::optional<ValidationError> special_authority_slashes_state(char32_t c) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    if (c == U'/' && remaining_starts_with(U"/")) {
      ++pointer_;
    } else {
      --pointer_;
    }
    return std::nullopt;
  }

  std::optional<ValidationError> special_authority_ignore_slashes_state(char32_t c) {
    if (c != U'/' && c != U'\\') {
      state_ = State::kAuthority;
      --pointer_;
    }
    return std::nullopt;
  }

  std::optional<ValidationError> path_or_authority_state(char32_t c) {
    state_ = c == U'/' ? State::kAuthority : State::kDone;
    return std::nullopt;
  }

  std::optional<ValidationError> authority_state(char32_t c) {
    if (c == U'@') {
      // Everything so far was user information; the host starts after the last "@".
      at_sign_seen_ = true;
      buffer_.clear();
      return std::nullopt;
    }
    if (ends_authority(c)) {
      if (at_sign_seen_ && buffer_.empty()) return ValidationError::kHostMissing;
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::kHost;
      return std::nullopt;
    }
    buffer_.push_back(c);
    return std::nullopt;
  }

  std::optional<ValidationError> host_state(char32_t c) {
    if (c == U':' && !inside_brackets_) {
      if (buffer_.empty()) return ValidationError::kHostMissing;
      if (auto failure = set_host_from_buffer()) return failure;
      state_ = State::kPort;
      return std::nullopt;
    }
    if (ends_authority(c)) {
      --pointer_;
      if (special_ && buffer_.empty()) return ValidationError::kHostMissing;
      if (auto failure = set_host_from_buffer()) return failure;
      state_ = State::kDone;
      return std::nullopt;
    }
    if (c == U'[') inside_brackets_ = true;
    if (c == U']') inside_brackets_ = false;
    buffer_.push_back(c);
    return std::nullopt;
  }

  std::optional<ValidationError> port_state(char32_t c) {
    if (is_ascii_digit(c)) {
      // Leading zeros are allowed, so keep the value rather than the digits.
      port_ = std::min<std::uint32_t>((port_.value_or(0) * 10) + (c - U'0'), kPortLimit);
      return std::nullopt;
    }
    if (ends_authority(c)) {
      if (port_ && *port_ > 65535) return ValidationError::kPortOutOfRange;
      state_ = State::kDone;
      return std::nullopt;
    }
    return ValidationError::kPortInvalid;
  }

  std::optional<ValidationError> file_state(char32_t c) {
    scheme_ = U"file";
    host_.clear();
    if (c == U'/' || c == U'\\') {
      state_ = State::kFileSlash;
    } else {
      state_ = State::kDone;
    }
    return std::nullopt;
  }

  std::optional<ValidationError> file_slash_state(char32_t c) {
    state_ = (c == U'/' || c == U'\\') ? State::kFileHost : State::kDone;
    return std::nullopt;
  }

  std::optional<ValidationError> file_host_state(char32_t c) {
    if (c != kEof && c != U'/' && c != U'\\' && c != U'?' && c != U'#') {
      buffer_.push_back(c);
      return std::nullopt;
    }
    --pointer_;
    // "file://C:/" names a drive, not a host: the host stays empty.
    if (!is_windows_drive_letter(buffer_) && !buffer_.empty()) {
      if (auto failure = set_host_from_buffer()) return failure;
      if (host_ == "localhost") host_.clear();
    }
    state_ = State::kDone;
    return std::nullopt;
  }

  // Whether `c` ends the authority (and so the host and port) of the URL.
  bool ends_authority(char32_t c) const {
    return c == kEof || c == U'/' || c == U'?' || c == U'#' || (special_ && c == U'\\');
  }

  std::optional<ValidationError> set_host_from_buffer() {
    auto host = parse_host(buffer_, !special_);
    if (!host) return host.error();
    host_ = std::move(*host);
    buffer_.clear();
    return std::nullopt;
  }

  char32_t code_point_at(std::ptrdiff_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < input_.size() ? input_[index] : kEof;
  }

  bool remaining_starts_with(std::u32string_view text) const {
    const std::size_t next = static_cast<std::size_t>(pointer_ + 1);
    return next <= input_.size() && std::u32string_view(input_).substr(next).starts_with(text);
  }

  // Above every valid port, so a long run of digits cannot overflow.
  static constexpr std::uint32_t kPortLimit = 65536;

  std::u32string input_;
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::kSchemeStart;
  std::u32string buffer_;
  std::u32string scheme_;
  bool special_ = false;
  std::string host_;
  std::optional<std::uint32_t> port_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
};

}  // namespace

std::expected<SchemeAndHost, std::string> parse_scheme_and_host(std::string_view input) {
  auto parsed = BasicUrlParser(preprocess(input)).run();
  if (!parsed) return std::unexpected(std::string(describe(parsed.error())));
  return std::move(*parsed);
}

}  // namespace cxa::whatwg
