/*
 * Builds the error page as one HTML string, recognises its address, and works out the countdown's
 * text, its update script and the time to the next change. Nothing here keeps state: the remaining
 * time comes in with each call. The same text function fills the countdown in the first HTML and
 * in later updates, so the two agree in wording.
 */
#include "recovery/error_page.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace tidewell::recovery {
namespace {

// Replaces character by character in a single pass, so the ampersands it writes are not escaped
// again. Both kinds of quote are covered because the result also goes into a quoted attribute.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// No script may run in the page: its controls are a link and a native disclosure (<details>). The
// style is inline, as nothing else may load.
constexpr std::string_view kHead =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
    "<meta name=\"color-scheme\" content=\"light dark\">"
    "<style>"
    "html,body{height:100%;margin:0}"
    "body{display:flex;align-items:center;justify-content:center;font:15px/1.5 system-ui,sans-serif;"
    "background:#f5f7f9;color:#1d2730}"
    "main{max-width:32em;padding:2em;text-align:center}"
    "h1{font-size:1.6em;font-weight:600;margin:0 0 .6em}"
    "p{margin:0 0 1.4em}"
    ".hint{margin:1.4em 0 0;color:#5b6773;font-size:.9em}"
    "details{margin:1.4em 0 0;color:#5b6773;font-size:.9em}"
    "summary{cursor:pointer}"
    "details p{margin:.6em 0 0;font-family:monospace;white-space:pre-wrap;word-break:break-word}"
    "a{display:inline-block;padding:.55em 1.4em;border-radius:6px;background:#0a5b8c;color:#fff;"
    "text-decoration:none;font-weight:600}"
    "a:focus-visible{outline:3px solid #7db8dd;outline-offset:2px}"
    "@media (prefers-color-scheme:dark){body{background:#1b2126;color:#e3e8ec}.hint,details{color:#9aa6b1}"
    "a{background:#3f8fc4;color:#0b1116}}"
    "</style>";

}  // namespace

bool is_error_page_address(std::string_view url_text) {
  // The URL parser strips leading spaces and folds the scheme to lower case.
  const size_t start = url_text.find_first_not_of(" \t\n\r\f");
  if (start == std::string_view::npos) return false;
  url_text.remove_prefix(start);
  if (url_text.size() <= kErrorPageScheme.size() || url_text[kErrorPageScheme.size()] != ':') return false;
  // Only the URL's characters are folded, so the scheme constant itself must stay lower case. The
  // cast is needed because tolower is undefined for negative char values.
  return std::equal(kErrorPageScheme.begin(), kErrorPageScheme.end(), url_text.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string error_page_html(const ErrorPageContent& content) {
  const std::string headline = escape_html(content.headline);
  std::string html(kHead);
  html += "<title>" + headline + "</title></head><body><main><h1>" + headline + "</h1><p>" +
          escape_html(content.reason) + "</p><a href=\"" + escape_html(content.retry_url) +
          "\" autofocus>Try again</a>";
  // A timer's changes are not announced every second; a screen reader reads it when asked.
  if (content.retry_in) {
    // Without a retry time this element is absent, and the countdown script then finds nothing and
    // does nothing.
    html += "<p class=\"hint\" id=\"" + std::string(kCountdownId) + "\" role=\"timer\">" +
            countdown_text(*content.retry_in) + "</p>";
  }
  if (!content.details.empty()) {
    html += "<details><summary>Details</summary><p>" + escape_html(content.details) + "</p></details>";
  }
  html += "</main></body></html>";
  return html;
}

std::string countdown_text(std::chrono::seconds remaining) {
  if (remaining.count() <= 0) return "Trying again now";
  return "Trying again in " + std::to_string(remaining.count()) + " s";
}

// The values go in as JSON strings, which supply the quotes and escapes JavaScript needs. The
// arrow function keeps its names local, so the script can run repeatedly in one document.
std::string countdown_script(std::chrono::seconds remaining, std::string_view page_protocol) {
  std::string condition = "countdown";
  if (!page_protocol.empty()) {
    condition += " && location.protocol === " + nlohmann::json(std::string(page_protocol)).dump();
  }
  return "(text => { const countdown = document.getElementById(" + nlohmann::json(std::string(kCountdownId)).dump() +
         "); if (" + condition + ") countdown.textContent = text; })(" +
         nlohmann::json(countdown_text(remaining)).dump() + ")";
}

std::chrono::milliseconds countdown_step(std::chrono::milliseconds remaining) {
  using std::chrono::milliseconds;
  // Handled before the remainder, which would be negative for a negative time.
  if (remaining <= milliseconds::zero()) return milliseconds::zero();
  const milliseconds into_second = remaining % std::chrono::seconds(1);
  // 7400 ms gives 400 ms, which lands on a whole second; 7000 ms then gives a full second, since
  // zero would mean the attempt is due.
  return into_second == milliseconds::zero() ? std::chrono::seconds(1) : into_second;
}

}  // namespace tidewell::recovery
