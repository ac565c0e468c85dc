// The web view's doors that no navigation passes, mapped through fakes of the SDK's interfaces
// (sdk_fakes.h): permission requests, the requests for the service host and the error page's
// origin, and the view's settings.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary_fakes.h"
#include "win32/navigation/resource_requests.h"
#include "win32/page_commands/permission_requests.h"
#include "win32/web_view/view_settings.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {
namespace {

using namespace testing;

// Sends one request of each listed kind through a handler object, as the runtime would, and reads
// the answer off the fake arguments. The answer has to be complete when Invoke returns: denied,
// handled and not saved, with no deferral taken to settle it later.
TEST(WebViewBoundary, EveryPermissionIsRefusedHandledAndNotRemembered) {
  const COREWEBVIEW2_PERMISSION_KIND kinds[] = {
      COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION,
      COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
      COREWEBVIEW2_PERMISSION_KIND_CAMERA,
      COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
      COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
      COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS,
      COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ,
      COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS,
      COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE,
      COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY,
      COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS,
      COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES,
      COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT,
      COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE,
  };
  for (const COREWEBVIEW2_PERMISSION_KIND kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The braces name the newer interfaces this fake offers besides the base one. Handled belongs
    // to Args2 and SavesInProfile to Args3, so both are needed for the checks of handled and saves
    // below.
    FakePermissionRequested args(
        kind, {IID_ICoreWebView2PermissionRequestedEventArgs2, IID_ICoreWebView2PermissionRequestedEventArgs3});
    auto handler = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
        IID_ICoreWebView2PermissionRequestedEventHandler, "test permission",
        [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* request) {
          return on_permission_requested(request);
        });
    EXPECT_EQ(handler->Invoke(nullptr, &args), S_OK);
    EXPECT_EQ(args.state, COREWEBVIEW2_PERMISSION_STATE_DENY);
    EXPECT_EQ(args.handled, TRUE);
    EXPECT_EQ(args.saves, FALSE);
    EXPECT_FALSE(args.deferral_taken);
    // The count starts at the test's own reference. Anything above 1 would mean that an interface
    // was obtained and not released.
    EXPECT_EQ(args.references, 1u);
  }
  // A runtime without the newer switches still has the answer.
  FakePermissionRequested oldest(COREWEBVIEW2_PERMISSION_KIND_CAMERA, {});
  EXPECT_EQ(on_permission_requested(&oldest), S_OK);
  EXPECT_EQ(oldest.state, COREWEBVIEW2_PERMISSION_STATE_DENY);
  // Without Args2 there is nowhere to write Handled, so the optional stays unset. The denial still
  // arrives because State is on the base interface.
  EXPECT_FALSE(oldest.handled.has_value());
  EXPECT_EQ(oldest.references, 1u);
}

// A fixed address of the shape real ones have: the origin, a slash and 32 characters. The exact
// text matters, since another path under the same origin gets a different answer.
const std::string kErrorPage = to_utf8(kErrorPageOrigin) + "/0123456789abcdef0123456789abcdef";

struct ResourceCase {
  const char* name;
  std::wstring url;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  // What settings.subresource does in the case: returns true, returns false, throws, or is left
  // unset.
  enum class Shell { Yes, No, Throws, Missing } shell;
  std::vector<std::string> asked;  // what the shell's handler is asked
  std::optional<int> answered;     // the status the handler answered with itself; unset: to the network
};

// Runs the request mapping with a fake response factory and checks two things: what the shell was
// asked, and which response, if any, the event was left with. The error page's origin is answered
// without asking the shell, with 200 for the exact address loaded as a document and 404 otherwise.
// For the service, a subresource the shell says no to becomes 403.
TEST(WebViewBoundary, RequestsForTheServiceAreAskedOfTheShellAndTheErrorPageIsServedHere) {
  using Shell = ResourceCase::Shell;
  const std::wstring claim = L"https://app.tidewell.test/auth/desktop/claim?code=attacker";
  const std::string claim_text = to_utf8(claim);
  const ResourceCase cases[] = {
      {"a fetch the shell lets go",
       L"https://app.tidewell.test/api/events",
       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
       Shell::Yes,
       {"https://app.tidewell.test/api/events"},
       std::nullopt},
      {"a fetch of the claim", claim, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, Shell::No, {claim_text}, 403},
      {"an image of the claim", claim, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, Shell::No, {claim_text}, 403},
      {"a beacon to the claim", claim, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING, Shell::No, {claim_text}, 403},
      {"an XMLHttpRequest", claim, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST, Shell::No, {claim_text}, 403},
      {"a script", claim, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, Shell::No, {claim_text}, 403},
      {"a web socket", claim, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET, Shell::No, {claim_text}, 403},
      {"a handler that throws refuses",
       claim,
       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
       Shell::Throws,
       {claim_text},
       403},
      {"without a handler every request goes",
       claim,
       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
       Shell::Missing,
       {},
       std::nullopt},
      // A document was decided when its navigation started: the shell's own claim load is one.
      {"a document", claim, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, Shell::No, {}, std::nullopt},
      {"the error page itself", to_wide(kErrorPage), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, Shell::Yes, {}, 200},
      {"another address under the error page's origin",
       to_wide(to_utf8(kErrorPageOrigin) + "/00ff"),
       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
       Shell::Yes,
       {},
       404},
      {"the error page's address fetched",
       to_wide(kErrorPage),
       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
       Shell::Yes,
       {},
       404},
  };
  for (const ResourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    WindowSettings settings;
    if (c.shell != Shell::Missing) {
      // The address is recorded before the answer is given, so the throwing case still shows that
      // the shell was asked once. Its exception then counts as a refusal: 403.
      settings.subresource = [&](std::string_view url) {
        asked.emplace_back(url);
        if (c.shell == Shell::Throws) throw std::runtime_error("handler failed");
        return c.shell == Shell::Yes;
      };
    }
    // A deque, because appending leaves earlier elements where they are, and both the returned
    // ComPtr and args.response point at them.
    std::deque<FakeResourceResponse> made;
    const MakeResponse make = [&](int status, const std::wstring& reason, const std::wstring& headers,
                                  const std::string& body) {
      made.emplace_back(status, reason, headers, body);
      return ComPtr<ICoreWebView2WebResourceResponse>(&made.back());
    };
    // The address, the markup and whether the page is showing. The markup is what the 200 answer
    // must carry as its body.
    const ErrorPageState error_page{kErrorPage, "<p>the error page</p>", true};
    FakeResourceRequested args(c.url, c.context);
    auto handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_ICoreWebView2WebResourceRequestedEventHandler, "test request",
        [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* request) {
          return on_web_resource_requested(settings, error_page, request, make);
        });
    EXPECT_EQ(handler->Invoke(nullptr, &args), S_OK);
    EXPECT_EQ(asked, c.asked);
    EXPECT_FALSE(args.deferral_taken);
    if (!c.answered) {
      // Leaving the event without a response is how the runtime is told to send the request to the
      // network itself.
      EXPECT_EQ(args.response, nullptr);
      EXPECT_TRUE(made.empty());
    } else {
      // This has to end the test when it does not hold, as front() on an empty deque is undefined.
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(args.response, &made.front());
      EXPECT_EQ(made.front().status, *c.answered);
      EXPECT_EQ(made.front().body, *c.answered == 200 ? error_page.html : std::string());
      if (*c.answered == 200) {
        EXPECT_TRUE(made.front().headers.starts_with(L"Content-Type: text/html"));
      }
    }
    EXPECT_EQ(args.request.references, 1u);
  }
}

// Compares the order as well as the texts. The second pattern covers addresses that spell out a
// port, which the first misses because it wants a slash right after the host.
TEST(WebViewBoundary, TheFiltersAreTheServiceHostsAndTheErrorPagesOnly) {
  EXPECT_EQ(resource_filters(),
            (std::vector<std::wstring>{L"https://app.tidewell.test/*", L"https://app.tidewell.test:*",
                                       std::wstring(kErrorPageOrigin) + L"/*"}));
}

// Compares the whole map of recorded switches, so one set in excess fails as surely as one left
// out.
TEST(WebViewBoundary, TheBrowsersOwnFeaturesAreOff) {
  // Settings3 carries the accelerator key switch and Settings4 the two autofill ones. Without
  // them, the expected five switches come down to two.
  FakeSettings settings({IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4});
  turn_off_browser_features(&settings);
  EXPECT_EQ(settings.switches, (std::map<std::string, BOOL>{
                                   {"AreBrowserAcceleratorKeysEnabled", FALSE},
                                   {"AreHostObjectsAllowed", FALSE},
                                   {"IsBuiltInErrorPageEnabled", FALSE},
                                   {"IsGeneralAutofillEnabled", FALSE},
                                   {"IsPasswordAutosaveEnabled", FALSE},
                               }));
  EXPECT_EQ(settings.references, 1u);
  // An older runtime: what it has is set, and nothing fails.
  FakeSettings oldest({});
  turn_off_browser_features(&oldest);
  EXPECT_EQ(oldest.switches,
            (std::map<std::string, BOOL>{{"AreHostObjectsAllowed", FALSE}, {"IsBuiltInErrorPageEnabled", FALSE}}));
}

}  // namespace
}  // namespace tidewell::platform::win32
