#pragma once
// How many notifications the shell lets wait for the notification server's answer. Pages and the
// service's stream can ask for notifications faster than any server shows them; past this many
// unanswered calls a page's request is refused and a stream event is dropped, so the calls (and
// what they hold) never pile up without bound.

#include <cstddef>

namespace tidewell::notifications {

inline constexpr std::size_t kMaxNotificationsInFlight = 16;

}  // namespace tidewell::notifications
