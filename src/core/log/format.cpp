#include "log/format.h"

#include <array>
#include <cstdio>
#include <string>

#include "text/utf8.h"

namespace tidewell::log {
namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kItalic = "\x1b[3m";

struct LevelStyle {
  std::string_view word;  // right-aligned in five characters
  std::string_view colour;
};

constexpr std::array<LevelStyle, 5> kLevels = {{
    {"TRACE", "\x1b[35m"},
    {"DEBUG", "\x1b[34m"},
    {" INFO", "\x1b[32m"},
    {" WARN", "\x1b[33m"},
    {"ERROR", "\x1b[31m"},
}};

void append_styled(std::string& out, std::string_view style, std::string_view text, bool colour) {
  if (!colour) {
    out += text;
    return;
  }
  out += style;
  out += text;
  out += kReset;
}

// The length of the well-formed UTF-8 sequence at the start of `rest`, or 0 when it is ill-formed.
std::size_t utf8_sequence_length(std::string_view rest) noexcept {
  const auto lead = static_cast<unsigned char>(rest.front());
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || rest.size() < length) return 0;
  return text::is_valid_utf8(rest.substr(0, length)) ? length : 0;
}

// A field value is written as it stands, except for control characters: a line feed or an escape
// sequence inside an error text (which can quote what a remote peer sent) would otherwise split the
// record or restyle the terminal, so they are written as visible escapes. That covers the C1
// controls too (U+0080 to U+009F; U+009B alone introduces a terminal escape sequence), written as
// \u0080 to \u009f, and the same values as stray bytes outside any UTF-8 sequence, which a terminal
// in an 8-bit mode reads as those controls, written as \x80 to \x9f.
void append_value(std::string& out, std::string_view whole) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string_view value = whole;
  if (value.size() > kMaxValueBytes) {
    std::size_t keep = kMaxValueBytes;
    // Back to the start of a character: never half a UTF-8 sequence before the mark.
    while (keep > 0 && (static_cast<unsigned char>(value[keep]) & 0xC0) == 0x80) --keep;
    value = value.substr(0, keep);
  }
  const auto append_hex = [&out](const char* prefix, unsigned char c) {
    out += prefix;
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  };
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(value.substr(i));
      if (length == 2 && c == 0xC2 && static_cast<unsigned char>(value[i + 1]) < 0xA0) {
        append_hex("\\u00", static_cast<unsigned char>(value[i + 1]));
      } else if (length != 0) {
        out += value.substr(i, length);
      } else if (c < 0xA0) {
        append_hex("\\x", c);
      } else {
        out += value[i];
      }
      i += length != 0 ? length : 1;
      continue;
    }
    if (c >= 0x20 && c != 0x7f) {
      out += value[i];
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      append_hex("\\x", c);
    }
    ++i;
  }
  if (value.size() < whole.size()) {
    out += "...[cut ";
    out += std::to_string(whole.size() - value.size());
    out += " bytes]";
  }
}

}  // namespace

std::string format_time(std::optional<Clock::time_point> now) {
  if (!now) return "<unknown time>";
  using namespace std::chrono;
  const auto micros = time_point_cast<microseconds>(*now);
  const auto days = floor<std::chrono::days>(micros);
  const year_month_day date{days};
  const hh_mm_ss time{micros - days};
  const int year = static_cast<int>(date.year());
  if (year < 0 || year > 9999) return "<unknown time>";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", year,
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<long long>(time.subseconds().count()));
  return buffer;
}

std::string format_line(std::optional<Clock::time_point> now, Level level, std::string_view target,
                        std::string_view message, std::initializer_list<Field> fields, bool colour) {
  const LevelStyle& style = kLevels[static_cast<size_t>(level)];
  std::string line;
  line.reserve(64 + target.size() + message.size());
  append_styled(line, kDim, format_time(now), colour);
  line += ' ';
  append_styled(line, style.colour, style.word, colour);
  line += ' ';
  std::string target_with_colon(target);
  target_with_colon += ':';
  append_styled(line, kDim, target_with_colon, colour);
  line += ' ';
  append_value(line, message);
  for (const Field& field : fields) {
    line += ' ';
    append_styled(line, kItalic, field.name, colour);
    append_styled(line, kDim, "=", colour);
    append_value(line, field.value);
  }
  line += '\n';
  return line;
}

}  // namespace tidewell::log
