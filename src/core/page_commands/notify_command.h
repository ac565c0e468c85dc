#pragma once
// The page notification command's arguments, read into what the desktop notification shows.

#include <string>
#include <string_view>

#include "page_commands/page_api.h"
#include "util/result.h"

namespace tidewell::page_commands {

struct NotificationText {
  std::string title;
  std::string body;
};

// The notify command's arguments: {"options": {"title": "...", "body": "...", ...}}; the body may be
// left out. Other options (icon, tag, data...) are not shown. An error text the page can be told.
Result<NotificationText> notification_text(std::string_view args_json);

}  // namespace tidewell::page_commands
