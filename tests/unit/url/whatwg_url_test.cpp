// The basic URL parser as far as the outbound URL rule needs it: validity,
// scheme and serialised host. Expected values agree with Node's URL class
// (checked when the table was written), except the two rows marked below.

#include "url/whatwg_url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "url/whatwg_validation_error.hpp"

namespace {

using cxa::whatwg::ValidationError;

struct Expected {
  std::optional<ValidationError> failure;
  std::string scheme;
  std::string host;
};

Expected Parses(std::string scheme, std::string host) {
  return {std::nullopt, std::move(scheme), std::move(host)};
}
Expected Fails(ValidationError error) { return {error, {}, {}}; }

struct UrlCase {
  std::string input;
  Expected expected;
};

class ParseSchemeAndHostTest : public testing::TestWithParam<UrlCase> {};

TEST_P(ParseSchemeAndHostTest, DecidesValiditySchemeAndHost) {
  const UrlCase& c = GetParam();
  SCOPED_TRACE("input: " + c.input);
  const auto parsed = cxa::whatwg::parse_scheme_and_host(c.input);
  if (c.expected.failure) {
    ASSERT_FALSE(parsed.has_value()) << "parsed as " << parsed->scheme << " " << parsed->host;
    EXPECT_EQ(parsed.error(), cxa::whatwg::describe(*c.expected.failure));
  } else {
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->scheme, c.expected.scheme);
    EXPECT_EQ(parsed->host, c.expected.host);
  }
}

// Hex, octal and short forms; the last part fills the remaining bytes.
INSTANTIATE_TEST_SUITE_P(Ipv4, ParseSchemeAndHostTest,
                         testing::ValuesIn(std::vector<UrlCase>{
                             {"https://0x7f.1/", Parses("https", "127.0.0.1")},
                             {"https://0177.0.0.1/", Parses("https", "127.0.0.1")},
                             {"https://2130706433/", Parses("https", "127.0.0.1")},
                             {"https://127.0.1/", Parses("https", "127.0.0.1")},
                             {"https://4294967295/", Parses("https", "255.255.255.255")},
                             {"https://1.2.3.4./", Parses("https", "1.2.3.4")},
                             {"https://0x/", Parses("https", "0.0.0.0")},
                             {"https://0X.0x.0/", Parses("https", "0.0.0.0")},
                             {"https://1.foo/", Parses("https", "1.foo")},
                             {"https://1.2.0xffff/", Parses("https", "1.2.255.255")},
                             {"https://1.2.0x10000/", Fails(ValidationError::kIpv4OutOfRangePart)},
                             {"https://4294967296/", Fails(ValidationError::kIpv4OutOfRangePart)},
                             {"https://0x100000000/", Fails(ValidationError::kIpv4OutOfRangePart)},
                             {"https://999999999999999999999999/",
                              Fails(ValidationError::kIpv4OutOfRangePart)},
                             {"https://1.2.3.256/", Fails(ValidationError::kIpv4OutOfRangePart)},
                             {"https://256.1.1.1/", Fails(ValidationError::kIpv4OutOfRangePart)},
                             {"https://1.2.3.4.5/", Fails(ValidationError::kIpv4TooManyParts)},
                             {"https://foo.1/", Fails(ValidationError::kIpv4NonNumericPart)},
                             {"https://foo.09/", Fails(ValidationError::kIpv4NonNumericPart)},
                             {"https://foo.0x/", Fails(ValidationError::kIpv4NonNumericPart)},
                             {"https://1..2/", Fails(ValidationError::kIpv4NonNumericPart)},
                         }));

// Compression of the first longest zero run, embedded IPv4, every failure.
INSTANTIATE_TEST_SUITE_P(
    Ipv6, ParseSchemeAndHostTest,
    testing::ValuesIn(std::vector<UrlCase>{
        {"https://[0:0:0:0:0:0:0:1]/", Parses("https", "[::1]")},
        {"https://[1:0:0:2:0:0:0:3]/", Parses("https", "[1:0:0:2::3]")},
        {"https://[1:0:0:2:0:0:3:4]/", Parses("https", "[1::2:0:0:3:4]")},
        {"https://[0:0:1:0:0:0:0:0]/", Parses("https", "[0:0:1::]")},
        {"https://[1:2:3:4:0:6:7:8]/", Parses("https", "[1:2:3:4:0:6:7:8]")},
        {"https://[::ffff:1.2.3.4]/", Parses("https", "[::ffff:102:304]")},
        {"https://[1:2:3:4:5:6:1.2.3.4]/", Parses("https", "[1:2:3:4:5:6:102:304]")},
        {"https://[FFFF::ABCD]:8443/", Parses("https", "[ffff::abcd]")},
        {"https://[0001:0:0::]/", Parses("https", "[1::]")},
        {"https://[1:2:3:4:5:6:7::]/", Parses("https", "[1:2:3:4:5:6:7:0]")},
        {"https://[1::2::3]/", Fails(ValidationError::kIpv6MultipleCompression)},
        {"https://[:1]/", Fails(ValidationError::kIpv6InvalidCompression)},
        {"https://[1:2:3:4:5:6:7:8:9]/", Fails(ValidationError::kIpv6TooManyPieces)},
        {"https://[1:2:3]/", Fails(ValidationError::kIpv6TooFewPieces)},
        {"https://[1:]/", Fails(ValidationError::kIpv6InvalidCodePoint)},
        {"https://[12345::]/", Fails(ValidationError::kIpv6InvalidCodePoint)},
        {"https://[::1%25eth0]/", Fails(ValidationError::kIpv6InvalidCodePoint)},
        {"https://[::1.2.3]/", Fails(ValidationError::kIpv4InIpv6TooFewParts)},
        {"https://[::01.2.3.4]/", Fails(ValidationError::kIpv4InIpv6InvalidCodePoint)},
        {"https://[::1.2.3.256]/", Fails(ValidationError::kIpv4InIpv6OutOfRangePart)},
        {"https://[1:2:3:4:5:6:7:1.2.3.4]/", Fails(ValidationError::kIpv4InIpv6TooManyPieces)},
        {"https://[::1/", Fails(ValidationError::kIpv6Unclosed)},
        {"https://[::1]x/", Fails(ValidationError::kIpv6Unclosed)},
    }));

// Percent-decoding, IDNA (nontransitional, no hyphen or length checks) and
// the domain's forbidden code points.
INSTANTIATE_TEST_SUITE_P(
    Domain, ParseSchemeAndHostTest,
    testing::ValuesIn(std::vector<UrlCase>{
        {"https://Bücher.DE/", Parses("https", "xn--bcher-kva.de")},
        {"https://faß.de/", Parses("https", "xn--fa-hia.de")},
        {"https://ＡＢＣ．ｃｏｍ/", Parses("https", "abc.com")},
        {"https://a。b/", Parses("https", "a.b")},
        {"https://ex\u00adample.com/", Parses("https", "example.com")},
        {"https://XN--BCHER-KVA.de/", Parses("https", "xn--bcher-kva.de")},
        {"https://b%C3%BCcher.de/", Parses("https", "xn--bcher-kva.de")},
        {"https://api%2edeepseek%2Ecom/", Parses("https", "api.deepseek.com")},
        {"https://%31%32%37.1/", Parses("https", "127.0.0.1")},
        {"https://ab--cd.-a-.com/", Parses("https", "ab--cd.-a-.com")},
        {"https://a..b/", Parses("https", "a..b")},
        {"https://Example.COM./", Parses("https", "example.com.")},
        {"https://"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.xn--bcher-kva.de/",
         Parses("https",
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.xn--bcher-"
                "kva.de")},
        {"https://\u00ad/", Fails(ValidationError::kDomainToAscii)},
        {"https://a\u200db/", Fails(ValidationError::kDomainToAscii)},
        {"https://xn--/", Fails(ValidationError::kDomainToAscii)},
        {"https://%ff/", Fails(ValidationError::kDomainToAscii)},
        {"https://%zz/", Fails(ValidationError::kDomainInvalidCodePoint)},
        {"https://a%00b/", Fails(ValidationError::kDomainInvalidCodePoint)},
        {"https://a%2fb/", Fails(ValidationError::kDomainInvalidCodePoint)},
        {"https://a^b/", Fails(ValidationError::kDomainInvalidCodePoint)},
        // Node 20 accepts these two; UTS #46 with CheckBidi refuses the first
        // (an RTL letter in a label that starts with a Latin one), and the second
        // is an "xn--" label whose Punycode decodes to ASCII only.
        {"https://aא.com/", Fails(ValidationError::kDomainToAscii)},
        {"https://xn--abc-/", Fails(ValidationError::kDomainToAscii)},
        // Bytes that are not UTF-8 after percent-decoding become U+FFFD: no domain.
        {"https://b%C3cher.de/", Fails(ValidationError::kDomainToAscii)},
    }));

// User information up to the last "@", backslashes, ports, whitespace.
INSTANTIATE_TEST_SUITE_P(
    Authority, ParseSchemeAndHostTest,
    testing::ValuesIn(std::vector<UrlCase>{
        {"https://user:pa:ss@host:8443/p?q#f", Parses("https", "host")},
        {"https://a@b@c/", Parses("https", "c")},
        {"https://evil.example\\@api.deepseek.com/", Parses("https", "evil.example")},
        {"https://api.deepseek.com#@evil.example", Parses("https", "api.deepseek.com")},
        {"https:api.deepseek.com", Parses("https", "api.deepseek.com")},
        {"https:\\\\/\\api.deepseek.com", Parses("https", "api.deepseek.com")},
        {"https://@host/", Parses("https", "host")},
        {"https://host:/", Parses("https", "host")},
        {"https://host:0000443/", Parses("https", "host")},
        {"https://host@/", Fails(ValidationError::kHostMissing)},
        {"https://host:65536/", Fails(ValidationError::kPortOutOfRange)},
        {"https://host:99999999999999999999999/", Fails(ValidationError::kPortOutOfRange)},
        {"https://host:8a/", Fails(ValidationError::kPortInvalid)},
        {"https://host: 80/", Fails(ValidationError::kPortInvalid)},
        {"\t https://ho\nst/ \x01"
         "",
         Parses("https", "host")},
        {"https:///", Fails(ValidationError::kHostMissing)},
        {"https://:443/", Fails(ValidationError::kHostMissing)},
    }));

// Scheme syntax, and the opaque hosts of non-special schemes.
INSTANTIATE_TEST_SUITE_P(
    SchemeAndOpaqueHost, ParseSchemeAndHostTest,
    testing::ValuesIn(std::vector<UrlCase>{
        {"HtTpS://x/", Parses("https", "x")},
        {"git+ssh://h/p", Parses("git+ssh", "h")},
        {"1a://x", Fails(ValidationError::kMissingSchemeNonRelativeUrl)},
        {"a b://x", Fails(ValidationError::kMissingSchemeNonRelativeUrl)},
        {"", Fails(ValidationError::kMissingSchemeNonRelativeUrl)},
        {"api.deepseek.com", Fails(ValidationError::kMissingSchemeNonRelativeUrl)},
        {"//api.deepseek.com/", Fails(ValidationError::kMissingSchemeNonRelativeUrl)},
        {"mailto:x@y", Parses("mailto", "")},
        {"javascript://api.deepseek.com/%0aalert(1)", Parses("javascript", "api.deepseek.com")},
        {"foo://EXAMPLE.com/", Parses("foo", "EXAMPLE.com")},
        {"foo://ü/", Parses("foo", "%C3%BC")},
        {"foo://a%zz\x01"
         "\x7f"
         "/",
         Parses("foo", "a%zz%01%7F")},
        {"foo://0x7f.1/", Parses("foo", "0x7f.1")},
        {"foo://[::1]:8080/", Parses("foo", "[::1]")},
        {"foo://", Parses("foo", "")},
        {"foo:///x", Parses("foo", "")},
        {"foo://a b/", Fails(ValidationError::kHostInvalidCodePoint)},
        {"foo://a\\b/", Fails(ValidationError::kHostInvalidCodePoint)},
        {"foo://@/", Fails(ValidationError::kHostMissing)},
        {"foo://:1/", Fails(ValidationError::kHostMissing)},
        {"foo://a:b/", Fails(ValidationError::kPortInvalid)},
        // Input that is not UTF-8: each maximal broken sequence is one U+FFFD.
        {"foo://a\xE2\x82/", Parses("foo", "a%EF%BF%BD")},
        {"foo://\xED\xA0\x80/", Parses("foo", "%EF%BF%BD%EF%BF%BD%EF%BF%BD")},
        {"foo://\xEF\xBB\xBF"
         "a/",
         Parses("foo", "%EF%BB%BFa")},
        {"https://a\xFF.com/", Fails(ValidationError::kDomainToAscii)},
    }));

// "localhost" and drive letters leave a file URL's host empty.
INSTANTIATE_TEST_SUITE_P(File, ParseSchemeAndHostTest,
                         testing::ValuesIn(std::vector<UrlCase>{
                             {"file://localhost/x", Parses("file", "")},
                             {"file://LOCALHOST/x", Parses("file", "")},
                             {"file://host/C:/x", Parses("file", "host")},
                             {"file://C:/x", Parses("file", "")},
                             {"file://c|/x", Parses("file", "")},
                             {"file:C:/x", Parses("file", "")},
                             {"file:\\\\Host\\share", Parses("file", "host")},
                             {"file://1.2.3.4/", Parses("file", "1.2.3.4")},
                             {"file://[::1]/", Parses("file", "[::1]")},
                             {"file:", Parses("file", "")},
                             {"file://a:1/", Fails(ValidationError::kDomainInvalidCodePoint)},
                         }));

}  // namespace
