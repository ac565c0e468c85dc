#pragma once
// URLs as the WHATWG URL Standard parses and serialises them.
//
// Deep links reach the shell as raw text (command line, the desktop's URL handler, other
// processes), and every URL decision compares parsed URLs exactly, so parsing must follow the
// standard's basic URL parser to the letter. A Url is immutable: it keeps its serialisation (href)
// and the offsets of its components, so the accessors are views into one string and copying a Url
// copies one allocation.
//
// Input is UTF-8 text. Bytes that are not valid UTF-8 are read as U+FFFD, as a UTF-8 decoder
// would, because the standard operates on Unicode scalar values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tidewell::url {

// Why an input is not a URL. These are the standard's validation errors that end parsing.
enum class UrlError : std::uint8_t {
  MissingScheme,           // relative input and no base URL, or a base with an opaque path
  HostMissing,             // "http://", "http://user@", "http://:80"
  PortOutOfRange,          // port above 65535
  PortInvalid,             // a port with something other than digits
  HostInvalidCodePoint,    // a forbidden code point in an opaque host
  DomainInvalidCodePoint,  // a forbidden code point in a domain
  DomainToAscii,           // IDNA processing rejected the domain
  Ipv4Invalid,             // a host that ends in a number but is no IPv4 address
  Ipv6Unclosed,            // "[" without "]"
  Ipv6Invalid,             // bracketed text that is no IPv6 address
};

// A fixed English display text for the log: lower-case start, no full stop.
std::string_view describe(UrlError error) noexcept;

class Url;
class ParseResult;

class Url {
 public:
  // Parses `input`, resolving it against `base` when one is given (the base must itself be a
  // parsed Url). Never throws for bad input: a failure comes back as an error value.
  static ParseResult parse(std::string_view input, const Url* base = nullptr);

  // The serialisation, with the fragment.
  const std::string& href() const noexcept { return href_; }
  // Lower-case scheme without the ":".
  std::string_view scheme() const noexcept { return std::string_view(href_).substr(0, scheme_end_); }
  std::string_view username() const noexcept;
  std::string_view password() const noexcept;
  // The serialised host: a domain, "1.2.3.4", "[::1]", an opaque host, or empty (file URLs and
  // non-special URLs written with "//" and no host). Absent when the URL has no host at all.
  std::optional<std::string_view> host() const noexcept;
  // Absent when no port was given or it is the scheme's default port.
  std::optional<std::uint16_t> port() const noexcept;
  // The serialised path ("/a/b", or the opaque path of "mailto:x@y").
  std::string_view path() const noexcept;
  // Without the leading "?" / "#"; absent and empty are different.
  std::optional<std::string_view> query() const noexcept;
  std::optional<std::string_view> fragment() const noexcept;

  bool is_special() const noexcept;
  bool has_opaque_path() const noexcept { return opaque_path_; }
  bool has_credentials() const noexcept { return host_start_ > username_start(); }

  // The ASCII serialisation of the URL's origin: "https://host[:port]" for http(s), ws(s) and
  // ftp, the inner URL's origin for blob:http(s), and "null" for every opaque origin.
  std::string origin() const;

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

 private:
  friend class Parser;
  friend Url with_path(const Url& url, std::string_view new_path);
  friend Url with_single_query_pair(const Url& url, std::string_view key, std::string_view value);

  static constexpr std::uint32_t npos = UINT32_MAX;

  // Only the parser makes URLs, so that every Url holds a valid serialisation.
  Url() = default;

  std::uint32_t username_start() const noexcept { return has_host_ ? scheme_end_ + 3 : scheme_end_ + 1; }
  std::uint32_t path_end() const noexcept;
  // Where the text that follows the scheme and precedes the path ends: the authority, if any.
  std::uint32_t authority_end() const noexcept { return has_host_ ? path_start_ : scheme_end_ + 1; }

  std::string href_;
  std::uint32_t scheme_end_ = 0;    // index of the ":" after the scheme
  std::uint32_t username_end_ = 0;  // end of the username
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t path_start_ = 0;
  std::uint32_t query_start_ = npos;     // index of "?"
  std::uint32_t fragment_start_ = npos;  // index of "#"
  std::int32_t port_ = -1;
  std::uint8_t scheme_type_ = 0;
  bool has_host_ = false;
  bool opaque_path_ = false;
};

// A Url or the reason the input is not one.
class ParseResult {
 public:
  ParseResult(Url url) : value_(std::move(url)) {}
  ParseResult(UrlError error) : value_(error) {}

  bool has_value() const noexcept { return value_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // Only valid when has_value().
  const Url& value() const& noexcept { return *std::get_if<Url>(&value_); }
  Url&& value() && noexcept { return std::move(*std::get_if<Url>(&value_)); }
  const Url& operator*() const& noexcept { return value(); }
  const Url* operator->() const noexcept { return std::get_if<Url>(&value_); }
  // Only valid when !has_value().
  UrlError error() const noexcept { return *std::get_if<UrlError>(&value_); }

 private:
  std::variant<Url, UrlError> value_;
};

// The value of the first pair named `key` in the URL's query, read with the
// application/x-www-form-urlencoded rules ("+" is a space, percent-escapes decoded). Absent when
// the URL has no query or no such pair.
std::optional<std::string> first_query_value(const Url& url, std::string_view key);

// `url` with its path replaced by `new_path`, parsed as the pathname setter does (dot segments
// resolved, "?" and "#" percent-encoded). Scheme, credentials, host, port, query and fragment are
// kept byte for byte. A URL with an opaque path has no path to replace and comes back unchanged.
Url with_path(const Url& url, std::string_view new_path);

// `url` with its query replaced by exactly one pair `key`=`value`, serialised as
// application/x-www-form-urlencoded. Everything else, the fragment included, is kept.
Url with_single_query_pair(const Url& url, std::string_view key, std::string_view value);

}  // namespace tidewell::url
