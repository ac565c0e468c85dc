#pragma once
// The shell's compiled-in identity and the fixed service URLs. Everything here is decided when the
// program is built; nothing is read from the environment or from files at run time.

#include <array>
#include <cstddef>
#include <string_view>

#include "build_config.h"

namespace tidewell::config {

namespace detail {

// The concatenation of compile-time strings, stored once in the program, so a URL is written as
// its origin and its path and neither is repeated as a literal.
template <const std::string_view&... Parts>
struct Joined {
  static constexpr std::array<char, (Parts.size() + ... + 0)> storage = [] {
    std::array<char, (Parts.size() + ... + 0)> out{};
    std::size_t at = 0;
    ((Parts.copy(out.data() + at, Parts.size()), at += Parts.size()), ...);
    return out;
  }();
  static constexpr std::string_view value{storage.data(), storage.size()};
};

}  // namespace detail

// The build reads the product name, publisher and identifier from here too (cmake/Identity.cmake):
// the Windows resources and the Windows installer say what the program says.
inline constexpr std::string_view kProductName = "Tidewell";
inline constexpr std::string_view kPublisher = "Tidewell";
inline constexpr std::string_view kVersion = TIDEWELL_VERSION_TEXT;
inline constexpr std::string_view kIdentifier = "app.tidewell.desktop";
inline constexpr std::string_view kPackageName = "tidewell-desktop";
// The application user model ID on Windows, which groups the windows on the taskbar and names the
// sender of the toasts: the identifier itself, already unique in reverse-domain form.
inline constexpr std::string_view kAppUserModelId = kIdentifier;
inline constexpr std::string_view kPackageDescription =
    "Desktop shell for Tidewell that loads the hosted calendar from the service";

// The https origin of the service (scheme, host, default port; no path, no trailing slash).
inline constexpr std::string_view kServiceOrigin = TIDEWELL_SERVICE_ORIGIN;
inline constexpr std::string_view kServiceHost = TIDEWELL_SERVICE_HOST;
// The other https origins whose documents may load in the window's embedded frames, each written
// like the service origin; they are trusted like it. Every other origin's frame stays empty.
inline constexpr std::array<std::string_view, TIDEWELL_FRAME_ORIGIN_COUNT> kFrameOrigins{TIDEWELL_FRAME_ORIGIN_ITEMS};

inline constexpr std::string_view kStartPath = "/calendar";
inline constexpr std::string_view kGoogleSignInPrefix = "/oauth/google";
inline constexpr std::string_view kDesktopPreparePath = "/auth/desktop/prepare";
inline constexpr std::string_view kDesktopStartPath = "/auth/desktop/start";
inline constexpr std::string_view kClaimPath = "/auth/desktop/claim";
inline constexpr std::string_view kClaimQueryKey = "code";
inline constexpr std::string_view kStreamPath = "/api/v1/notifications/stream";
inline constexpr std::string_view kSessionCookieName = "tidewell_session";
inline constexpr std::string_view kUrlScheme = "tidewell";

inline constexpr std::string_view kStartUrl = detail::Joined<kServiceOrigin, kStartPath>::value;
inline constexpr std::string_view kStreamUrl = detail::Joined<kServiceOrigin, kStreamPath>::value;

// The label of the shell's only window.
inline constexpr std::string_view kMainWindowLabel = "main";

}  // namespace tidewell::config
