#pragma once
// What the shell asks of a window: everything it ever sets on one, fixed when the window is built.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "navigation/navigation_guard.h"
#include "platform/recovery/page_control.h"
#include "recovery/page_recovery.h"
#include "util/result.h"
#include "window_state/window_state.h"

namespace tidewell::platform {

// A download a page of the window started, before any of it is written. The handler may replace
// `destination`; a destination it leaves must be a file it has just created for this download (its
// placeholder), because the web view is then allowed to overwrite that file and no other.
struct DownloadStarted {
  std::uint64_t id = 0;     // this download, unique among the window's downloads while it runs
  std::string url;          // the download's request URL, blob: and data: URLs included
  std::string page_url;     // the window's top-level page when the download started; may be empty
  std::string destination;  // proposed by the platform: the suggested file name in the Downloads folder
};

// A download that ended, reported once. `id` and `url` are those its DownloadStarted carried.
struct DownloadFinished {
  std::uint64_t id = 0;
  std::string url;
  std::optional<std::string> path;  // where the platform says it wrote the file, when it says
  bool success = false;
  std::string error;  // why it failed (the platform's own text); empty on success
  // False when the platform could not give the saved file what the system checks before it opens
  // a file from the internet (on Windows its mark of the web): the shell then shows it and leaves
  // the opening to the user.
  bool may_open_unasked = true;
};

using DownloadEvent = std::variant<DownloadStarted, DownloadFinished>;

// Who sent a page command. The sending document's own address and frame are read by the bridge's
// private script world when the command is sent, where page scripts cannot change them; the view's
// address is read when the command arrives.
struct PageCommandSender {
  std::string_view document_url;  // the sending document's location
  bool top_level = false;         // sent by the top-level document (not an embedded frame)
  std::string_view view_url;      // the web view's address
};

struct WindowSettings {
  std::string label;
  std::string start_url;  // loaded from the network, never from embedded assets
  std::string title;
  int width = 0;  // initial inner size, logical pixels
  int height = 0;
  int min_width = 0;  // minimum inner size, logical pixels
  int min_height = 0;
  bool maximized = false;       // opens maximised (width and height are then the size to restore to)
  double zoom = 1.0;            // the page zoom factor to open at
  bool full_screen = false;     // opens full screen (F11 toggles it)
  bool caret_browsing = false;  // opens with a movable caret in the page (F7 toggles it)
  std::string init_script;      // runs in the main frame of every document before the page's scripts

  // Asked on the UI thread at each stage of a load (see NavigationStage): before the web view
  // navigates any frame, when an embedded frame's document is answered, and for the top-level
  // document when its load was stopped before its request, redirected, or answered; true lets the
  // load go on. The platform does not know which document asked, and nothing here needs it.
  std::function<bool(std::string_view url, navigation::NavigationStage stage)> navigation;
  // Asked when a page requests a new window; no window is ever created. `user_gesture`: the
  // engine's word that a gesture of the user's (a click, a key) started the request.
  std::function<void(std::string_view url, bool user_gesture)> new_window;
  // Asked on the UI thread before a request that is not a document's navigation (a fetch, an
  // XMLHttpRequest, an image, a script, a beacon, media, a web socket ...) leaves the view for the
  // service host, from any frame; false answers it with an error of the platform's own, so it never
  // reaches the network. Only a backend whose engine can stop such requests one by one asks it
  // (WebView2); without a handler every request goes.
  std::function<bool(std::string_view url)> subresource;
  // Called on the UI thread when the window receives a click or a key press of the user's, before
  // anything in the window sees it. Pages cannot make such input: what their scripts dispatch
  // never leaves the engine. Some platforms never call it.
  std::function<void()> user_input;
  // Asked on the UI thread when a page calls window.print(): true lets the engine show its print
  // dialog, false drops the request. The window's own Print command does not ask. Without a
  // handler every page's request is dropped.
  std::function<bool()> print;
  // Asked on the UI thread before a drop onto the window that carries links (a URI list, a
  // browser's URL formats, or plain text that is a URL) is given to the engine, with those links;
  // false refuses the drop. Drops without links are not asked about.
  std::function<bool(const std::vector<std::string>& uris)> drop;
  // Top-level http(s) documents load only for https URLs on this host, and embedded frames' only
  // from it and the listed frame origins (see top_level_content_rules). Every other top-level
  // http(s) navigation is stopped before its request is sent and handed to `navigation` as
  // NavigationStage::TopLevelStopped; another frame document is stopped before its request.
  std::string top_level_host;
  // Called on the UI thread when a download of this window starts and when it finishes. For a
  // start, true lets it proceed to the destination left in the event and false cancels it (a
  // download cancelled this way reports no finish). For a finish the answer does not matter.
  // Without a handler the window takes no downloads: each is cancelled.
  std::function<bool(DownloadEvent& event)> download;
  // A command a page of this window invoked over the page command bridge, with its arguments as
  // JSON and who sent it. Called on the UI thread; `reply` must be called once, on the UI thread,
  // with the result as JSON or an error, which rejects the page's promise. Without a handler every
  // command is refused.
  using PageReply = std::function<void(Result<std::string> json)>;
  std::function<void(std::string_view command, std::string_view args_json, const PageCommandSender& sender,
                     PageReply reply)>
      page_command;
  // Told, on the UI thread, when a top-level load starts, has its response head, fails (cancelled
  // included, but not when another load replaced it), is stopped by the navigation policy, when a
  // top-level document commits, when the web process ends, when the network comes back, when the
  // retry or response timer ends and when a reload or history step lands on the error page. True
  // when it took the event. With a handler the web view never shows an error text of its own.
  std::function<bool(const recovery::Input& event, PageControl& page)> page_recovery;
  // Called once on the UI thread when the window and its web view exist and the first page's load
  // has started. A window whose view cannot be made never calls it: start-up fails instead.
  std::function<void()> ready;
  // Called on the UI thread when the window is about to close, with the size it had when last
  // neither maximised nor full screen, whether it is maximised or full screen, its page zoom and
  // whether caret browsing is on.
  std::function<void(const window_state::WindowState& left)> closing;
};

// Whether this platform's windows call WindowSettings::user_input for every click and key press
// (GTK's do; the WebView2 window does not yet). Where they do not, no rule can tell the user's
// actions from a page's.
bool window_reports_user_input();

}  // namespace tidewell::platform
