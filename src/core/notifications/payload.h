#pragma once
// The JSON document a "notification" event carries, and its decoder.

#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::notifications {

struct NotificationPayload {
  std::string title;
  std::string body;

  friend bool operator==(const NotificationPayload&, const NotificationPayload&) = default;
};

// Decodes one event's data text. Accepted: an object with the string members "title" and "body",
// each exactly once, in any order, other members ignored; or an array of exactly two strings
// (title, body). White space may surround the value; anything else after it is an error. Never
// throws.
//
// An error's text says what is wrong (naming the member for a missing, repeated or mistyped one)
// and ends with " at line L column C", where decoding stopped: L counts from 1, C is the number of
// bytes read on that line, as the JSON reader counts them in its own messages.
Result<NotificationPayload> parse_notification_payload(std::string_view data) noexcept;

}  // namespace tidewell::notifications
