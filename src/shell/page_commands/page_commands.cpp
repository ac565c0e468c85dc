#include "page_commands/page_commands.h"

#include <nlohmann/json.hpp>
#include <thread>

#include "config/app_context.h"
#include "page_commands/access_policy.h"
#include "platform/desktop_notifications.h"

namespace tidewell {
namespace {

constexpr std::string_view kNotifyCommand = "plugin:notification|notify";

// The notify command's arguments: {"options": {"title": "...", "body": "...", ...}}; the body may
// be left out. Other options (icon, tag, data...) are not shown.
Result<std::pair<std::string, std::string>> notification_text(std::string_view args_json) {
  const auto args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
  if (!args.is_object() || !args.contains("options") || !args["options"].is_object()) return Error{"invalid arguments"};
  const auto& options = args["options"];
  if (!options.contains("title") || !options["title"].is_string()) return Error{"a notification needs a title"};
  std::string body;
  if (options.contains("body")) {
    if (!options["body"].is_string()) return Error{"the body must be text"};
    body = options["body"].get<std::string>();
  }
  return std::pair{options["title"].get<std::string>(), std::move(body)};
}

}  // namespace

void handle_page_command(const platform::AppHandle& app, std::string_view window_label, std::string_view command,
                         std::string_view args_json, std::string_view page_url,
                         platform::WindowSettings::PageReply reply) {
  const auto page = url::Url::parse(page_url);
  const bool local = page && page->scheme() == config::kAssetScheme;
  const CommandOrigin origin{window_label, page && !local ? &*page : nullptr};
  if (!is_command_allowed(app->context().access, command, origin)) {
    reply(Error{"command not allowed"});
    return;
  }
  if (command != kNotifyCommand) {
    reply(Error{"command not available"});
    return;
  }
  auto text = notification_text(args_json);
  if (!text) {
    reply(Error{text.error()});
    return;
  }
  // Showing waits for the notification server; the UI thread does not.
  try {
    std::thread([app, text = std::move(text).value(), reply = std::move(reply)]() mutable {
      const Status shown = platform::show_desktop_notification(text.first, text.second);
      (void)app->post_to_main([shown, reply = std::move(reply)] {
        if (shown) {
          reply(std::string("null"));
        } else {
          reply(Error{shown.error()});
        }
      });
    }).detach();
  } catch (const std::system_error& e) {
    reply(Error{e.what()});
  }
}

}  // namespace tidewell
