#pragma once
// Desktop notification servers that announce "body-markup" read a small subset of XML markup in
// the body; text meant as text must reach them escaped.

#include <string>
#include <string_view>

namespace tidewell::notifications {

// The body as a markup-reading server must receive it to show `body` as plain text.
std::string escape_notification_markup(std::string_view body);

}  // namespace tidewell::notifications
