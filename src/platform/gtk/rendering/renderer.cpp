#include "gtk/rendering/renderer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <string>

#include "gtk/common/gobject_ptr.h"
#include "rendering/renderer.h"

namespace tidewell::platform {
namespace {

// The GL_RENDERER string of the display's GL; empty without GL. The display keeps the GL it
// prepares here, so the toolkit's GL renderer, when it stays, does not pay for it twice.
std::string display_gl_renderer() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GErrorPtr error;
  if (gdk_display_prepare_gl(display, out(error)) == FALSE) return {};
  auto context = adopt(gdk_display_create_gl_context(display, out(error)));
  if (!context || gdk_gl_context_realize(context.get(), out(error)) == FALSE) return {};
  gdk_gl_context_make_current(context.get());
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string renderer = name != nullptr ? name : "";
  gdk_gl_context_clear_current();
  return renderer;
}

}  // namespace

void choose_window_renderer() noexcept {
  if (g_getenv("GSK_RENDERER") != nullptr) return;
  try {
    if (rendering::choose_renderer(display_gl_renderer()) != rendering::Renderer::Cairo) return;
  } catch (...) {
    return;  // the toolkit's own choice then stands
  }
  // GTK 4.8 has no call to choose a window's renderer: it reads GSK_RENDERER when it makes the
  // first window's renderer, which comes after this. Set while the process has no thread of its
  // own that reads the environment.
  g_setenv("GSK_RENDERER", "cairo", TRUE);
}

}  // namespace tidewell::platform
