/*
 * Checks the notify arguments from the outside in, stopping at the first fault with its own error
 * text, and copies title and body into strings that outlive the parsed JSON.
 */
#include "page_commands/notify_command.h"

#include <nlohmann/json.hpp>

namespace tidewell::page_commands {

Result<NotificationText> notification_text(std::string_view args_json) {
  const auto args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
  // Malformed JSON parses to a discarded value, which is not an object, so it is refused here as
  // well.
  if (!args.is_object() || !args.contains("options") || !args["options"].is_object()) return Error{"invalid arguments"};
  const auto& options = args["options"];
  if (!options.contains("title") || !options["title"].is_string()) return Error{"a notification needs a title"};
  std::string body;
  if (options.contains("body")) {
    if (!options["body"].is_string()) return Error{"the body must be text"};
    body = options["body"].get<std::string>();
  }
  return NotificationText{options["title"].get<std::string>(), std::move(body)};
}

}  // namespace tidewell::page_commands
