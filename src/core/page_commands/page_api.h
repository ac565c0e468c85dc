#pragma once
// The page API: every command a hosted page can invoke over the page command bridge, where the
// page script offers it, and whether the shell carries it out. The page script's wrappers, the
// notify command and the access check all read this one list.

#include <array>
#include <string>
#include <string_view>

namespace tidewell::page_commands {

struct PageCommand {
  std::string_view name;    // the command's name on the bridge
  std::string_view api;     // offered as window.__TIDEWELL__.<api>.<method>
  std::string_view method;  //
  std::string_view params;  // the wrapper's parameters, as JavaScript
  std::string_view args;    // the arguments object it sends, as a JavaScript expression of them
  // Whether the shell carries the command out. The others are offered so that pages written for
  // the platform's full API get an answer, and the answer is "command not available".
  bool carried_out = false;
};

inline constexpr std::string_view kNotifyCommand = "plugin:notification|notify";

inline constexpr std::array<PageCommand, 10> kPageCommands{{
    {"plugin:deep-link|get_current", "deepLink", "getCurrent", "", "{}", false},
    {"plugin:deep-link|is_registered", "deepLink", "isRegistered", "protocol", "{protocol: String(protocol)}", false},
    {"plugin:deep-link|register", "deepLink", "register", "protocol", "{protocol: String(protocol)}", false},
    {"plugin:deep-link|unregister", "deepLink", "unregister", "protocol", "{protocol: String(protocol)}", false},
    {"plugin:notification|is_permission_granted", "notification", "isPermissionGranted", "", "{}", false},
    {"plugin:notification|request_permission", "notification", "requestPermission", "", "{}", false},
    {kNotifyCommand, "notification", "sendNotification", "options",
     "{options: typeof options === 'string' ? {title: options} : options}", true},
    {"plugin:opener|open_url", "opener", "openUrl", "url, openWith", "{url: String(url), with: openWith}", false},
    {"plugin:opener|open_path", "opener", "openPath", "path, openWith", "{path: String(path), with: openWith}", false},
    {"plugin:opener|reveal_item_in_dir", "opener", "revealItemInDir", "path", "{path: String(path)}", false},
}};

// The command named `name`, or nullptr when the page API has none.
const PageCommand* find_page_command(std::string_view name);

// The part of the page interface script that offers the commands: for each API a frozen object of
// wrappers, each calling `invoke(name, args)` (a function the script defines before it), and the
// global window.__TIDEWELL__ with `invoke` and the APIs.
std::string page_api_script();

}  // namespace tidewell::page_commands
