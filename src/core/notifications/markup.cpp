/*
 * Escapes the body in one pass over its bytes, so text that is already escaped is escaped again
 * and shows literally.
 */
#include "notifications/markup.h"

namespace tidewell::notifications {

std::string escape_notification_markup(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (const char c : body) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tidewell::notifications
