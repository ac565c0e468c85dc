#include "navigation/sign_in_paths.h"

#include <vector>

#include "config/identity.h"
#include "navigation/navigation_guard.h"

namespace tidewell::navigation {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// What a lenient router makes of a path as sent: without case, its ";" parameters and empty
// segments dropped, its dot segments resolved. Escapes of reserved characters stay (an encoded
// "/" is no separator to a router either).
std::string lenient_form(std::string_view sent) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= sent.size()) {
    const std::size_t slash = std::min(sent.find('/', start), sent.size());
    std::string_view segment = sent.substr(start, slash - start);
    segment = segment.substr(0, segment.find(';'));
    std::string folded;
    for (const char c : segment) folded += lower(c);
    if (folded == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!folded.empty() && folded != ".") {
      segments.push_back(std::move(folded));
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& segment : segments) out.append("/").append(segment);
  return out.empty() ? "/" : out;
}

SignInPath exact_sign_in_path(std::string_view path) {
  if (path.starts_with(config::kGoogleSignInPrefix)) return SignInPath::GoogleSignIn;
  if (path == config::kDesktopStartPath) return SignInPath::DesktopStart;
  if (path == config::kDesktopPreparePath) return SignInPath::DesktopPrepare;
  if (path == config::kClaimPath) return SignInPath::Claim;
  return SignInPath::None;
}

}  // namespace

std::string path_as_sent(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int high = hex_value(path[i + 1]);
      const int low = hex_value(path[i + 2]);
      if (high >= 0 && low >= 0) {
        const auto decoded = static_cast<unsigned char>(high * 16 + low);
        if (is_unreserved(decoded)) {
          out += static_cast<char>(decoded);
          i += 2;
          continue;
        }
      }
    }
    out += path[i];
  }
  return out;
}

SignInPathReading read_sign_in_path(std::string_view path) {
  const std::string sent = path_as_sent(path);
  if (const SignInPath exact = exact_sign_in_path(sent); exact != SignInPath::None) return {exact, true};
  // A trailing "/" after the Google prefix's last segment still begins with the prefix, so the
  // lenient form, which drops it, reads the prefix test the same way.
  const std::string lenient = lenient_form(sent);
  return {exact_sign_in_path(lenient), false};
}

SignInPathReading read_sign_in_path(const url::Url& url) {
  if (!is_service_url(url)) return {};
  return read_sign_in_path(url.path());
}

}  // namespace tidewell::navigation
