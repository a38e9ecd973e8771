/*
 * Decides which proxy, if any, a request to a URL should take, working from two lookups passed in
 * rather than reading the environment itself. proxy_for_line splits the URL, picks a proxy
 * variable by scheme, falls back to the ALL_PROXY pair, and then lets the NO_PROXY list turn the
 * choice back into a direct connection. The remaining functions shorten a proxy URL for display,
 * build the user errors for proxy faults, and recognise those errors again by their codes. Nothing
 * here keeps state between calls.
 */
#include "http/line_proxy.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "core/redact.hpp"
#include "core/text.hpp"

namespace cxa::http {
namespace {

// A name's value as Codex sees it: the .env's when the file assigns it.
struct Seen {
  // None means neither place sets the name; an empty string means it is set but empty, and that
  // difference decides whether first_set goes on to the lower-case spelling.
  std::optional<std::string> value;
  ProxySource source = ProxySource::environment;
};

// An empty assignment in the file still hides the environment's value, because only an absent one
// falls through.
Seen lookup(std::string_view name, const EnvLookup& environment, const EnvLookup& env_file) {
  if (auto value = env_file(name)) return {std::move(value), ProxySource::codex_env_file};
  return {environment(name), ProxySource::environment};
}

// The first of UPPER and lower that is set, even when empty.
Seen first_set(std::string_view upper, std::string_view lower, const EnvLookup& environment,
               const EnvLookup& env_file) {
  // Spelling outranks place: HTTPS_PROXY from the environment wins over https_proxy from the file,
  // since both places are asked for the upper-case name first.
  Seen seen = lookup(upper, environment, env_file);
  if (seen.value) return seen;
  return lookup(lower, environment, env_file);
}

// A value of nothing but white space counts as no proxy, like an empty one.
bool usable(const Seen& seen) { return seen.value && !trim_unicode_space(*seen.value).empty(); }

struct UrlParts {
  std::string scheme;
  std::string host;
};

// Scheme and host of an absolute URL; the host without brackets.
UrlParts parts_of(std::string_view url) {
  // Without "://" both parts stay empty; proxy_for_line then takes the HTTPS branch, as it does
  // for every scheme but "http".
  UrlParts parts;
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return parts;
  parts.scheme = ascii_lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  // The authority is cut off first, so an '@' or ':' in the path or query cannot be mistaken for
  // user information or a port.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  // Brackets are handled before the port, since an IPv6 address has colons of its own:
  // "[::1]:8080" has its ']' at 4, so three characters from 1 give "::1".
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    parts.host =
        std::string(rest.substr(1, close == std::string_view::npos ? rest.size() : close - 1));
  } else {
    parts.host = std::string(rest.substr(0, rest.find(':')));
  }
  parts.host = ascii_lower(parts.host);
  return parts;
}

// The address comes back in host byte order, so that a mask shifted from the top covers the
// leading octets. inet_pton needs a terminated string, hence the copy of the view.
bool ipv4(std::string_view text, std::uint32_t& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, std::string(text).c_str(), &parsed) != 1) return false;
  address = ntohl(parsed.s_addr);
  return true;
}

bool ipv6(std::string_view text, std::array<unsigned char, 16>& address) {
  return inet_pton(AF_INET6, std::string(text).c_str(), address.data()) == 1;
}

// The entry and the host must be of the same family; a name or an entry of the other family parses
// in neither branch and gives false.
bool ip_entry_matches(std::string_view entry, std::string_view host) {
  std::string_view net = entry;
  std::optional<int> prefix;
  if (const std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
    net = entry.substr(0, slash);
    int bits = 0;
    for (const char c : entry.substr(slash + 1)) {
      // Testing before the multiplication keeps bits from overflowing on a long run of digits: it
      // never passes 1289 before the next digit is refused.
      if (c < '0' || c > '9' || bits > 128) return false;
      bits = bits * 10 + (c - '0');
    }
    prefix = bits;
  }
  if (net.starts_with('[') && net.ends_with(']')) net = net.substr(1, net.size() - 2);
  std::uint32_t host4 = 0;
  std::uint32_t net4 = 0;
  if (ipv4(host, host4) && ipv4(net, net4)) {
    const int bits = prefix.value_or(32);
    if (bits > 32) return false;
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (host4 & mask) == (net4 & mask);
  }
  std::array<unsigned char, 16> host6{};
  std::array<unsigned char, 16> net6{};
  if (ipv6(host, host6) && ipv6(net, net6)) {
    const int bits = prefix.value_or(128);
    if (bits > 128) return false;
    for (int i = 0; i < 16; ++i) {
      // Prefix bits still to compare from this byte on. For /20, bytes 0 and 1 are compared whole,
      // byte 2 has 4 left and uses mask 0xF0, and byte 3 ends the loop.
      const int left = bits - i * 8;
      if (left <= 0) break;
      const unsigned mask = left >= 8 ? 0xFFU : (0xFFU << (8 - left)) & 0xFFU;
      if ((host6[i] & mask) != (net6[i] & mask)) return false;
    }
    return true;
  }
  return false;
}

bool is_ip(std::string_view host) {
  std::uint32_t v4 = 0;
  std::array<unsigned char, 16> v6{};
  return ipv4(host, v4) || ipv6(host, v6);
}

}  // namespace

bool no_proxy_exempts(std::string_view no_proxy, std::string_view host_text) {
  std::string host = ascii_lower(host_text);
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  while (host.ends_with('.')) host.pop_back();
  const bool host_is_ip = is_ip(host);
  while (!no_proxy.empty()) {
    const std::size_t comma = no_proxy.find(',');
    const std::string entry = ascii_lower(trim_unicode_space(no_proxy.substr(0, comma)));
    // The entry is already copied, so the list can be shortened here, before any continue; this is
    // what ends the loop.
    no_proxy.remove_prefix(comma == std::string_view::npos ? no_proxy.size() : comma + 1);
    if (entry.empty()) continue;
    if (entry == "*") return true;
    // An IP host is compared by address only, never by the suffix rule for names below.
    if (host_is_ip) {
      if (ip_entry_matches(entry, host)) return true;
      continue;
    }
    std::string_view name = entry;
    if (name.starts_with('.')) name.remove_prefix(1);
    if (host == name) return true;
    // The character before the suffix must be a dot: with "example.com", "api.example.com" has one
    // at index 3 and matches, while "notexample.com" has 't' at index 2 and does not.
    if (host.size() > name.size() && host.ends_with(name) &&
        host[host.size() - name.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

LineProxy proxy_for_line(std::string_view url, const EnvLookup& environment,
                         const EnvLookup& env_file) {
  const UrlParts parts = parts_of(url);
  const bool https = parts.scheme != "http";
  Seen chosen = https ? first_set("HTTPS_PROXY", "https_proxy", environment, env_file)
                      : first_set("HTTP_PROXY", "http_proxy", environment, env_file);
  // The whole Seen is replaced, so the reported source follows the variable that was finally used.
  if (!usable(chosen)) chosen = first_set("ALL_PROXY", "all_proxy", environment, env_file);
  if (!usable(chosen)) return LineProxy{};
  const Seen no_proxy = first_set("NO_PROXY", "no_proxy", environment, env_file);
  if (no_proxy.value && no_proxy_exempts(*no_proxy.value, parts.host)) return LineProxy{};
  return LineProxy{.proxy = std::string(trim_unicode_space(*chosen.value)),
                   .source = chosen.source};
}

std::string proxy_address(std::string_view proxy_url) {
  std::string_view rest = proxy_url;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  return std::string(rest);
}

// The status appears only in the refused message. Unreachable leaves the switch for the final
// return, which also covers a value outside the enumerators.
AppError proxy_fault_error(ProxyFault fault, std::string_view proxy_address, long status,
                           std::string_view detail) {
  const std::string proxy(proxy_address);
  const std::string words = redact(detail);
  switch (fault) {
    case ProxyFault::refused:
      return AppError::user("proxy_refused",
                            "代理 " + proxy + " 拒绝连接这条线路（代理回答 HTTP " +
                                std::to_string(status) +
                                "）：请在代理软件中检查规则或节点是否可用，或移除环境代理。",
                            words);
    case ProxyFault::auth:
      return AppError::user("proxy_auth_required",
                            "代理 " + proxy +
                                " 要求身份验证（HTTP 407）：请在代理软件中允许本机免验证连接，"
                                "或移除环境代理。",
                            words);
    case ProxyFault::unreachable:
      break;
  }
  return AppError::user("proxy_unreachable",
                        "代理 " + proxy + " 没有响应：请打开代理软件，或移除环境代理。", words);
}

// The codes must stay the same as the literals in proxy_fault_error, as nothing else ties the two
// together.
bool is_proxy_fault(const AppError& error) {
  if (!error.is_user()) return false;
  const std::string_view code = error.code();
  return code == "proxy_unreachable" || code == "proxy_refused" || code == "proxy_auth_required";
}

}  // namespace cxa::http
