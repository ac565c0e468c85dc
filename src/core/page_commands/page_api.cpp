/*
 * Looks commands up in kPageCommands and renders the same table as JavaScript, so each row yields
 * both a lookup result and a wrapper.
 */
#include "page_commands/page_api.h"

#include <algorithm>
#include <vector>

namespace tidewell::page_commands {

const PageCommand* find_page_command(std::string_view name) {
  const auto found = std::find_if(kPageCommands.begin(), kPageCommands.end(),
                                  [name](const PageCommand& command) { return command.name == name; });
  return found == kPageCommands.end() ? nullptr : &*found;
}

std::string page_api_script() {
  std::vector<std::string_view> apis;
  for (const PageCommand& command : kPageCommands) {
    // Keeps the order of first appearance and names each api once: a second const of the same name
    // would be a syntax error in the script.
    if (std::find(apis.begin(), apis.end(), command.api) == apis.end()) apis.push_back(command.api);
  }
  std::string script;
  for (const std::string_view api : apis) {
    script.append("  const ").append(api).append(" = Object.freeze({\n");
    for (const PageCommand& command : kPageCommands) {
      if (command.api != api) continue;
      // The table's text goes in unescaped, so a name must not contain a single quote. A row with
      // params "path" gives "(path) => invoke(...)".
      script.append("    ").append(command.method).append(": (").append(command.params).append(") => invoke('");
      script.append(command.name).append("', ").append(command.args).append("),\n");
    }
    script.append("  });\n");
  }
  script.append("  Object.defineProperty(window, '__TIDEWELL__', {\n    value: Object.freeze({invoke");
  for (const std::string_view api : apis) script.append(", ").append(api);
  script.append("}),\n    enumerable: false,\n  });\n");
  return script;
}

}  // namespace tidewell::page_commands
