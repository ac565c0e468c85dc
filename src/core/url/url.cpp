/*
 * Turns URL text, with an optional base, into one normalised string plus offsets, and reads or
 * changes URLs through those offsets. Url::parse() prepares the input, then Parser::run() calls
 * step() until it reports Done or an error; the states share one read position and append to the
 * same href. Offsets are recorded as each part is written, so the parts must be written in URL
 * order. finish() comes last because it may shift the path, query and fragment. The accessors
 * slice the href, while with_path() and with_single_query_pair() return a new Url.
 */
#include "url/url.h"

#include <charconv>

#include "text/utf8.h"
#include "url/form_urlencoded.h"
#include "url/host.h"
#include "url/text.h"

namespace tidewell::url {
namespace {

using namespace detail;

// Scheme kinds; the special ones change how almost every part of a URL is parsed.
enum SchemeType : std::uint8_t { kOther, kHttp, kHttps, kWs, kWss, kFtp, kFile };

// Expects a lower-case scheme without its ":". The Scheme state lowers it first, so "HTTP:"
// arrives here as "http". A scheme not listed is kOther, which makes the URL non-special.
SchemeType scheme_type_of(std::string_view scheme) noexcept {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return kWs;
      break;
    case 3:
      if (scheme == "wss") return kWss;
      if (scheme == "ftp") return kFtp;
      break;
    case 4:
      if (scheme == "http") return kHttp;
      if (scheme == "file") return kFile;
      break;
    case 5:
      if (scheme == "https") return kHttps;
      break;
    default: break;
  }
  return kOther;
}

// -1 means no default. It cannot equal a parsed port, so a port on a scheme such as "foo" is
// written out, while ":443" on https is dropped by the Port state.
int default_port(std::uint8_t type) noexcept {
  switch (type) {
    case kHttp:
    case kWs: return 80;
    case kHttps:
    case kWss: return 443;
    case kFtp: return 21;
    default: return -1;
  }
}

// Leading and trailing C0 controls and spaces are dropped before parsing.
bool is_c0_or_space(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

// "C:" or "C|".
bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// A drive letter followed by nothing or by "/", "\", "?" or "#".
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  // "C:/x" and "C|?q" start with a drive letter; "C:x" does not and is an ordinary segment.
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Runs on segments that are already percent-encoded. "%" is not in the path set, so a "%2e" from
// the input arrives here unchanged and still counts as a dot.
bool is_single_dot_segment(std::string_view s) noexcept {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E'));
}
bool is_double_dot_segment(std::string_view s) noexcept {
  // Two dots, each written as "." or "%2e", can only have length 2, 4 or 6; "%2e%2E" is tested as
  // two halves of three.
  switch (s.size()) {
    case 2: return s == "..";
    case 4:  // ".%2e" or "%2e."
      return (s[0] == '.' && is_single_dot_segment(s.substr(1))) ||
             (s[3] == '.' && is_single_dot_segment(s.substr(0, 3)));
    case 6: return is_single_dot_segment(s.substr(0, 3)) && is_single_dot_segment(s.substr(3));
    default: return false;
  }
}

// Strips leading and trailing C0 controls and spaces, removes tabs and newlines anywhere, and
// replaces invalid UTF-8 by U+FFFD. Returns a view of `input` when nothing had to change, else of
// `storage`.
std::string_view preprocess(std::string_view input, std::string& storage, bool trim) {
  // Trimming cannot cut a multi-byte UTF-8 sequence, whose bytes are all 0x80 or above.
  // with_path() passes false, so spaces around a new path survive and are encoded as "%20".
  if (trim) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  }
  bool has_tab_or_newline = false;
  bool has_non_ascii = false;
  for (char c : input) {
    has_tab_or_newline |= is_tab_or_newline(c);
    has_non_ascii |= static_cast<unsigned char>(c) >= 0x80;
  }
  const bool needs_utf8_repair = has_non_ascii && !tidewell::text::is_valid_utf8(input);
  // Input that needs no change is not copied. The result points into either the input or the
  // storage, so the caller must keep both alive until parsing ends.
  if (!has_tab_or_newline && !needs_utf8_repair) return input;
  std::string cleaned;
  cleaned.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) cleaned.push_back(c);
  }
  if (needs_utf8_repair) {
    storage.clear();
    tidewell::text::append_utf8_replacing_invalid(storage, cleaned);
  } else {
    storage = std::move(cleaned);
  }
  return storage;
}

}  // namespace

// The basic URL parser, written as the standard's state machine. It writes the serialisation
// directly: the standard's components appear in the href in the order they are parsed, so each
// state appends to href_ and records offsets, and only the "/." that protects a path starting
// with "//" is inserted afterwards.
class Parser {
 public:
  // step() names each next state itself, so the order here has no effect. A state that moves on
  // without advancing p_ leaves the same character for the next one, as Relative does before Path.
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
    Done,
  };

  // Keeps a view of the text and a pointer to the base, so both must outlive the parser. With a
  // null base, input without a scheme fails with MissingScheme.
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  // Only fail() makes step() return nothing, and it sets error_ first, so error_ is meaningful
  // whenever the loop stops early. The parser is spent afterwards, since url_ is moved out.
  ParseResult run(State state) {
    while (state != State::Done) {
      const auto next = step(state);
      if (!next) return error_;
      state = *next;
    }
    finish();
    return std::move(url_);
  }

  // Re-parses the path of `url` from `new_path`, as the pathname setter does: '?' and '#' belong
  // to the path and are percent-encoded.
  static Url replace_path(const Url& url, std::string_view new_path) {
    Parser parser(new_path, nullptr);
    parser.state_override_ = true;
    Url& out = parser.url_;
    // Everything before the path is copied as it is, so its offsets stay valid. The new path is
    // then parsed onto the end, and the old query and fragment follow it.
    out.href_.assign(url.href_, 0, url.authority_end());
    out.scheme_end_ = url.scheme_end_;
    out.username_end_ = url.username_end_;
    out.host_start_ = url.host_start_;
    out.host_end_ = url.host_end_;
    out.port_ = url.port_;
    out.scheme_type_ = url.scheme_type_;
    out.has_host_ = url.has_host_;
    out.path_start_ = static_cast<std::uint32_t>(out.href_.size());
    State state = State::PathStart;
    while (state != State::Done) state = *parser.step(state);  // path parsing cannot fail
    const std::size_t tail = url.path_end();
    if (url.query_start_ != Url::npos) out.query_start_ = static_cast<std::uint32_t>(out.href_.size());
    if (url.fragment_start_ != Url::npos) {
      // The fragment keeps its distance from the end of the path: if the old path ended at 10, the
      // fragment began at 14 and the href is now 20 long, it starts at 20 + (14 - 10) = 24. This
      // must be computed before the tail is appended.
      out.fragment_start_ = static_cast<std::uint32_t>(out.href_.size() + (url.fragment_start_ - tail));
    }
    out.href_.append(url.href_, tail);
    // Needs the complete offsets: it decides afresh whether this path needs "/." and then shifts
    // the query and fragment too.
    parser.finish();
    return std::move(out);
  }

 private:
  using Step = std::optional<State>;

  static constexpr int kEof = -1;

  // Bytes come back as 0 to 255, so a byte 0xFF cannot be mistaken for kEof, which is -1.
  int c() const noexcept { return p_ < in_.size() ? static_cast<unsigned char>(in_[p_]) : kEof; }
  std::string_view remaining_after_c() const noexcept {
    return p_ + 1 < in_.size() ? in_.substr(p_ + 1) : std::string_view();
  }
  bool special() const noexcept { return url_.scheme_type_ != kOther; }
  bool is_file() const noexcept { return url_.scheme_type_ == kFile; }
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(url_.href_.size()); }

  Step fail(UrlError error) {
    error_ = error;
    return std::nullopt;
  }

  // --- Helpers that copy parts of the base URL ------------------------------------------------

  void set_scheme_from_base() {
    url_.href_.assign(base_->href_, 0, base_->scheme_end_ + 1);
    url_.scheme_end_ = base_->scheme_end_;
    url_.scheme_type_ = base_->scheme_type_;
  }

  // Credentials, host and port. The scheme has the same length as the base's, so the offsets
  // carry over unchanged.
  void copy_authority_from_base() {
    url_.has_host_ = base_->has_host_;
    if (base_->has_host_) {
      url_.href_.append(base_->href_, size(), base_->path_start_ - size());
      url_.username_end_ = base_->username_end_;
      url_.host_start_ = base_->host_start_;
      url_.host_end_ = base_->host_end_;
      url_.port_ = base_->port_;
    }
    begin_path();
  }

  void copy_path_from_base() {
    // A "/." inserted by finish() lies before the base's path_start_ and is not copied; finish()
    // adds it again if the new path needs it.
    url_.href_.append(base_->href_, base_->path_start_, base_->path_end() - base_->path_start_);
  }

  void copy_query_from_base() {
    if (base_->query_start_ == Url::npos) return;
    url_.query_start_ = size();
    const std::uint32_t end =
        base_->fragment_start_ != Url::npos ? base_->fragment_start_ : static_cast<std::uint32_t>(base_->href_.size());
    url_.href_.append(base_->href_, base_->query_start_, end - base_->query_start_);
  }

  // --- Helpers for the URL being built --------------------------------------------------------

  // An authority that is present but empty, as in "file:///x".
  void write_empty_host() {
    url_.href_.append("//");
    url_.has_host_ = true;
    url_.username_end_ = url_.host_start_ = url_.host_end_ = size();
    begin_path();
  }

  void begin_path() {
    // Without a host, the credential and host offsets collapse to the place right after the ":"
    // and give empty ranges. Call this before writing the first byte of the path, because
    // path_start_ is taken from the current end.
    if (!url_.has_host_) url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.scheme_end_ + 1;
    url_.path_start_ = size();
  }

  void start_query() {
    // The offset is that of the "?" itself and doubles as the flag that a query exists; query()
    // skips the "?" when it slices.
    url_.query_start_ = size();
    url_.href_.push_back('?');
  }
  void start_fragment() {
    url_.fragment_start_ = size();
    url_.href_.push_back('#');
  }

  // Runs to the end of the href, so it is exactly the path only until a query or fragment is
  // written. The view must not be kept across a change to href_.
  std::string_view path_so_far() const noexcept { return std::string_view(url_.href_).substr(url_.path_start_); }

  // Drops the last path segment, except a file URL's lone drive letter.
  void shorten_path() {
    const std::string_view path = path_so_far();
    if (path.empty()) return;
    // Size 3 is exactly "/C:", so ".." cannot leave the drive; "/C:/a" is longer and loses its
    // "/a".
    if (is_file() && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1))) return;
    // A non-empty path here starts with "/", so the search finds one: "/a/b" becomes "/a", and
    // "/a" becomes empty.
    url_.href_.resize(url_.path_start_ + path.rfind('/'));
  }

  // The standard's "Windows drive letter quirk": a file URL path whose first segment is a drive
  // letter keeps it even when resolved against "..".
  std::string_view base_first_segment() const noexcept {
    const std::string_view path =
        std::string_view(base_->href_).substr(base_->path_start_, base_->path_end() - base_->path_start_);
    if (path.empty()) return {};
    // For "/C:/a" the next slash is at 3, so two characters are taken after the first one: "C:".
    // The view points into the base, which does not change while url_ grows.
    const std::size_t next = path.find('/', 1);
    return path.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1);
  }

  // Inserts the "/." that keeps a path such as "//x" from reading as an authority when the URL
  // has no host.
  void finish() {
    // For "foo:/..//x" the dots vanish and leave the path "//x" at offset 4. The href becomes
    // "foo:/.//x" with path_start_ at 6, so path() still gives "//x", and parsing that href again
    // drops the "." segment and reaches the same path.
    Url& u = url_;
    if (!u.has_host_ && !u.opaque_path_ && path_so_far().size() >= 2 && u.href_[u.path_start_] == '/' &&
        u.href_[u.path_start_ + 1] == '/') {
      u.href_.insert(u.path_start_, "/.");
      u.path_start_ += 2;
      if (u.query_start_ != Url::npos) u.query_start_ += 2;
      if (u.fragment_start_ != Url::npos) u.fragment_start_ += 2;
    }
  }

  // A backslash counts as a slash for special schemes only. Authority, Host and Port share this
  // test, so they agree on where the authority stops.
  bool is_authority_end(int ch) const noexcept {
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special());
  }

  // --- The states -----------------------------------------------------------------------------

  Step step(State state) {
    switch (state) {
      case State::SchemeStart:
        return is_ascii_alpha(static_cast<char>(c())) && c() != kEof ? State::Scheme : State::NoScheme;

      case State::Scheme: {
        std::size_t i = p_;
        while (i < in_.size() &&
               (is_ascii_alpha(in_[i]) || is_ascii_digit(in_[i]) || in_[i] == '+' || in_[i] == '-' || in_[i] == '.')) {
          ++i;
        }
        // Nothing is written before the ":" is found, so NoScheme starts with an empty href_.
        // "a/b" stops at the "/" and is read as relative.
        if (i >= in_.size() || in_[i] != ':') {
          p_ = 0;  // not a scheme after all: start over
          return State::NoScheme;
        }
        url_.href_.reserve(in_.size() + 8);
        for (std::size_t k = p_; k < i; ++k) url_.href_.push_back(ascii_lower(in_[k]));
        url_.scheme_end_ = size();
        url_.href_.push_back(':');
        url_.scheme_type_ = scheme_type_of(std::string_view(url_.href_).substr(0, url_.scheme_end_));
        p_ = i + 1;
        if (is_file()) return State::File;
        if (special()) {
          // With a base of the same scheme "http:x" is a relative path; with another base or none,
          // "x" becomes the host.
          if (base_ && base_->scheme_type_ == url_.scheme_type_) return State::SpecialRelativeOrAuthority;
          return State::SpecialAuthoritySlashes;
        }
        if (c() == '/') {
          ++p_;
          return State::PathOrAuthority;
        }
        url_.opaque_path_ = true;
        begin_path();
        return State::OpaquePath;
      }

      case State::NoScheme:
        if (!base_ || (base_->opaque_path_ && c() != '#')) return fail(UrlError::MissingScheme);
        if (base_->opaque_path_) {
          // Only a fragment can be resolved against "mailto:x" and the like.
          const std::uint32_t keep = base_->fragment_start_ != Url::npos
                                         ? base_->fragment_start_
                                         : static_cast<std::uint32_t>(base_->href_.size());
          // Copies the whole base, offsets included, then cuts it before its old fragment so that
          // start_fragment() can write the new "#".
          url_ = *base_;
          url_.href_.resize(keep);
          url_.fragment_start_ = Url::npos;
          start_fragment();
          ++p_;
          return State::Fragment;
        }
        if (base_->scheme_type_ != kFile) return State::Relative;
        set_scheme_from_base();
        return State::File;

      case State::SpecialRelativeOrAuthority:
        // One slash is not enough for a new authority: "http:/x" against an http base is a path on
        // the base's host.
        if (c() == '/' && remaining_after_c().starts_with('/')) {
          p_ += 2;
          return State::SpecialAuthorityIgnoreSlashes;
        }
        return State::Relative;

      case State::PathOrAuthority:
        if (c() == '/') {
          ++p_;
          return State::Authority;
        }
        // The first slash is already consumed and path_state() writes its own, so "foo:/x" gets
        // the path "/x" and not "//x".
        begin_path();
        return State::Path;

      case State::Relative: {
        if (url_.href_.empty()) set_scheme_from_base();
        if (c() == '/' || (special() && c() == '\\')) {
          ++p_;
          return State::RelativeSlash;
        }
        copy_authority_from_base();
        copy_path_from_base();
        if (c() == '?') {
          start_query();
          ++p_;
          return State::Query;
        }
        if (c() == '#') {
          copy_query_from_base();
          start_fragment();
          ++p_;
          return State::Fragment;
        }
        if (c() != kEof) {
          shorten_path();
          return State::Path;
        }
        copy_query_from_base();
        return State::Done;
      }

      case State::RelativeSlash:
        // The first slash is already consumed. A second one starts a new authority, as in
        // "//other/x"; otherwise the input is an absolute path, so host and port come from the
        // base but its path does not.
        if (special() && (c() == '/' || c() == '\\')) {
          ++p_;
          return State::SpecialAuthorityIgnoreSlashes;
        }
        if (c() == '/') {
          ++p_;
          return State::Authority;
        }
        copy_authority_from_base();
        return State::Path;

      case State::SpecialAuthoritySlashes:
        if (c() == '/' && remaining_after_c().starts_with('/')) p_ += 2;
        return State::SpecialAuthorityIgnoreSlashes;

      case State::SpecialAuthorityIgnoreSlashes:
        while (c() == '/' || c() == '\\') ++p_;
        return State::Authority;

      case State::Authority: {
        // The userinfo ends at the last "@" before the end of the authority.
        std::size_t end = p_;
        while (!is_authority_end(end < in_.size() ? static_cast<unsigned char>(in_[end]) : kEof)) ++end;
        const std::string_view authority = in_.substr(p_, end - p_);
        // Searching from the right allows "@" in the userinfo: "a@b@h" has the username "a@b",
        // written as "a%40b", and the host "h".
        const std::size_t at = authority.rfind('@');
        url_.href_.append("//");
        url_.has_host_ = true;
        if (at != std::string_view::npos) {
          if (at + 1 == authority.size()) return fail(UrlError::HostMissing);
          const std::string_view userinfo = authority.substr(0, at);
          // The first colon splits, so "u:p:q" has the password "p:q", written as "p%3Aq". Without
          // a colon, substr(0, npos) takes the whole userinfo as username.
          const std::size_t colon = userinfo.find(':');
          const std::size_t start = size();
          percent_encode_append(url_.href_, userinfo.substr(0, colon), kUserinfoSet);
          url_.username_end_ = size();
          if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
            url_.href_.push_back(':');
            percent_encode_append(url_.href_, userinfo.substr(colon + 1), kUserinfoSet);
          }
          // Empty credentials leave no trace: "u:@h" is written as "u@h", and ":@h" as just "h",
          // without the "@".
          if (size() != start) url_.href_.push_back('@');
          p_ += at + 1;
        } else {
          url_.username_end_ = size();
        }
        url_.host_start_ = size();
        return State::Host;
      }

      case State::Host: {
        bool inside_brackets = false;
        std::size_t i = p_;
        for (; i < in_.size(); ++i) {
          const char ch = in_[i];
          // Colons inside brackets belong to an IPv6 address: in "[::1]:80" the scan stops at the
          // last colon only.
          if (ch == ':' && !inside_brackets) break;
          if (is_authority_end(static_cast<unsigned char>(ch))) break;
          if (ch == '[') inside_brackets = true;
          if (ch == ']') inside_brackets = false;
        }
        const std::string_view buffer = in_.substr(p_, i - p_);
        const bool port_follows = i < in_.size() && in_[i] == ':';
        if (buffer.empty() && (port_follows || special())) return fail(UrlError::HostMissing);
        // The host is appended straight to href_, so host_end_ can only be read afterwards.
        // Partial output from a failure is dropped, because run() then returns the error alone.
        if (auto error = parse_host(buffer, !special(), url_.href_)) return fail(*error);
        url_.host_end_ = size();
        if (port_follows) {
          p_ = i + 1;
          return State::Port;
        }
        p_ = i;
        begin_path();
        return State::PathStart;
      }

      case State::Port: {
        std::size_t i = p_;
        while (i < in_.size() && is_ascii_digit(in_[i])) ++i;
        if (!is_authority_end(i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof)) {
          return fail(UrlError::PortInvalid);
        }
        std::string_view digits = in_.substr(p_, i - p_);
        if (!digits.empty()) {
          while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
          unsigned value = 0;
          // Leading zeros are gone, so more than five digits is certainly above 65535. What
          // remains is at most 99999, which from_chars can store without overflow.
          if (digits.size() > 5) return fail(UrlError::PortOutOfRange);
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
          if (value > 65535) return fail(UrlError::PortOutOfRange);
          if (static_cast<int>(value) != default_port(url_.scheme_type_)) {
            url_.port_ = static_cast<std::int32_t>(value);
            url_.href_.push_back(':');
            url_.href_.append(std::to_string(value));
          }
        }
        p_ = i;
        begin_path();
        return State::PathStart;
      }

      case State::File:
        if (url_.href_.empty()) {
          url_.href_ = "file:";
          url_.scheme_end_ = 4;
          url_.scheme_type_ = kFile;
        }
        if (c() == '/' || c() == '\\') {
          ++p_;
          return State::FileSlash;
        }
        if (base_ && base_->scheme_type_ == kFile) {
          copy_authority_from_base();
          copy_path_from_base();
          if (c() == '?') {
            start_query();
            ++p_;
            return State::Query;
          }
          if (c() == '#') {
            copy_query_from_base();
            start_fragment();
            ++p_;
            return State::Fragment;
          }
          if (c() != kEof) {
            if (!starts_with_windows_drive_letter(in_.substr(p_))) {
              shorten_path();
            } else {
              url_.href_.resize(url_.path_start_);
            }
            return State::Path;
          }
          copy_query_from_base();
          return State::Done;
        }
        write_empty_host();
        return State::Path;

      case State::FileSlash:
        if (c() == '/' || c() == '\\') {
          ++p_;
          return State::FileHost;
        }
        if (base_ && base_->scheme_type_ == kFile) {
          copy_authority_from_base();
          const std::string_view first = base_first_segment();
          if (!starts_with_windows_drive_letter(in_.substr(p_)) && is_normalized_windows_drive_letter(first)) {
            url_.href_.push_back('/');
            url_.href_.append(first);
          }
        } else {
          write_empty_host();
        }
        return State::Path;

      case State::FileHost: {
        std::size_t i = p_;
        while (i < in_.size() && in_[i] != '/' && in_[i] != '\\' && in_[i] != '?' && in_[i] != '#') ++i;
        const std::string_view buffer = in_.substr(p_, i - p_);
        if (!state_override_ && is_windows_drive_letter(buffer)) {
          // "file://C:/x": the drive letter is the start of the path, not a host.
          write_empty_host();
          return State::Path;
        }
        url_.href_.append("//");
        url_.has_host_ = true;
        url_.username_end_ = url_.host_start_ = size();
        if (!buffer.empty()) {
          if (auto error = parse_host(buffer, false, url_.href_)) return fail(*error);
          if (std::string_view(url_.href_).substr(url_.host_start_) == "localhost") url_.href_.resize(url_.host_start_);
        }
        url_.host_end_ = size();
        p_ = i;
        begin_path();
        return State::PathStart;
      }

      case State::PathStart:
        if (special()) {
          if (c() == '/' || c() == '\\') ++p_;
          return State::Path;
        }
        if (!state_override_ && c() == '?') {
          start_query();
          ++p_;
          return State::Query;
        }
        if (!state_override_ && c() == '#') {
          start_fragment();
          ++p_;
          return State::Fragment;
        }
        if (c() != kEof) {
          if (c() == '/') ++p_;
          return State::Path;
        }
        if (state_override_ && !url_.has_host_) url_.href_.push_back('/');
        return State::Done;

      case State::Path: return path_state();

      case State::OpaquePath: {
        std::size_t i = p_;
        while (i < in_.size() && in_[i] != '?' && in_[i] != '#') ++i;
        std::string_view text = in_.substr(p_, i - p_);
        // A space right before "?" or "#" is escaped, so that removing the query or fragment
        // later cannot leave a trailing space that a re-parse would strip.
        const bool escape_last_space = i < in_.size() && !text.empty() && text.back() == ' ';
        if (escape_last_space) text.remove_suffix(1);
        // This set holds only control and non-ASCII bytes, so inner spaces and quotes of an opaque
        // path stay as written.
        percent_encode_append(url_.href_, text, kC0ControlSet);
        if (escape_last_space) url_.href_.append("%20");
        p_ = i;
        if (c() == '?') {
          start_query();
          ++p_;
          return State::Query;
        }
        if (c() == '#') {
          start_fragment();
          ++p_;
          return State::Fragment;
        }
        return State::Done;
      }

      case State::Query: {
        std::size_t i = p_;
        while (i < in_.size() && in_[i] != '#') ++i;
        // The special set adds the apostrophe: "?a'b" becomes "?a%27b" for http but stays as it is
        // for "foo".
        percent_encode_append(url_.href_, in_.substr(p_, i - p_), special() ? kSpecialQuerySet : kQuerySet);
        p_ = i;
        if (c() == '#') {
          start_fragment();
          ++p_;
          return State::Fragment;
        }
        return State::Done;
      }

      case State::Fragment:
        percent_encode_append(url_.href_, in_.substr(p_), kFragmentSet);
        p_ = in_.size();
        return State::Done;

      case State::Done: break;
    }
    return State::Done;
  }

  // The path state, one segment per round: the segment is written as "/segment" and taken back
  // when it turns out to be "." or "..".
  Step path_state() {
    while (true) {
      // For "a/../b" the first round leaves "/a", the second takes back "/.." and then "/a", and
      // the third writes "/b".
      const std::uint32_t segment_start = size();
      url_.href_.push_back('/');
      std::size_t i = p_;
      while (i < in_.size()) {
        const char ch = in_[i];
        if (ch == '/' || (ch == '\\' && special()) || (!state_override_ && (ch == '?' || ch == '#'))) break;
        ++i;
      }
      // When state_override_ is set, "?" and "#" reach this call and are escaped, so they cannot
      // later be read as the start of a query or fragment.
      percent_encode_append(url_.href_, in_.substr(p_, i - p_), kPathSet);
      p_ = i;
      const int ch = c();
      const bool slash = ch == '/' || (ch == '\\' && special());
      const std::string_view segment = std::string_view(url_.href_).substr(segment_start + 1);
      if (is_double_dot_segment(segment)) {
        url_.href_.resize(segment_start);
        shorten_path();
        // If a slash follows, the next round writes it. At the end it must be added here, so that
        // "a/b/.." gives "/a/" and not "/a".
        if (!slash) url_.href_.push_back('/');
      } else if (is_single_dot_segment(segment)) {
        url_.href_.resize(segment_start);
        if (!slash) url_.href_.push_back('/');
      } else if (is_file() && segment_start == url_.path_start_ && is_windows_drive_letter(segment)) {
        // Index 2 is past the "/" and the letter: "/C|" becomes "/C:". This is why shorten_path()
        // and base_first_segment()'s caller need to test for the ":" form only.
        url_.href_[segment_start + 2] = ':';
      }
      if (slash) {
        ++p_;
        continue;
      }
      if (ch == '?') {
        start_query();
        ++p_;
        return State::Query;
      }
      if (ch == '#') {
        start_fragment();
        ++p_;
        return State::Fragment;
      }
      return State::Done;
    }
  }

  std::string_view in_;
  // Each state advances it past what it has used. It may equal in_.size(), where c() gives kEof.
  std::size_t p_ = 0;
  const Url* base_;
  // Set by replace_path(), where only a path is parsed: "?" and "#" then lose their special
  // meaning.
  bool state_override_ = false;
  Url url_;
  UrlError error_ = UrlError::MissingScheme;
};

ParseResult Url::parse(std::string_view input, const Url* base) {
  // Must outlive the parser, since text may point into it.
  std::string storage;
  const std::string_view text = preprocess(input, storage, true);
  Parser parser(text, base);
  return parser.run(Parser::State::SchemeStart);
}

std::string_view describe(UrlError error) noexcept {
  switch (error) {
    case UrlError::MissingScheme: return "relative URL without a base URL to resolve it against";
    case UrlError::HostMissing: return "URL has no host where one is required";
    case UrlError::PortOutOfRange: return "URL port is above 65535";
    case UrlError::PortInvalid: return "URL port is not a number";
    case UrlError::HostInvalidCodePoint: return "URL host contains a forbidden character";
    case UrlError::DomainInvalidCodePoint: return "URL domain contains a forbidden character";
    case UrlError::DomainToAscii: return "URL domain is not a valid internationalised domain name";
    case UrlError::Ipv4Invalid: return "URL host ends in a number but is not an IPv4 address";
    case UrlError::Ipv6Unclosed: return "URL IPv6 address has no closing bracket";
    case UrlError::Ipv6Invalid: return "URL IPv6 address is malformed";
  }
  return "URL is invalid";
}

// The path ends where the next part begins. The query is tested first because it comes before the
// fragment when both exist.
std::uint32_t Url::path_end() const noexcept {
  if (query_start_ != npos) return query_start_;
  if (fragment_start_ != npos) return fragment_start_;
  return static_cast<std::uint32_t>(href_.size());
}

std::string_view Url::username() const noexcept {
  return std::string_view(href_).substr(username_start(), username_end_ - username_start());
}

std::string_view Url::password() const noexcept {
  // "user:pass@": the password runs from after the ":" to before the "@".
  if (username_end_ < host_start_ && href_[username_end_] == ':') {
    return std::string_view(href_).substr(username_end_ + 1, host_start_ - username_end_ - 2);
  }
  return {};
}

std::optional<std::string_view> Url::host() const noexcept {
  if (!has_host_) return std::nullopt;
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::optional<std::uint16_t> Url::port() const noexcept {
  // A negative port_ stands for no port. The Port state stores at most 65535, so the cast loses
  // nothing.
  if (port_ < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port_);
}

std::string_view Url::path() const noexcept {
  return std::string_view(href_).substr(path_start_, path_end() - path_start_);
}

std::optional<std::string_view> Url::query() const noexcept {
  if (query_start_ == npos) return std::nullopt;
  const std::uint32_t end = fragment_start_ != npos ? fragment_start_ : static_cast<std::uint32_t>(href_.size());
  return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const noexcept {
  if (fragment_start_ == npos) return std::nullopt;
  return std::string_view(href_).substr(fragment_start_ + 1);
}

bool Url::is_special() const noexcept { return scheme_type_ != kOther; }

std::string Url::origin() const {
  switch (scheme_type_) {
    case kHttp:
    case kHttps:
    case kWs:
    case kWss:
    case kFtp:
      // Scheme, "//", host and port are exactly the start of the href minus the credentials.
      return std::string(href_, 0, scheme_end_ + 3) + std::string(href_, host_start_, path_start_ - host_start_);
    case kOther:
      if (scheme() == "blob") {
        // A blob URL's origin is that of the URL it wraps, for http(s) only.
        const auto inner = Url::parse(path());
        if (inner && (inner->scheme_type_ == kHttp || inner->scheme_type_ == kHttps)) return inner->origin();
      }
      return "null";
    default: return "null";
  }
}

std::optional<std::string> first_query_value(const Url& url, std::string_view key) {
  const auto query = url.query();
  if (!query) return std::nullopt;
  // With duplicate names the first one wins. A missing query and a missing key both give an absent
  // result, while a key with an empty value gives an empty string.
  for (auto& [name, value] : form_urlencoded_parse(*query)) {
    if (name == key) return std::move(value);
  }
  return std::nullopt;
}

Url with_path(const Url& url, std::string_view new_path) {
  // An opaque path is not replaced: the caller gets an equal copy and no error.
  if (url.has_opaque_path()) return url;
  std::string storage;
  return Parser::replace_path(url, preprocess(new_path, storage, false));
}

Url with_single_query_pair(const Url& url, std::string_view key, std::string_view value) {
  const std::uint32_t path_end = url.path_end();
  Url out = url;
  // Cuts off the old query as well as the fragment, so the new pair replaces all earlier pairs
  // instead of joining them.
  out.href_.resize(path_end);
  out.query_start_ = path_end;
  out.href_.push_back('?');
  form_urlencoded_append(out.href_, key);
  out.href_.push_back('=');
  form_urlencoded_append(out.href_, value);
  out.fragment_start_ = Url::npos;
  // Read from url, because out has already lost its fragment. The text is in encoded form, so it
  // is appended as it stands.
  if (const auto fragment = url.fragment()) {
    out.fragment_start_ = static_cast<std::uint32_t>(out.href_.size());
    out.href_.push_back('#');
    out.href_.append(*fragment);
  }
  return out;
}

}  // namespace tidewell::url
