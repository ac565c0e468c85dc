#pragma once
// Incremental UTF-8 decoding with replacement, as the WHATWG Encoding Standard's UTF-8 decoder does
// it (text/utf8.h does the same for a whole string at once).
//
// A sequence split across two feeds decodes exactly as if the bytes had arrived together, which the
// event-stream parser relies on to give the same events whatever the chunking of the response body.
// Each maximal invalid subpart becomes one U+FFFD, so the number of replacement characters matches
// what a browser would show for the same bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace tidewell::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 encoding of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

class Utf8Decoder {
 public:
  // Decodes one byte; calls sink(char32_t) for every scalar value it completes (zero, one or two:
  // a byte that breaks a pending sequence yields U+FFFD and is then decoded on its own).
  template <class Sink>
  void push(std::uint8_t byte, Sink&& sink) {
    if (needed_ == 0) {
      start(byte, sink);
      return;
    }
    if (byte < lower_ || byte > upper_) {
      reset();
      sink(kReplacementCharacter);
      start(byte, sink);
      return;
    }
    lower_ = 0x80;
    upper_ = 0xBF;
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    if (++seen_ == needed_) {
      const char32_t done = code_point_;
      reset();
      sink(done);
    }
  }

  // Ends the input: a sequence left incomplete becomes one U+FFFD.
  template <class Sink>
  void finish(Sink&& sink) {
    if (needed_ != 0) {
      reset();
      sink(kReplacementCharacter);
    }
  }

  // True when no multi-byte sequence is half read, so the next ASCII byte decodes to itself.
  bool idle() const noexcept { return needed_ == 0; }

 private:
  template <class Sink>
  void start(std::uint8_t byte, Sink& sink) {
    if (byte <= 0x7F) {
      sink(static_cast<char32_t>(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1;
      code_point_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      // E0 would start an overlong form below A0, ED a surrogate from A0 on.
      if (byte == 0xE0) lower_ = 0xA0;
      if (byte == 0xED) upper_ = 0x9F;
      needed_ = 2;
      code_point_ = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      // F0 would be overlong below 90, F4 beyond U+10FFFF from 90 on.
      if (byte == 0xF0) lower_ = 0x90;
      if (byte == 0xF4) upper_ = 0x8F;
      needed_ = 3;
      code_point_ = byte & 0x07;
    } else {
      sink(kReplacementCharacter);
    }
  }

  void reset() noexcept {
    code_point_ = 0;
    needed_ = 0;
    seen_ = 0;
    lower_ = 0x80;
    upper_ = 0xBF;
  }

  char32_t code_point_ = 0;
  int needed_ = 0;
  int seen_ = 0;
  std::uint8_t lower_ = 0x80;
  std::uint8_t upper_ = 0xBF;
};

}  // namespace tidewell::text
