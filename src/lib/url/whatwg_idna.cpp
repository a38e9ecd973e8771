/*
 * Turns a domain into the ASCII form used for hosts. Plain ASCII names are only lower-cased, while
 * names with other characters or an "xn--" label go through ICU's UTS #46 conversion. Both routes
 * meet in the same final checks for an empty result and forbidden characters.
 */
#include "url/whatwg_idna.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

#include "core/text.hpp"
#include "url/whatwg_infra.hpp"

namespace cxa::whatwg {

namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaCloser>;

// The errors that UTS #46 reports only under CheckHyphens or VerifyDnsLength,
// both of which the URL Standard turns off.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether some dot-separated label begins with "xn--" in any case.
bool has_ace_prefixed_label(std::string_view domain) {
  std::size_t start = 0;
  for (;;) {
    // On the last label find gives npos, and substr cuts the oversized count to what is left. In
    // "a.xn--b" the first label is "a", then `start` is 2 and "xn--b" matches.
    const std::string_view label = domain.substr(start, domain.find('.', start) - start);
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
    const std::size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}

std::expected<std::string, ValidationError> uts46_to_ascii(std::string_view domain) {
  UErrorCode status = U_ZERO_ERROR;
  const UidnaPtr idna(uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
  if (U_FAILURE(status)) return std::unexpected(ValidationError::kDomainToAscii);

  // A first guess: 10 bytes get 64, 100 get 200. The caller's limit of 2^24 keeps the doubled size
  // within int32_t.
  std::string output(std::max<std::size_t>(domain.size() * 2, 64), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU does nothing when handed a status that already holds a failure, so it is cleared for the
    // second try.
    status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                               output.data(), static_cast<int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      // On overflow ICU still returns the full length needed, which sizes the one retry.
      output.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // `status` covers failures of the call; faults in the name itself are in `info.errors` while
    // `status` can still be a success, so both are tested.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
      return std::unexpected(ValidationError::kDomainToAscii);
    }
    output.resize(static_cast<std::size_t>(length));
    return output;
  }
  return std::unexpected(ValidationError::kDomainToAscii);
}

}  // namespace

std::expected<std::string, ValidationError> domain_to_ascii(std::string_view domain) {
  // ICU takes lengths as int32_t; no real host comes anywhere near this.
  if (domain.size() > (std::size_t{1} << 24)) {
    return std::unexpected(ValidationError::kDomainToAscii);
  }
  std::string result;
  if (is_ascii(domain) && !has_ace_prefixed_label(domain)) {
    // The standard's shortcut: for such input UTS #46 only lower-cases.
    result.reserve(domain.size());
    result += ascii_lower(domain);
  } else {
    auto converted = uts46_to_ascii(domain);
    if (!converted) return std::unexpected(converted.error());
    result = std::move(*converted);
    // ToASCII yields ASCII whenever it reports no error; anything else is not a domain.
    if (!is_ascii(result)) return std::unexpected(ValidationError::kDomainToAscii);
  }
  // Needed on both routes: an empty input takes the shortcut, and ICU's empty-label error is
  // masked out.
  if (result.empty()) return std::unexpected(ValidationError::kDomainToAscii);
  // Checked after conversion because mapping can create such characters: a full-width percent sign
  // becomes a plain one.
  for (const char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected(ValidationError::kDomainInvalidCodePoint);
    }
  }
  return result;
}

}  // namespace cxa::whatwg
