/*
 * Builds a repeatable list of URL strings, valid and broken, for comparing URL parsers. The list
 * opens with a fixed part, the whole URLs of kSeeds and then each entry of kHosts behind two
 * schemes, and goes on with random strings made by four generators. These draw pieces from the
 * tables through one shared Random, so each draw moves the state that later draws depend on.
 * Adding, dropping or reordering a draw or a table entry therefore changes the random strings that
 * follow, even for the same seed.
 */
#include "url_corpus.hpp"

#include <array>
#include <string_view>

namespace cxa::testing_url {

namespace {

using namespace std::string_view_literals;

// SplitMix64: small, fast and the same on every platform (unlike the
// standard distributions), so the corpus never changes under us.
class Random {
 public:
  // Any seed will do, zero included, because next() adds a constant before it mixes.
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    // The state just steps by an odd constant and wraps modulo 2^64, which is well defined for
    // unsigned values and visits every 64-bit state before repeating. The lines below scramble a
    // copy, so the mixing never feeds back into the state.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to bound - 1. The bound must not be zero, as that would divide by zero. The modulo
  // favours small results very slightly, which does not matter for bounds this far below 2^64.
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
  // Uses up one draw whether it hits or not. chance(20) is true for the values 0 to 19 out of 0 to
  // 99.
  bool chance(unsigned percent) { return below(100) < percent; }
  // Returns a copy of the item, which for these tables is a view of a string literal and stays
  // valid. The container must not be empty, since its size becomes the bound.
  template <class Container>
  auto pick(const Container& items) {
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array kSchemes = {
    "https"sv,   "HTTPS"sv, "hTtPs"sv, "http"sv, "HTTP"sv, "ftp"sv,    "ws"sv,
    "wss"sv,     "file"sv,  "FILE"sv,  "foo"sv,  "sc"sv,   "mailto"sv, "javascript"sv,
    "git+ssh"sv, "a-b.c"sv, "data"sv,  "urn"sv,  "x"sv,
};

// The ordinary separator is listed three times among fifteen entries, so a fifth of the picks use
// it and enough strings get as far as a host.
constexpr std::array kSeparators = {
    "://"sv,  "://"sv,   "://"sv,  ":"sv,     ":/"sv,     ":///"sv, ":\\\\"sv, ":\\/"sv,
    ":/\\"sv, "://\t"sv, ": //"sv, ":\n//"sv, "://///"sv, "//"sv,   "::"sv,
};

// Hosts as they might be written in a URL: the raw material of the corpus.
constexpr std::array kHosts = {
    // Plain names, case, dots.
    "api.deepseek.com"sv,
    "API.DeepSeek.COM"sv,
    "api.deepseek.com."sv,
    "api.deepseek.com.."sv,
    "a..b"sv,
    ".a"sv,
    "."sv,
    ".."sv,
    "localhost"sv,
    "LOCALHOST"sv,
    "a"sv,
    "-a-"sv,
    "a--b"sv,
    "ab--cd"sv,
    "x_y.example"sv,
    "example.com:"sv,
    "sub.api.deepseek.com"sv,
    "deepseek.com.evil.net"sv,
    // Internationalised names and their ASCII forms.
    "bücher.de"sv,
    "BÜCHER.de"sv,
    "xn--bcher-kva.de"sv,
    "XN--BCHER-KVA.DE"sv,
    "日本語.jp"sv,
    "例え.テスト"sv,
    "faß.de"sv,
    "xn--fa-hia.de"sv,
    "βόλος.com"sv,
    "ςσ.gr"sv,
    "ＡＢＣ．ｃｏｍ"sv,
    "a。b"sv,
    "a．b"sv,
    "a｡b"sv,
    "ex\u00adample.com"sv,
    "\u00ad"sv,
    "ﬀ.com"sv,
    "Ⅻ.com"sv,
    "\u2163.example"sv,
    "a\u200db"sv,
    "a\u200cb"sv,
    "\u0915\u094d\u200d\u0937.in"sv,
    "\u0645\u062b\u0627\u0644.\u0625\u062e\u062a\u0628\u0627\u0631"sv,
    "\u05d0\u05d1.com"sv,
    "a\u05d0.com"sv,
    "\u05d01.com"sv,
    "1\u05d0.com"sv,
    "\u0661\u0662.com"sv,
    "\u0661a"sv,
    "💩.la"sv,
    "xn--ls8h.la"sv,
    "\ufeffexample.com"sv,
    "exa\u0301mple.com"sv,
    "\u0301a"sv,
    "xn--"sv,
    "xn--a"sv,
    "xn--a.b"sv,
    "xn--zca"sv,
    "xn--abc-"sv,
    "xn--1"sv,
    "xn---"sv,
    "xn--nxasmq6b.com"sv,
    "xn--tda"sv,
    "xn--ls8h"sv,
    "XN--LS8H"sv,
    "xn--bcher-KVA"sv,
    "a.xn--"sv,
    "xn--pokxncvks"sv,
    "\u3002"sv,
    "a\u3002"sv,
    "\u2488.com"sv,
    "\u00c5"sv,
    "A\u030a"sv,
    "\u1100\u1161"sv,
    "\0"sv,
    "\uffff.com"sv,
    "\ufffd"sv,
    // Percent escapes, encoded dots.
    "api%2edeepseek%2ecom"sv,
    "api%2Edeepseek.com"sv,
    "%41pi.deepseek.com"sv,
    "b%C3%BCcher.de"sv,
    "b%c3%bccher.de"sv,
    "%zz"sv,
    "%"sv,
    "a%"sv,
    "a%2"sv,
    "%00"sv,
    "%25"sv,
    "%2541"sv,
    "%e2%80%8d"sv,
    "%ef%bc%a1"sv,
    "%ff"sv,
    "%C3"sv,
    "%31%32%37.0.0.1"sv,
    "%30x7f.1"sv,
    "a%20b"sv,
    "%2f"sv,
    "%3a"sv,
    "%40"sv,
    "%5b::1%5d"sv,
    "%e3%80%82"sv,
    // IPv4 in its many forms.
    "127.0.0.1"sv,
    "0x7f.1"sv,
    "0x7F.0.0.1"sv,
    "0177.0.0.1"sv,
    "2130706433"sv,
    "0x7f000001"sv,
    "017700000001"sv,
    "127.1"sv,
    "127.0.1"sv,
    "127.0.0.1."sv,
    "127.0.0.1.."sv,
    "256.0.0.1"sv,
    "1.2.3.256"sv,
    "1.2.65536"sv,
    "1.16777216"sv,
    "4294967295"sv,
    "4294967296"sv,
    "0x100000000"sv,
    "0xffffffff"sv,
    "1.2.3.4.5"sv,
    "1.2.3.4.5."sv,
    "0x"sv,
    "0x.0x"sv,
    "0X0"sv,
    "09"sv,
    "08.1"sv,
    "0.09"sv,
    "1..2"sv,
    "foo.1"sv,
    "foo.0x1f"sv,
    "foo.09"sv,
    "1.foo"sv,
    "foo.1."sv,
    "foo.0x"sv,
    "foo.0xg"sv,
    "999999999999999999999"sv,
    "0x99999999999999999999"sv,
    "00000000000000000000000001"sv,
    "1.2.3.08"sv,
    "0..0x300"sv,
    "１２７.０.０.１"sv,
    "127.0.0.1%2e"sv,
    "0x7f.0x0.0x0.0x1"sv,
    "-1.2.3.4"sv,
    "1.2.3.-4"sv,
    "+1.2.3.4"sv,
    " 1.2.3.4"sv,
    // IPv6.
    "[::1]"sv,
    "[::]"sv,
    "[1:0::]"sv,
    "[0:0:0:0:0:0:0:1]"sv,
    "[1:2:3:4:5:6:7:8]"sv,
    "[1:2:3:4:5:6:7:8:9]"sv,
    "[::ffff:1.2.3.4]"sv,
    "[::127.0.0.1]"sv,
    "[1::2::3]"sv,
    "[:1]"sv,
    "[1:]"sv,
    "[::1.2.3]"sv,
    "[::1.2.3.4.5]"sv,
    "[::1.2.3.256]"sv,
    "[::01.2.3.4]"sv,
    "[::1.02.3.4]"sv,
    "[FFFF::ABCD]"sv,
    "[0:0:1:0:0:0:0:0]"sv,
    "[1:0:0:2:0:0:0:3]"sv,
    "[1:0:0:2:0:0:3:0]"sv,
    "[::1%25eth0]"sv,
    "[::1"sv,
    "::1]"sv,
    "[]"sv,
    "["sv,
    "[1:2:3:4:5:6:7::]"sv,
    "[1::8]"sv,
    "[v1.x]"sv,
    "[::g]"sv,
    "[12345::]"sv,
    "[0001::]"sv,
    "[::ffff:7f00:1]"sv,
    "[1:2:3:4:5:6:1.2.3.4]"sv,
    "[1:2:3:4:5:6:7:1.2.3.4]"sv,
    "[::.1.2.3]"sv,
    "[::1.]"sv,
    "[::1.2..3]"sv,
    "[ ::1]"sv,
    "[::1]x"sv,
    "x[::1]"sv,
    "[::１]"sv,
    "[::1].example"sv,
    "[0:0::0:0:8]"sv,
    "[a:b:c:d:e:f:0:0]"sv,
    // Forbidden and odd code points.
    "a b"sv,
    "a<b"sv,
    "a>b"sv,
    "a^b"sv,
    "a|b"sv,
    "a%b"sv,
    "a\x7f"
    "b"sv,
    "a\x01"
    "b"sv,
    "a\x1f"
    "b"sv,
    "a\"b"sv,
    "a`b"sv,
    "a{b}"sv,
    "a*b"sv,
    "a'b"sv,
    "a;b"sv,
    "a=b"sv,
    "a,b"sv,
    "a!b"sv,
    "a$b"sv,
    "a&b"sv,
    "a(b)"sv,
    "a+b"sv,
    "a~b"sv,
    "a\u0080b"sv,
    "a\u00a0b"sv,
    "a\u2028b"sv,
    "a\ufff9b"sv,
    "a\ue000b"sv,
    "a\u3000b"sv,
    // Empty.
    ""sv,
};

// Each entry brings its own "@", so it can be put straight in front of a host. Some hold more than
// one "@", or characters that end the host elsewhere.
constexpr std::array kUserinfo = {
    "user@"sv,     "user:pass@"sv, "api.deepseek.com@"sv,
    "evil.com@"sv, "a@b@"sv,       ":@"sv,
    "@"sv,         "@@"sv,         "%40@"sv,
    "us er@"sv,    "u:p:q@"sv,     "[::1]@"sv,
    "\\@"sv,       "user:@"sv,     "ü@"sv,
};

// Each entry brings its own colon. 65535 is the largest port that fits in 16 bits and 65536 the
// first that does not.
constexpr std::array kPorts = {
    ":443"sv, ":0"sv,     ":8443"sv, ":65535"sv, ":65536"sv, ":99999999999"sv,
    ":-1"sv,  ":8a"sv,    ":"sv,     ": 80"sv,   ":0x50"sv,  ":00080"sv,
    "::80"sv, ":80:80"sv, ":８０"sv, ":1\t2"sv,  ":+1"sv,
};

constexpr std::array kTails = {
    "/"sv,   "/path"sv, "/a/b?c=d#e"sv, "?q"sv,   "#frag"sv, "\\x"sv,
    "/.."sv, "?a@b"sv,  "#@evil.com"sv, "/%2e"sv, "/C:/x"sv, "\\\\x"sv,
    "/@x"sv, "?"sv,     "#"sv,          "/ü"sv,   "/ /"sv,
};

constexpr std::array kWhitespace = {
    " "sv, "\t"sv, "\n"sv, "\r\n"sv, "\x01"sv, "\x1f"sv, "  \t"sv, "\u00a0"sv, "\u3000"sv, "\x7f"sv,
};

// Code points used for garbage and mutations.
constexpr std::array kCodePoints = {
    "a"sv,  "Z"sv,  "0"sv,    "7"sv,      "x"sv,      "."sv,      ":"sv,      "/"sv,
    "\\"sv, "@"sv,  "?"sv,    "#"sv,      "["sv,      "]"sv,      "%"sv,      " "sv,
    "\t"sv, "\n"sv, "\r"sv,   "\x01"sv,   "\x7f"sv,   "-"sv,      "+"sv,      "^"sv,
    "|"sv,  "<"sv,  ">"sv,    "\""sv,     "~"sv,      "_"sv,      "ü"sv,      "ß"sv,
    "ς"sv,  "。"sv, "．"sv,   "\u200d"sv, "\u200c"sv, "\u00ad"sv, "ﬀ"sv,      "Ⅻ"sv,
    "א"sv,  "ب"sv,  "١"sv,    "🙂"sv,   "\ufeff"sv, "\0"sv,     "\u0301"sv, "Ａ"sv,
    "ǅ"sv,  "İ"sv,  "xn--"sv, "0x"sv,     "%2e"sv,    "%41"sv,    "%c3%bc"sv,
};

// Hand-picked whole URLs, beyond what the combinations reach.
constexpr std::array kSeeds = {
    "https://api.deepseek.com/"sv,
    "HTTPS://API.DEEPSEEK.COM/v1"sv,
    "https:api.deepseek.com"sv,
    "https:/api.deepseek.com"sv,
    "https:\\\\api.deepseek.com"sv,
    "https:///api.deepseek.com"sv,
    "https://api.deepseek.com\\@evil.com/"sv,
    "https://evil.com\\@api.deepseek.com/"sv,
    "https://api.deepseek.com#@evil.com"sv,
    "https://api.deepseek.com?@evil.com"sv,
    "https://user:pa:ss@api.deepseek.com:8443/x?y#z"sv,
    "  https://api.deepseek.com  "sv,
    "\t\nhttps://api.\tdeep\nseek.com\r"sv,
    "https://api.deepseek.com:443"sv,
    "https://api.deepseek.com:0443"sv,
    "https://@api.deepseek.com"sv,
    "https://@"sv,
    "https://"sv,
    "https:"sv,
    "https"sv,
    "://api.deepseek.com"sv,
    "//api.deepseek.com"sv,
    "/path"sv,
    ""sv,
    " "sv,
    "not a url"sv,
    "api.deepseek.com"sv,
    "1https://a"sv,
    "ht tps://a"sv,
    "ht+tps://a"sv,
    "h:/"sv,
    "a:"sv,
    "a:b"sv,
    "file:"sv,
    "file:/"sv,
    "file://"sv,
    "file:///"sv,
    "file://localhost/x"sv,
    "file://LOCALHOST/x"sv,
    "file://localhost./x"sv,
    "file://C:/x"sv,
    "file://c|/x"sv,
    "file:///C:/x"sv,
    "file:C:/x"sv,
    "file://host/C:/x"sv,
    "file://1.2.3.4/"sv,
    "file://[::1]/"sv,
    "file://a:1/"sv,
    "file://xn--/"sv,
    "file://ü/"sv,
    "file://%41/"sv,
    "file:\\\\host\\share"sv,
    "file://host?q"sv,
    "file://host#f"sv,
    "file://C|"sv,
    "file://C:"sv,
    "file://ab:/"sv,
    "foo://[::1]:8080"sv,
    "foo://a b"sv,
    "foo://ÄB"sv,
    "foo://%41"sv,
    "foo://a\\b"sv,
    "foo://a^b"sv,
    "foo://@"sv,
    "foo://"sv,
    "foo://:1"sv,
    "foo://a:"sv,
    "foo://a:b"sv,
    "foo:///x"sv,
    "foo:/x"sv,
    "foo:x"sv,
    "foo://\x01/"sv,
    "foo://a\x7f"
    "b"sv,
    "foo://a%zz"sv,
    "foo://[v1.x]"sv,
    "foo://a[b]"sv,
    "foo://0x7f.1"sv,
    "foo://EXAMPLE.com"sv,
    "mailto:api.deepseek.com"sv,
    "javascript:alert(1)"sv,
    "javascript://api.deepseek.com/%0a"sv,
    "ws://a:65536"sv,
    "wss://[::1]:443"sv,
    "ftp://a:21"sv,
    "http://a:80"sv,
    "https://\0/"sv,
    "https://a\0b/"sv,
    "https://a/\0"sv,
    "https://%E2%80%AE.com"sv,
    "https://\u202e.com"sv,
    "https://xn--ls8h.la:8443"sv,
    "https://0x7f.1:65535/"sv,
    "https://[0::1]:0/"sv,
    "https://1.2.3.4:65536/"sv,
};

// Makes one to three small edits, each at a random place in the text as the previous edit left it.
// An edit that does not suit its place is dropped, so the result can equal the input.
std::string mutate(Random& random, std::string text) {
  const std::size_t mutations = 1 + random.below(3);
  for (std::size_t i = 0; i < mutations; ++i) {
    // Positions are byte offsets; moving off a character boundary would make
    // the text invalid UTF-8, so only ASCII positions are touched.
    std::size_t at = text.empty() ? 0 : random.below(text.size() + 1);
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    // 0 inserts, 1 erases and 2 replaces. Empty text can only be inserted into. An insertion may
    // also land at the very end or before a multi-byte character, as neither splits one. In "ü@"
    // (C3 BC 40), for example, offset 1 has already been moved on to 2.
    const std::size_t kind = random.below(3);
    if (kind == 0 || text.empty()) {
      text.insert(at, random.pick(kCodePoints));
    } else if (kind == 1 && at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) {
      // Erasing a single byte is right only for an ASCII character. At a longer character kind 1
      // falls through to the next branch, whose same test fails, and the text stays as it is.
      text.erase(at, 1);
    } else if (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) {
      // One byte goes out, but the piece put in may be longer, such as "xn--" or a multi-byte
      // character.
      text.replace(at, 1, random.pick(kCodePoints));
    }
  }
  return text;
}

std::string flip_case(Random& random, std::string text) {
  for (char& c : text) {
    // Upper and lower case ASCII letters differ in bit 0x20, so 'a' (0x61) becomes 'A' (0x41) and
    // back. Bytes of multi-byte characters fail both range tests. The draw comes first, so each
    // byte uses one, letter or not.
    if (random.chance(40) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
  }
  return text;
}

// Puts a URL together from left to right, for example "https", "://", "user@", "127.1", ":443" and
// "/path". Scheme, separator and host are always there, although the host entry may be empty; the
// other parts are optional.
std::string structured(Random& random) {
  std::string text;
  text += random.pick(kSchemes);
  text += random.pick(kSeparators);
  if (random.chance(20)) text += random.pick(kUserinfo);
  std::string host(random.pick(kHosts));
  if (random.chance(25)) host = flip_case(random, host);
  // Mutation comes after the case flip, so the pieces it inserts keep their case. It sees the host
  // alone, which leaves scheme and separator intact.
  if (random.chance(15)) host = mutate(random, host);
  text += host;
  if (random.chance(25)) text += random.pick(kPorts);
  if (random.chance(40)) text += random.pick(kTails);
  // Leading and trailing whitespace are drawn separately, so about one string in a hundred has
  // both.
  if (random.chance(10)) text = std::string(random.pick(kWhitespace)) + text;
  if (random.chance(10)) text += random.pick(kWhitespace);
  return text;
}

// Chains one to four entries of kHosts into a longer host, which reaches mixtures the table lacks,
// such as a number after a name or an "xn--" label in the middle.
std::string joined_labels(Random& random) {
  std::string host;
  const std::size_t labels = 1 + random.below(4);
  for (std::size_t i = 0; i < labels; ++i) {
    // Mostly a dot, but about one time in seven a random piece, which may merge two labels or cut
    // the host short, as "/" does.
    if (i != 0) host += random.chance(85) ? "." : std::string(random.pick(kCodePoints));
    std::string label(random.pick(kHosts));
    if (random.chance(50)) label = label.substr(0, label.find('.'));
    host += label;
  }
  if (random.chance(20)) host += ".";
  return std::string(random.chance(80) ? "https://" : "foo://") + host + "/";
}

// Strings up to 15 random pieces together, possibly none, so the result may be empty. Half of them
// get a scheme and a colon in front, as loose pieces would seldom form a scheme by themselves.
std::string garbage(Random& random) {
  std::string text;
  const std::size_t length = random.below(16);
  for (std::size_t i = 0; i < length; ++i) text += random.pick(kCodePoints);
  if (random.chance(50)) text = std::string(random.pick(kSchemes)) + ":" + text;
  return text;
}

}  // namespace

// Returns the fixed strings plus exactly random_count random ones. Duplicates are kept. With the
// same seed, a larger count only adds strings at the end.
std::vector<std::string> url_corpus(std::uint64_t seed, std::size_t random_count) {
  std::vector<std::string> corpus;
  for (std::string_view text : kSeeds) corpus.emplace_back(text);
  // Every host once behind each of the two schemes that matter most.
  for (std::string_view host : kHosts) {
    // Building the string from the view keeps its length, so a host that holds a NUL character
    // goes in whole.
    corpus.push_back("https://" + std::string(host) + "/");
    corpus.push_back("foo://" + std::string(host) + "/");
  }
  Random random(seed);
  // Each round adds one string, and the fixed part is counted in the bound, so random_count of
  // zero skips the loop.
  while (corpus.size() < kSeeds.size() + 2 * kHosts.size() + random_count) {
    // Out of twenty, 12 go to structured, 3 to joined_labels, 2 to garbage and 3 to mutated seeds,
    // that is 60, 15, 10 and 15 percent.
    const std::size_t kind = random.below(20);
    if (kind < 12) {
      corpus.push_back(structured(random));
    } else if (kind < 15) {
      corpus.push_back(joined_labels(random));
    } else if (kind < 17) {
      corpus.push_back(garbage(random));
    } else {
      corpus.push_back(mutate(random, std::string(random.pick(kSeeds))));
    }
  }
  return corpus;
}

}  // namespace cxa::testing_url
