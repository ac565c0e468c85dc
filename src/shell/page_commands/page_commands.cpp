#include "page_commands/page_commands.h"

#include <nlohmann/json.hpp>

#include "config/app_context.h"
#include "notifications/display.h"
#include "page_commands/access_policy.h"
#include "platform/desktop_notifications.h"

namespace tidewell {
namespace {

constexpr std::string_view kNotifyCommand = "plugin:notification|notify";
constexpr std::size_t kMaxPendingNotifications = 16;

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
                         std::string_view args_json, const platform::PageCommandSender& sender,
                         platform::WindowSettings::PageReply reply) {
  const CommandSender from{window_label, sender.document_url, sender.top_level, sender.view_url};
  if (!is_command_allowed_from(app->context().access, command, from)) {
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
  // A page cannot make the shell queue notification calls without bound: while the server has this
  // many notifications to answer, further page requests are refused.
  if (app->notifications().in_flight() >= kMaxPendingNotifications) {
    reply(Error{"too many notifications are waiting for the notification server"});
    return;
  }
  app->notifications().show({.title = std::move(text.value().first),
                             .body = std::move(text.value().second),
                             .on_click = notifications::present_main_window_on_click(app)},
                            [reply = std::move(reply)](const Status& sent) {
                              if (sent) {
                                reply(std::string("null"));
                              } else {
                                reply(Error{sent.error()});
                              }
                            });
}

}  // namespace tidewell
