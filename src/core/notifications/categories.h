#pragma once
// The category each kind of notification carries. The notification specification names the
// transfer categories; it has none for a calendar's messages, so those take a vendor category of
// the form it prescribes ("x-vendor.class").

#include <string_view>

namespace tidewell::notifications {

// What the service sends: reminders and messages from the calendar, over the stream or the page.
inline constexpr std::string_view kServiceCategory = "x-tidewell.calendar";
inline constexpr std::string_view kDownloadCompleteCategory = "transfer.complete";
inline constexpr std::string_view kDownloadFailedCategory = "transfer.error";

}  // namespace tidewell::notifications
