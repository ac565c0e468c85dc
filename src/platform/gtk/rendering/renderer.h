#pragma once
// Picks how GTK draws the windows (see rendering/renderer.h). Internal to the platform layer.

namespace tidewell::platform {

// Call once the display is open and before the first window is made. A renderer the user chose
// (GSK_RENDERER) stands.
void choose_window_renderer() noexcept;

}  // namespace tidewell::platform
