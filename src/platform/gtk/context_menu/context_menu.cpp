#include "gtk/context_menu/context_menu.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context_menu/context_menu.h"
#include "gtk/common/gobject_ptr.h"
#include "gtk/common/user_data.h"
#include "log/caught.h"
#include "log/log.h"
#include "platform/navigation/url_opener.h"

namespace tidewell::platform {
namespace {

using context_menu::Action;
using context_menu::Entry;
using context_menu::Target;
using context_menu::ViewItem;

constexpr const char* kActionGroup = "context";
constexpr const char* kActionsKey = "tidewell-context-actions";
// The keyboard menu reads the focused element in a script world of its own: the page's scripts can
// neither see nor replace what it uses.
constexpr const char* kScriptWorld = "tidewell-context-menu";
// The size of the spot the menu points at when no element is focused: the page's centre.
constexpr int kSpot = 1;

// Reports the focused element (inside open shadow roots), whether it is or sits in a link, whether
// it is a text field, whether text is selected, and where it is in the view's CSS pixels. It first
// sends the page the contextmenu event a browser sends on the menu key; a page that cancels it
// shows its own menu.
constexpr const char* kFocusScript = R"JS((() => {
  let element = document.activeElement;
  while (element && element.shadowRoot && element.shadowRoot.activeElement) element = element.shadowRoot.activeElement;
  if (element === document.body || element === document.documentElement) element = null;
  const selection = document.getSelection();
  const selected = !!selection && !selection.isCollapsed && selection.toString() !== '';
  let rect = null;
  if (element) rect = element.getBoundingClientRect();
  else if (selected && selection.rangeCount > 0) rect = selection.getRangeAt(0).getBoundingClientRect();
  const x = rect ? rect.left + Math.min(rect.width, 16) / 2 : innerWidth / 2;
  const y = rect ? rect.top + rect.height / 2 : innerHeight / 2;
  const target = element || document.body || document.documentElement;
  const allowed = target.dispatchEvent(new MouseEvent('contextmenu', {
    bubbles: true, cancelable: true, composed: true, button: 2, buttons: 0, clientX: x, clientY: y}));
  const link = element && element.closest ? element.closest('a[href], area[href]') : null;
  const editable = !!element && (element.isContentEditable || element.localName === 'textarea' ||
    (element.localName === 'input' && /^(text|search|email|url|tel|password|number)$/.test(element.type)));
  return JSON.stringify({
    cancelled: !allowed, link: link ? link.href : null, editable, selected,
    rect: rect ? [rect.left, rect.top, rect.width, rect.height] : null});
})())JS";

ViewItem view_item(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK: return ViewItem::OpenLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return ViewItem::OpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return ViewItem::DownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return ViewItem::CopyLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return ViewItem::OpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: return ViewItem::DownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return ViewItem::OpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return ViewItem::OpenMediaInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return ViewItem::DownloadMedia;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return ViewItem::InspectElement;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return ViewItem::Back;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return ViewItem::Forward;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return ViewItem::Reload;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP: return ViewItem::Stop;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return ViewItem::Cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return ViewItem::Copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return ViewItem::Paste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return ViewItem::PasteAsPlainText;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE: return ViewItem::Delete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return ViewItem::SelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR: return ViewItem::Spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI: return ViewItem::TextInput;
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE: return ViewItem::Formatting;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return ViewItem::CopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE: return ViewItem::MediaControl;
    // The addresses of images and media (the link's is the shell's own "Copy Link"), and every
    // action a later WebKit adds: left out until the rules name them.
    default: return ViewItem::Other;
  }
}

const char* action_name(Action action) {
  switch (action) {
    case Action::OpenInBrowser: return "open-in-browser";
    case Action::CopyText: return "copy-text";
    case Action::Cut: return "cut";
    case Action::Copy: return "copy";
    case Action::Paste: return "paste";
  }
  return "copy";
}

bool takes_argument(Action action) { return action == Action::OpenInBrowser || action == Action::CopyText; }

void on_open_in_browser(GSimpleAction*, GVariant* argument, gpointer) noexcept {
  try {
    if (const Status opened = open_uri_externally(g_variant_get_string(argument, nullptr)); !opened) {
      log::warn("failed to open an external URL", {{"error", opened.error()}});
    }
  } catch (...) {
    log::log_caught("context menu: open a link in the browser");
  }
}

void on_copy_text(GSimpleAction*, GVariant* argument, gpointer view) noexcept {
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(view)), g_variant_get_string(argument, nullptr));
}

void on_cut(GSimpleAction*, GVariant*, gpointer view) noexcept {
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), WEBKIT_EDITING_COMMAND_CUT);
}

void on_copy(GSimpleAction*, GVariant*, gpointer view) noexcept {
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), WEBKIT_EDITING_COMMAND_COPY);
}

void on_paste(GSimpleAction*, GVariant*, gpointer view) noexcept {
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), WEBKIT_EDITING_COMMAND_PASTE);
}

// The actions live in a group on the view, so both menus reach them as "context.<name>"; the view
// holds the group, and the group's actions point back at the view they live on.
GActionGroup* install_actions(WebKitWebView* view) {
  const GActionEntry entries[] = {
      {"open-in-browser", &on_open_in_browser, "s", nullptr, nullptr, {}},
      {"copy-text", &on_copy_text, "s", nullptr, nullptr, {}},
      {"cut", &on_cut, nullptr, nullptr, nullptr, {}},
      {"copy", &on_copy, nullptr, nullptr, nullptr, {}},
      {"paste", &on_paste, nullptr, nullptr, nullptr, {}},
  };
  auto group = adopt(g_simple_action_group_new());
  g_action_map_add_action_entries(G_ACTION_MAP(group.get()), entries, G_N_ELEMENTS(entries), view);
  gtk_widget_insert_action_group(GTK_WIDGET(view), kActionGroup, G_ACTION_GROUP(group.get()));
  // The view holds the group from here on; the pointer goes with the view.
  g_object_set_data(G_OBJECT(view), kActionsKey, group.get());
  return G_ACTION_GROUP(group.get());
}

std::string page_url(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

// Drops separators at either end and separators that follow one another, left by removed items.
void tidy_separators(WebKitContextMenu* menu) {
  bool previous_was_separator = true;  // nothing before the first item
  std::vector<WebKitContextMenuItem*> extra;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && previous_was_separator) extra.push_back(item);
    previous_was_separator = separator;
  }
  for (WebKitContextMenuItem* item : extra) webkit_context_menu_remove(menu, item);
  const guint count = webkit_context_menu_get_n_items(menu);
  if (count > 0) {
    WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, count - 1);
    if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
  }
}

// GTK 4.14 and later (with the ARIA way of computing names) no longer take a menu item's name from
// the label inside it, so the items of a menu built from a menu model reach assistive technologies
// without a name. Each item is given its label as its name there; the items are GTK's own buttons,
// whose label is their "text" property. GTK 4.8 names them from the label already, and adds a name
// given on top of that one, so there they are left alone. The GTK running decides, not the one
// built against.
void name_menu_items(GtkWidget* widget) {
  if (gtk_check_version(4, 14, 0) != nullptr) return;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    const GtkAccessibleRole role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(child));
    if ((role == GTK_ACCESSIBLE_ROLE_MENU_ITEM || role == GTK_ACCESSIBLE_ROLE_MENU_ITEM_CHECKBOX ||
         role == GTK_ACCESSIBLE_ROLE_MENU_ITEM_RADIO) &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(child), "text") != nullptr) {
      gchar* raw = nullptr;
      g_object_get(child, "text", &raw, nullptr);
      const GCharPtr text(raw);
      if (text && *text.get() != '\0') {
        // The item says it is labelled by its label widget, which takes precedence over a name of
        // its own and comes out empty: the relation goes, the name stays.
        gtk_accessible_reset_relation(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
        gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, text.get(), -1);
      }
    }
    name_menu_items(child);
  }
}

// The web view shows its own menu right after the context-menu signal, in a popover of its own on
// the view: its items are named once it is there.
gboolean name_view_menu_items(gpointer data) noexcept {
  try {
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(data)); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_POPOVER_MENU(child)) name_menu_items(child);
    }
  } catch (...) {
    log::log_caught("context menu: name its items");
  }
  return G_SOURCE_REMOVE;
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer) noexcept {
  try {
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, &name_view_menu_items, g_object_ref(view), g_object_unref);
    std::vector<WebKitContextMenuItem*> dropped;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(node->data);
      // A separator has no action; it stays until the items around it are known.
      if (webkit_context_menu_item_is_separator(item)) continue;
      GAction* action = webkit_context_menu_item_get_gaction(item);
      const bool enabled = action == nullptr || g_action_get_enabled(action);
      if (!context_menu::keeps(view_item(webkit_context_menu_item_get_stock_action(item)), enabled)) {
        dropped.push_back(item);
      }
    }
    for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);

    Target target;
    if (webkit_hit_test_result_context_is_link(hit)) {
      const char* link = webkit_hit_test_result_get_link_uri(hit);
      if (link != nullptr) target.link = link;
    }
    target.page_url = page_url(view);
    target.editable = webkit_hit_test_result_context_is_editable(hit);
    target.selection = webkit_hit_test_result_context_is_selection(hit);
    const std::vector<Entry> added = context_menu::added_entries(target);
    auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(view), kActionsKey));
    if (group == nullptr) return FALSE;
    // The link's entries lead the menu, as the removed link items did; the page's address ends it.
    guint position = 0;
    for (const Entry& entry : added) {
      GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group), action_name(entry.action));
      if (action == nullptr) continue;
      WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(
          action, entry.label.c_str(),
          takes_argument(entry.action) ? g_variant_new_string(entry.argument.c_str()) : nullptr);
      if (target.link && entry.argument == *target.link) {
        webkit_context_menu_insert(menu, item, static_cast<gint>(position++));
      } else {
        webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
        webkit_context_menu_append(menu, item);
      }
    }
    if (position > 0)
      webkit_context_menu_insert(menu, webkit_context_menu_item_new_separator(), static_cast<gint>(position));
    tidy_separators(menu);
  } catch (...) {
    log::log_caught("context menu");
  }
  return FALSE;  // the web view shows the menu
}

struct MenuRequest {
  GObjectPtr<WebKitWebView> view;
};

void on_popover_closed(GtkPopover* popover, gpointer) noexcept {
  // Unparented after the close has finished: the popover may still be handling the click that
  // closed it, and its action runs after this.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer widget) noexcept -> gboolean {
        gtk_widget_unparent(GTK_WIDGET(widget));
        g_object_unref(widget);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(popover), nullptr);
}

void show_menu(WebKitWebView* view, const std::vector<Entry>& entries, std::optional<GdkRectangle> spot) {
  if (entries.empty()) return;
  auto model = adopt(g_menu_new());
  auto section = adopt(g_menu_new());
  bool link_section = true;
  for (const Entry& entry : entries) {
    // The page's address gets a section of its own, after the element's entries.
    const bool page_entry = entry.label == "Copy Page Address";
    if (page_entry && link_section && g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(model.get(), nullptr, G_MENU_MODEL(section.get()));
      section = adopt(g_menu_new());
    }
    link_section = link_section && !page_entry;
    const std::string detailed = std::string(kActionGroup) + "." + action_name(entry.action);
    auto item = adopt(g_menu_item_new(entry.label.c_str(), nullptr));
    if (takes_argument(entry.action)) {
      g_menu_item_set_action_and_target_value(item.get(), detailed.c_str(),
                                              g_variant_new_string(entry.argument.c_str()));
    } else {
      g_menu_item_set_action_and_target_value(item.get(), detailed.c_str(), nullptr);
    }
    g_menu_append_item(section.get(), item.get());
  }
  g_menu_append_section(model.get(), nullptr, G_MENU_MODEL(section.get()));

  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
  gtk_widget_set_parent(popover, GTK_WIDGET(view));
  name_menu_items(popover);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  const int width = gtk_widget_get_width(GTK_WIDGET(view));
  const int height = gtk_widget_get_height(GTK_WIDGET(view));
  GdkRectangle at = spot.value_or(GdkRectangle{width / 2, height / 2, kSpot, kSpot});
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
  g_signal_connect(popover, "closed", G_CALLBACK(on_popover_closed), nullptr);
  gtk_popover_popup(GTK_POPOVER(popover));
}

// The element's box in the view's pixels, kept inside the view: an element scrolled partly out of
// sight still gets its menu where it can be seen.
std::optional<GdkRectangle> spot_of(WebKitWebView* view, const nlohmann::json& rect) {
  if (!rect.is_array() || rect.size() != 4) return std::nullopt;
  for (const auto& number : rect) {
    if (!number.is_number() || !std::isfinite(number.get<double>())) return std::nullopt;
  }
  const double zoom = webkit_web_view_get_zoom_level(view);
  const int width = gtk_widget_get_width(GTK_WIDGET(view));
  const int height = gtk_widget_get_height(GTK_WIDGET(view));
  const auto clamp = [](double value, int high) {
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(std::max(high - 1, 0))));
  };
  const int x = clamp(rect[0].get<double>() * zoom, width);
  const int y = clamp(rect[1].get<double>() * zoom, height);
  const int right = clamp((rect[0].get<double>() + rect[2].get<double>()) * zoom, width);
  const int bottom = clamp((rect[1].get<double>() + rect[3].get<double>()) * zoom, height);
  return GdkRectangle{x, y, std::max(right - x, kSpot), std::max(bottom - y, kSpot)};
}

void on_focus_read(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  auto request = take_user_data<MenuRequest>(data);
  try {
    GErrorPtr error;
    auto value = adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
    // A page that is not there (still loading, the error page's script-free document) gets the
    // page's own menu at its centre.
    nlohmann::json report = nlohmann::json::object();
    if (value && jsc_value_is_string(value.get())) {
      GCharPtr text(jsc_value_to_string(value.get()));
      report = nlohmann::json::parse(text.get(), nullptr, false);
      if (!report.is_object()) report = nlohmann::json::object();
    }
    if (report.value("cancelled", false)) return;
    Target target;
    if (report.contains("link") && report["link"].is_string()) target.link = report["link"].get<std::string>();
    target.page_url = page_url(request->view.get());
    target.editable = report.value("editable", false);
    target.selection = report.value("selected", false);
    const auto spot = report.contains("rect") ? spot_of(request->view.get(), report["rect"]) : std::nullopt;
    show_menu(request->view.get(), context_menu::keyboard_entries(target), spot);
  } catch (...) {
    log::log_caught("keyboard context menu");
  }
}

}  // namespace

void attach_context_menu(WebKitWebView* view) {
  install_actions(view);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

void open_context_menu_from_keyboard(WebKitWebView* view) {
  auto request =
      std::make_unique<MenuRequest>(MenuRequest{GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view)))});
  webkit_web_view_evaluate_javascript(view, kFocusScript, -1, kScriptWorld, nullptr, nullptr, &on_focus_read,
                                      give_user_data(std::move(request)));
}

}  // namespace tidewell::platform
