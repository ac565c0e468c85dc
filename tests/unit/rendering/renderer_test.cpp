/*
 * Feeds GL renderer strings to choose_renderer and checks which Renderer comes back for each. The
 * strings are whole driver names, so the function has to find a software renderer's name inside
 * longer text and in either letter case.
 */
#include "rendering/renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace tidewell::rendering {
namespace {

// The AMD row contains "LLVM" just as the llvmpipe row does, so a match on that word alone would
// send a real GPU to cairo.
TEST(Renderer, SoftwareGlDrawsWithCairoAndAGpuKeepsTheToolkitsRenderer) {
  const struct {
    std::string gl_renderer;
    Renderer expected;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", Renderer::Cairo},
      {"softpipe", Renderer::Cairo},
      {"Software Rasterizer", Renderer::Cairo},
      {"Mesa X11 SWRAST", Renderer::Cairo},
      {"GDI Generic", Renderer::Cairo},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Renderer::Toolkit},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", Renderer::Toolkit},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", Renderer::Toolkit},
      {"virgl (Intel(R) UHD Graphics)", Renderer::Toolkit},
      // No GL at all: the toolkit draws with cairo by itself.
      {"", Renderer::Toolkit},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_renderer(c.gl_renderer), c.expected) << c.gl_renderer;
}

}  // namespace
}  // namespace tidewell::rendering
