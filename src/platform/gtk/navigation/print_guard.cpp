#include "gtk/navigation/print_guard.h"

#include <memory>

#include "gtk/common/user_data.h"
#include "log/caught.h"

namespace tidewell::platform {
namespace {

constexpr const char* kPrintGuardKey = "tidewell-print-guard";

struct PrintGuard {
  GtkWindow* window;  // the view's window, which outlives the view
  std::function<bool()> allow;
};

// Whether a window made for `window` (a print dialog, the shortcuts window) is on screen: a second
// print dialog over the first would be a dialog the user did not ask for.
bool dialog_open(GtkWindow* window) {
  GList* toplevels = gtk_window_list_toplevels();
  bool open = false;
  for (GList* item = toplevels; item != nullptr && !open; item = item->next) {
    auto* other = GTK_WINDOW(item->data);
    open = other != window && gtk_window_get_transient_for(other) == window &&
           gtk_widget_get_visible(GTK_WIDGET(other)) != FALSE;
  }
  g_list_free(toplevels);
  return open;
}

// True stops the engine from showing its dialog; false lets it show it once this returns.
gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) noexcept {
  auto* guard = static_cast<PrintGuard*>(data);
  try {
    if (dialog_open(guard->window)) return TRUE;
    return guard->allow && guard->allow() ? FALSE : TRUE;
  } catch (...) {
    log::log_caught("the print handler failed");
    return TRUE;  // nothing undecided is shown
  }
}

}  // namespace

void attach_print_guard(GtkWindow* window, WebKitWebView* view, std::function<bool()> allow) {
  auto* guard =
      attach_owned(G_OBJECT(view), kPrintGuardKey, std::make_unique<PrintGuard>(PrintGuard{window, std::move(allow)}));
  g_signal_connect(view, "print", G_CALLBACK(on_print), guard);
}

}  // namespace tidewell::platform
