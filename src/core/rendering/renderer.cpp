#include "rendering/renderer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tidewell::rendering {
namespace {

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return found != text.end();
}

// Mesa's software rasterisers (llvmpipe, softpipe, and the classic swrast, which names itself
// "Software Rasterizer"), and Windows' own GL without a driver.
constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "software rasterizer", "swrast",
                                                       "gdi generic"};

}  // namespace

bool is_software_gl(std::string_view gl_renderer) {
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [gl_renderer](std::string_view name) { return contains_ignoring_case(gl_renderer, name); });
}

Renderer choose_renderer(std::string_view gl_renderer) {
  return is_software_gl(gl_renderer) ? Renderer::Cairo : Renderer::Toolkit;
}

}  // namespace tidewell::rendering
