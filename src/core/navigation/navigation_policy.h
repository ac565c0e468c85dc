#pragma once
// Which pages the window may show. Pure decisions over parsed URLs; the platform layer carries out
// what they say.

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace tidewell::navigation {

enum class NavigationEffect {
  None,             // nothing beyond allowing or cancelling
  OpenExternally,   // hand the URL's text to the system's default handler
  StartPrepareHop,  // load `prepare_hop_url` in the window, after the callback has returned
  LogBlocked,       // warn "blocked an unsupported navigation" with the URL
  LoadInstead,      // load `load_instead` in the window, after the callback has returned
  // Note (once per page) that the URL's origin is kept out of the window: a frame of it stays
  // empty, and a top-level navigation to it is decided again at its top-level stage.
  NoteUnlistedOrigin,
  LogBlockedClaim,  // warn that a page's navigation to the sign-in claim was stopped
  // warn that a navigation to the desktop prepare page the shell did not start was stopped (a step
  // back through history, a retry, a page's own link): only the user's sign-in start leads there
  LogBlockedPrepareHop,
};

struct NavigationDecision {
  bool allow = false;
  NavigationEffect effect = NavigationEffect::None;
  std::optional<url::Url> prepare_hop_url;  // set with StartPrepareHop
  std::optional<url::Url> load_instead;     // set with LoadInstead
  // The URL the effect is about, set by WindowGuard: the reported one, or the redirect the engine
  // stopped without naming it. Absent when the reported text is no URL.
  std::optional<url::Url> subject;
};

// The navigation table: blob and about stay; https on the service host stays, except the Google
// sign-in start (the prepare hop) and the desktop sign-in start (system browser); other https and
// all http and mailto go to the system; every other scheme is blocked.
NavigationDecision decide_navigation(const url::Url& url);

// New-window requests never open a window: http, https and mailto go to the system's handler,
// anything else is dropped silently.
bool opens_externally_from_new_window(const url::Url& url);

// The text handed to the system's handler for `url`. A mailto: URL keeps only the header fields a
// mail client treats as text (to, cc, bcc, subject, body, in-reply-to; names compared without case
// after percent-decoding) and is rebuilt from what is kept, so no page can make the mail client
// attach a file (attach, attachment) or set any other header; its fragment is dropped. Every other
// URL is its own text.
std::string external_form(const url::Url& url);

// The URL's text for the log, with the value of every `code` query pair (the key compared decoded
// and without case) replaced, for a tidewell:// link and for any URL that names the service host:
// a sign-in link's code, the claim's and the Google sign-in's could each be claimed for a session.
// Works on unparsed text too, so a link our parser rejects is redacted all the same.
std::string loggable_url(std::string_view url_text);

}  // namespace tidewell::navigation
