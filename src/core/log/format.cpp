#include "log/format.h"

#include <array>
#include <cstdio>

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

// A field value is written as it stands, except for control characters: a line feed or an escape
// sequence inside an error text (which can quote what a remote peer sent) would otherwise split the
// record or restyle the terminal, so they are written as visible escapes.
void append_value(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7f) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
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
