#include "gtk/navigation/drop_guard.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "gtk/common/gobject_ptr.h"
#include "gtk/common/user_data.h"
#include "log/caught.h"
#include "log/log.h"
#include "navigation/dropped_links.h"

namespace tidewell::platform {
namespace {

using navigation::DropFormat;

constexpr const char* kDropGuardKey = "tidewell-drop-guard";
constexpr const char* kDropLinksKey = "tidewell-drop-links";

using Allow = std::function<bool(const std::vector<std::string>&)>;

// What one drop carries, read while it is dragged over the view; owned by the drop.
struct DropLinks {
  std::vector<std::string> links;
  int pending = 0;     // reads not yet done
  std::string failed;  // why a read failed; the drop is then refused
};

// One format being read from a drop.
struct Reading {
  GObjectPtr<GdkDrop> drop;
  GObjectPtr<GInputStream> stream;
  DropFormat format;
  std::string buffer;
};

DropLinks* links_of(GdkDrop* drop) { return static_cast<DropLinks*>(g_object_get_data(G_OBJECT(drop), kDropLinksKey)); }

void read_done(GdkDrop* drop, std::string failure) {
  DropLinks* links = links_of(drop);
  if (links == nullptr) return;
  --links->pending;
  if (!failure.empty() && links->failed.empty()) links->failed = std::move(failure);
}

void on_read_all(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  auto reading = take_user_data<Reading>(data);
  try {
    gsize read = 0;
    GErrorPtr error;
    if (g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &read, out(error)) == FALSE) {
      read_done(reading->drop.get(), error_text(error.get()));
      return;
    }
    if (read > navigation::kMaxDropLinkBytes) {
      read_done(reading->drop.get(), "the dropped links are too long");
      return;
    }
    DropLinks* links = links_of(reading->drop.get());
    if (links == nullptr) return;
    for (std::string& link : navigation::links_in(reading->format, std::string_view(reading->buffer).substr(0, read))) {
      links->links.push_back(std::move(link));
    }
    read_done(reading->drop.get(), {});
  } catch (...) {
    log::log_caught("reading a drop failed");
    read_done(reading->drop.get(), "the drop could not be read");
  }
}

void on_read_opened(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  auto reading = take_user_data<Reading>(data);
  try {
    GErrorPtr error;
    const char* mime_type = nullptr;
    reading->stream = adopt(gdk_drop_read_finish(GDK_DROP(source), result, &mime_type, out(error)));
    if (!reading->stream) {
      read_done(reading->drop.get(), error_text(error.get()));
      return;
    }
    // One byte more than the limit tells a longer text from one that fits.
    reading->buffer.resize(navigation::kMaxDropLinkBytes + 1);
    GInputStream* stream = reading->stream.get();
    void* buffer = reading->buffer.data();
    const gsize size = reading->buffer.size();
    g_input_stream_read_all_async(stream, buffer, size, G_PRIORITY_DEFAULT, nullptr, on_read_all,
                                  give_user_data(std::move(reading)));
  } catch (...) {
    log::log_caught("reading a drop failed");
    read_done(reading->drop.get(), "the drop could not be read");
  }
}

// The link formats `drop` offers, one text format at most (UTF-8 preferred).
std::vector<std::pair<std::string, DropFormat>> offered_link_types(GdkDrop* drop) {
  GdkContentFormats* formats = gdk_drop_get_formats(drop);
  std::vector<std::pair<std::string, DropFormat>> offered;
  bool text = false;
  for (const std::string_view type : navigation::link_mime_types()) {
    const std::string mime(type);
    if (gdk_content_formats_contain_mime_type(formats, mime.c_str()) == FALSE) continue;
    const DropFormat format = *navigation::drop_format(mime);
    if (format == DropFormat::PlainText && std::exchange(text, true)) continue;
    offered.emplace_back(mime, format);
  }
  return offered;
}

// A drop entered the view: one that offers links is this target's, and their reading starts at
// once, so they are known when the drop comes. Any other is left to the engine's own target.
gboolean on_accept(GtkDropTargetAsync*, GdkDrop* drop, gpointer) noexcept {
  try {
    if (links_of(drop) != nullptr) return TRUE;  // entered again: already being read
    const auto offered = offered_link_types(drop);
    if (offered.empty()) return FALSE;
    auto* links = attach_owned(G_OBJECT(drop), kDropLinksKey, std::make_unique<DropLinks>());
    for (const auto& [mime, format] : offered) {
      const char* types[] = {mime.c_str(), nullptr};
      ++links->pending;
      auto reading =
          std::make_unique<Reading>(Reading{GObjectPtr<GdkDrop>(GDK_DROP(g_object_ref(drop))), nullptr, format, {}});
      gdk_drop_read_async(drop, types, G_PRIORITY_DEFAULT, nullptr, on_read_opened, give_user_data(std::move(reading)));
    }
    return TRUE;
  } catch (...) {
    log::log_caught("the drop check failed");
    return TRUE;  // taken, and refused when it is dropped (nothing was read)
  }
}

void refuse(GdkDrop* drop) { gdk_drop_finish(drop, static_cast<GdkDragAction>(0)); }

// True ends the drop here, refused; false hands it on to the engine's own target.
gboolean on_drop(GtkDropTargetAsync*, GdkDrop* drop, double, double, gpointer data) noexcept {
  const auto& allow = *static_cast<Allow*>(data);
  try {
    const DropLinks* links = links_of(drop);
    if (links == nullptr) {
      refuse(drop);
      return TRUE;
    }
    if (links->pending > 0 || !links->failed.empty()) {
      // A drop let go before its links were read (or whose links cannot be read) is refused
      // rather than held: the engine takes a drop only as it happens.
      log::warn(
          "refused a drop whose links could not be read",
          {{"error", links->pending > 0 ? std::string("it was dropped before its links were read") : links->failed}});
      refuse(drop);
      return TRUE;
    }
    if (links->links.empty()) return FALSE;
    if (allow && allow(links->links)) return FALSE;
  } catch (...) {
    log::log_caught("the drop check failed");
  }
  refuse(drop);
  return TRUE;
}

}  // namespace

void attach_drop_guard(WebKitWebView* view, Allow allow) {
  auto* handler = attach_owned(G_OBJECT(view), kDropGuardKey, std::make_unique<Allow>(std::move(allow)));
  // No actions of its own: it never answers the drag's status (the engine's target does), it only
  // sees the drop first. In the capture phase its drop handler runs before the engine's, whose
  // target sits on the same widget in the bubble phase, and true there ends the event.
  GtkDropTargetAsync* target = gtk_drop_target_async_new(nullptr, static_cast<GdkDragAction>(0));
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_signal_connect(target, "accept", G_CALLBACK(on_accept), nullptr);
  g_signal_connect(target, "drop", G_CALLBACK(on_drop), handler);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(target));
}

}  // namespace tidewell::platform
