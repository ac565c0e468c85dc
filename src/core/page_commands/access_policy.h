#pragma once
// Which page commands a page may invoke over the page command bridge: the access grant compiled
// into the program, applied to the command's name, the window it comes from and the page asking.

#include <string_view>

#include "config/app_context.h"
#include "url/url.h"

namespace tidewell::page_commands {

// Where a command comes from: a page loaded from the network (its URL), or a page served from the
// embedded assets, which no grant covers.
struct CommandOrigin {
  std::string_view window_label;
  const url::Url* remote_page = nullptr;  // nullptr: a local (embedded) page
};

bool is_command_allowed(const config::AccessGrant& grant, std::string_view command, const CommandOrigin& origin);

// A command as the page command bridge received it: the sending document's own address and frame,
// and the address of the web view that holds it.
struct CommandSender {
  std::string_view window_label;
  std::string_view document_url;
  bool top_level = false;
  std::string_view view_url;
};

// Bound to its sender: only the top-level document may invoke a command, and its own address and
// the view's address must both be allowed. Either alone can be wrong: the view's address already
// reads the next page while the previous one still runs, and a document is not the window's page
// once the view has moved on. A URL that does not parse, or a page of the embedded assets, is never
// allowed.
bool is_command_allowed_from(const config::AccessGrant& grant, std::string_view command, const CommandSender& sender);

// A window label against a label pattern, where "*" stands for any run of characters and "?" for
// one; everything else compares exactly.
bool label_matches(std::string_view pattern, std::string_view label);

// A page URL against a pattern of the form "<scheme>://<host>/<path pattern>" in the sense of the
// URLPattern standard for such a string: scheme and host exactly, the default port only, the path
// against the path pattern ("*" matches anything), any credentials, query and fragment.
bool url_matches_pattern(std::string_view pattern, const url::Url& page);

}  // namespace tidewell::page_commands
