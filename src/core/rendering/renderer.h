#pragma once
// How the window is drawn: with the toolkit's own renderer (GL) or with cairo on the processor.
//
// Measured on first and daily starts (bench/compare, VARIANTS with GSK_RENDERER): where the only
// GL is a software rasteriser (Mesa's llvmpipe on a virtual display or a machine without a GPU
// driver), GL makes the processor do what cairo does plus the GL pipeline, and the window took
// longer to appear and to show the page; GTK 4.8's GL renderer on it also now and then never
// finishes a frame, and GTK hands input to a window only between frames. With a GPU the toolkit's
// GL renderer stays: it is never slower there.

#include <string_view>

namespace tidewell::rendering {

enum class Renderer {
  Toolkit,  // the toolkit's choice (GL where there is any)
  Cairo,
};

// True when `gl_renderer` (the GL_RENDERER string of the display's GL) names a software
// rasteriser.
bool is_software_gl(std::string_view gl_renderer);

// `gl_renderer`: empty when the display offers no GL (the toolkit then uses cairo by itself).
Renderer choose_renderer(std::string_view gl_renderer);

}  // namespace tidewell::rendering
