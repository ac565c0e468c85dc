#include "notifications/payload.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "text/utf8.h"

namespace tidewell::notifications {
namespace {

using json = nlohmann::json;

// " at line L column C" for a byte offset, counted as the JSON reader counts in its own messages:
// the line is one more than the line feeds read, the column the bytes read since the last one. The
// offset may lie one past the end when the reader stopped on the end of the input.
std::string position_text(std::string_view text, std::size_t offset) {
  const std::size_t read = std::min(offset, text.size());
  const std::string_view consumed = text.substr(0, read);
  const auto line = 1 + std::count(consumed.begin(), consumed.end(), '\n');
  const std::size_t last_feed = consumed.rfind('\n');
  const std::size_t column = last_feed == std::string_view::npos ? offset : offset - last_feed - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The reader's own message without its "[json.exception...] parse error at line.., column..: "
// prefix, so that the position can be put at the end like in every other error of this decoder.
// The message quotes the bytes last read, which need not be valid UTF-8.
std::string reader_message(std::string_view what) {
  std::size_t start = 0;
  if (const std::size_t column = what.find(", column "); column != std::string_view::npos) {
    if (const std::size_t colon = what.find(": ", column); colon != std::string_view::npos) {
      start = colon + 2;
    }
  } else if (what.starts_with("[json.exception.")) {
    if (const std::size_t close = what.find("] "); close != std::string_view::npos) start = close + 2;
  }
  return text::replace_invalid_utf8(what.substr(start));
}

// Follows the reader token by token. The SAX interface reports values but not where they end, and
// an error has to say where decoding stopped; each callback comes right after the reader has
// accepted its token, so walking the same token here lands exactly behind it. Only separators
// (white space, ':' and ',') lie between two reported tokens.
class TokenCursor {
 public:
  explicit TokenCursor(std::string_view text) : text_(text) {
    // The reader skips a leading UTF-8 byte order mark (which RFC 8259 lets a parser ignore).
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }

  void single_character() {
    skip_separators();
    ++pos_;
  }

  void literal(std::size_t length) {
    skip_separators();
    pos_ += length;
  }

  void string() {
    skip_separators();
    ++pos_;  // the opening quote
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '\\') {
        ++pos_;  // the escaped character can be neither a quote that ends the string nor a
                 // backslash
      } else if (c == '"') {
        return;
      }
    }
  }

  // The JSON number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  void number() {
    skip_separators();
    accept('-');
    if (!accept('0')) skip_digits();
    if (accept('.')) skip_digits();
    if (accept('e') || accept('E')) {
      if (!accept('+')) accept('-');
      skip_digits();
    }
  }

  std::size_t offset() const noexcept { return std::min(pos_, text_.size()); }

 private:
  void skip_separators() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ':' && c != ',') return;
      ++pos_;
    }
  }

  bool accept(char wanted) {
    if (pos_ < text_.size() && text_[pos_] == wanted) {
      ++pos_;
      return true;
    }
    return false;
  }

  void skip_digits() {
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// SAX handler that builds the payload while the reader goes, so that a repeated member is seen
// (a DOM would keep only one of the two) and decoding stops at the first error.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view text) : text_(text), cursor_(text) {}

  bool null() {
    cursor_.literal(4);
    return value("null", nullptr);
  }
  bool boolean(bool v) {
    cursor_.literal(v ? 4 : 5);
    return value("boolean", nullptr);
  }
  bool number_integer(json::number_integer_t /*unused*/) {
    cursor_.number();
    return value("number", nullptr);
  }
  bool number_unsigned(json::number_unsigned_t /*unused*/) {
    cursor_.number();
    return value("number", nullptr);
  }
  bool number_float(json::number_float_t /*unused*/, const json::string_t& /*unused*/) {
    cursor_.number();
    return value("number", nullptr);
  }
  bool string(json::string_t& s) {
    cursor_.string();
    return value("string", &s);
  }
  bool binary(json::binary_t& /*unused*/) {
    // JSON text has no binary values; only the binary formats of the reader produce them.
    return value("binary", nullptr);
  }

  bool start_object(std::size_t /*unused*/) {
    cursor_.single_character();
    return open("object", Root::Object);
  }
  bool start_array(std::size_t /*unused*/) {
    cursor_.single_character();
    return open("array", Root::Array);
  }

  bool key(json::string_t& name) {
    cursor_.string();
    if (depth_ != 1 || root_ != Root::Object) return true;
    if (name == "title") return claim(Member::Title, title_seen_, "title");
    if (name == "body") return claim(Member::Body, body_seen_, "body");
    member_ = Member::Other;
    return true;
  }

  bool end_object() {
    cursor_.single_character();
    if (--depth_ != 0) return true;
    if (!title_seen_) return fail("missing field `title`");
    if (!body_seen_) return fail("missing field `body`");
    return true;
  }

  bool end_array() {
    cursor_.single_character();
    if (--depth_ != 0) return true;
    if (elements_ != 2) {
      return fail("invalid length " + std::to_string(elements_) + ", expected an array of two strings (title, body)");
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& /*last_token*/, const nlohmann::detail::exception& ex) {
    error_ = reader_message(ex.what()) + position_text(text_, position);
    return false;
  }

  const std::optional<std::string>& error() const noexcept { return error_; }
  NotificationPayload take_payload() { return std::move(payload_); }

 private:
  enum class Root { None, Object, Array };
  enum class Member { Title, Body, Other };

  bool claim(Member member, bool& seen, std::string_view name) {
    if (seen) return fail("duplicate field `" + std::string(name) + "`");
    seen = true;
    member_ = member;
    return true;
  }

  bool open(std::string_view kind, Root root) {
    if (depth_ == 0) {
      root_ = root;
    } else if (depth_ == 1 && !value(kind, nullptr)) {
      return false;
    }
    ++depth_;
    return true;
  }

  // A value that starts at the current depth; `text` is set only for strings.
  bool value(std::string_view kind, json::string_t* text) {
    if (depth_ == 0) {
      return fail("invalid type: " + std::string(kind) +
                  ", expected an object with `title` and `body` or an array of two strings");
    }
    if (depth_ != 1) return true;  // inside a member that is ignored
    if (root_ == Root::Object) {
      if (member_ == Member::Other) return true;
      const bool title = member_ == Member::Title;
      if (text == nullptr) {
        return fail("invalid type: " + std::string(kind) + ", expected a string for field `" +
                    (title ? "title" : "body") + "`");
      }
      (title ? payload_.title : payload_.body) = std::move(*text);
      return true;
    }
    const std::size_t index = elements_++;
    if (index >= 2) return true;  // reported as a wrong length once the array is closed
    if (text == nullptr) {
      return fail("invalid type: " + std::string(kind) + ", expected a string for `" + (index == 0 ? "title" : "body") +
                  "` (array element " + std::to_string(index) + ")");
    }
    (index == 0 ? payload_.title : payload_.body) = std::move(*text);
    return true;
  }

  bool fail(std::string message) {
    error_ = std::move(message) + position_text(text_, cursor_.offset());
    return false;
  }

  std::string_view text_;
  TokenCursor cursor_;
  std::optional<std::string> error_;
  NotificationPayload payload_;
  Root root_ = Root::None;
  Member member_ = Member::Other;
  std::size_t depth_ = 0;
  std::size_t elements_ = 0;
  bool title_seen_ = false;
  bool body_seen_ = false;
};

// The JSON reader refuses a number a double cannot hold wherever it stands, but members other than
// `title` and `body` are to be ignored whatever their values. No number is ever used (one in place
// of a title, a body or the whole value is a type error whatever its size), so every number out of
// a double's range is written as 0 followed by spaces before decoding. The text keeps its length,
// so positions after the number stay where they were; an error at such a number itself ends right
// after its first character. Returns `data` itself when nothing needed rewriting.
std::string_view with_numbers_in_range(std::string_view data, std::string& rewritten) {
  std::size_t i = 0;
  bool copied = false;
  while (i < data.size()) {
    const char c = data[i];
    if (c == '"') {
      // Skip the string, escapes included; an unterminated one runs to the end.
      for (++i; i < data.size() && data[i] != '"'; ++i) {
        if (data[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < data.size() && (std::isdigit(static_cast<unsigned char>(data[end])) != 0 || data[end] == '.' ||
                                 data[end] == 'e' || data[end] == 'E' || data[end] == '+' || data[end] == '-')) {
      ++end;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(data.data() + i, data.data() + end, value);
    if (error == std::errc::result_out_of_range && stop == data.data() + end) {
      if (!copied) {
        rewritten.assign(data);
        copied = true;
      }
      rewritten.replace(i, end - i, "0" + std::string(end - i - 1, ' '));
    }
    i = end;
  }
  return copied ? std::string_view(rewritten) : data;
}

}  // namespace

Result<NotificationPayload> parse_notification_payload(std::string_view input) noexcept {
  try {
    std::string rewritten;
    const std::string_view data = with_numbers_in_range(input, rewritten);
    // Empty data gets the reader's words for any other input that ends before its value, said
    // here: the JSON library words this one case differently from version to version (3.11.3:
    // "attempting to parse an empty input"), and the error's text must not depend on which one the
    // build found.
    if (data.empty()) {
      return Error{"syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal" +
                   position_text(data, 1)};
    }
    PayloadReader reader(data);
    // Strict: after the value only white space may follow. Comments are not JSON.
    const bool ok = json::sax_parse(data.begin(), data.end(), &reader, json::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/false);
    if (reader.error()) return Error{*reader.error()};
    if (!ok) return Error{"malformed JSON" + position_text(data, data.size())};
    return reader.take_payload();
  } catch (const std::exception& e) {
    try {
      return Error{std::string("could not decode the payload: ") + e.what()};
    } catch (...) {
    }
  } catch (...) {
  }
  // Short enough for the string's inline buffer, so building it cannot fail for lack of memory.
  return Error{"decode failed"};
}

}  // namespace tidewell::notifications
