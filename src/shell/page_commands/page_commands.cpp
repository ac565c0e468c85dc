/*
 * Answers a command from a hosted page by taking it through four checks in turn: the access
 * policy, the command table, the arguments and the number of notifications still unanswered. The
 * first check that fails replies with an error and ends the call. A request that passes them all
 * becomes a notification, and the page's reply then waits for the result of sending it.
 */
#include "page_commands/page_commands.h"

#include "config/app_context.h"
#include "notifications/categories.h"
#include "notifications/display.h"
#include "notifications/in_flight.h"
#include "page_commands/access_policy.h"
#include "page_commands/notify_command.h"
#include "page_commands/page_api.h"
#include "platform/notifications/desktop_notifications.h"

namespace tidewell::shell {

void handle_page_command(const platform::AppHandle& app, std::string_view window_label, std::string_view command,
                         std::string_view args_json, const platform::PageCommandSender& sender,
                         platform::WindowSettings::PageReply reply) {
  const page_commands::CommandSender from{window_label, sender.document_url, sender.top_level, sender.view_url};
  if (!page_commands::is_command_allowed_from(app->context().access, command, from)) {
    reply(Error{"command not allowed"});
    return;
  }
  const page_commands::PageCommand* known = page_commands::find_page_command(command);
  // The null test comes first because it guards the member read. Past this point the command's
  // name is not looked at again: whatever gets through is handled as a notification, so a second
  // carried-out command needs its own branch here.
  if (known == nullptr || !known->carried_out) {
    reply(Error{"command not available"});
    return;
  }
  auto text = page_commands::notification_text(args_json);
  if (!text) {
    reply(Error{text.error()});
    return;
  }
  // A page cannot make the shell queue notification calls without bound: while the server has this
  // many notifications to answer, further page requests are refused.
  if (app->notifications().in_flight() >= notifications::kMaxNotificationsInFlight) {
    reply(Error{"too many notifications are waiting for the notification server"});
    return;
  }
  app->notifications().show({.title = std::move(text.value().title),
                             .body = std::move(text.value().body),
                             .on_click = present_main_window_on_click(app),
                             .category = std::string(notifications::kServiceCategory)},
                            [reply = std::move(reply)](const Status& sent) {
                              if (sent) {
                                // The notification has no value to give back, so success is the
                                // JSON text null.
                                reply(std::string("null"));
                              } else {
                                reply(Error{sent.error()});
                              }
                            });
}

}  // namespace tidewell::shell
