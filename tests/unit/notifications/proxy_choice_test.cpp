// The stream's proxy from Windows-style settings: the proxy list, its exceptions and the order of
// automatic and manual settings.

#include "notifications/proxy_choice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tidewell::notifications {
namespace {

// A decision as text: "direct", "proxy HOST:PORT" or "unusable".
std::string describe(const ProxyDecision& decision) {
  // The two routes are tested by type and whatever else the variant holds becomes "unusable", so a
  // new alternative would need its own line here to be told apart.
  if (std::holds_alternative<DirectRoute>(decision)) return "direct";
  if (const auto* route = std::get_if<ProxyRoute>(&decision)) return "proxy " + route->server;
  return "unusable";
}

// A table case's name as a test name: what is not a letter or a digit becomes "_".
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  // One character in gives one character out, so "<local> is a name" becomes "_local__is_a_name".
  // GoogleTest needs unique names within a suite: two rows must differ in more than their
  // punctuation.
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

struct ChooseCase {
  const char* name;
  // Either one server for every protocol or a list of "protocol=server" entries, separated by
  // semicolons or spaces.
  const char* proxy;
  // Exceptions separated by semicolons, commas, spaces or tabs; "*" stands for any run of
  // characters.
  const char* bypass;
  // An IPv6 address is given in its brackets, as "[::1]".
  const char* host;
  int port;
  const char* expected;
};

// The rows fix an order of precedence. A matching exception gives "direct" even when the proxy is
// unusable. Otherwise the https entry wins wherever it stands, then an entry without a protocol.
// With neither, a list that has only an http proxy gives "direct", but one that also names a SOCKS
// proxy gives "unusable", so that the setting is not silently bypassed.
const ChooseCase kChooseCases[] = {
    {"no proxy set", "", "", "app.tidewell.test", 443, "direct"},
    {"one proxy for every protocol", "proxy.corp:8080", "", "app.tidewell.test", 443, "proxy proxy.corp:8080"},
    {"without a port HTTP's own", "proxy.corp", "", "app.tidewell.test", 443, "proxy proxy.corp:80"},
    {"the https entry of a per-protocol list", "http=web:3128;https=secure:3129;ftp=files:21", "", "app.tidewell.test",
     443, "proxy secure:3129"},
    {"the https entry wins over a later one for all", "https=secure:3129 all:8080", "", "app.tidewell.test", 443,
     "proxy secure:3129"},
    {"an entry for all when https has none", "http=web:3128;all:8080", "", "app.tidewell.test", 443, "proxy all:8080"},
    {"only an http proxy: https goes directly", "http=web:3128", "", "app.tidewell.test", 443, "direct"},
    {"protocol names in any case", "HTTPS=secure:3129", "", "app.tidewell.test", 443, "proxy secure:3129"},
    {"an http:// prefix on the proxy", "https=http://secure:3129/", "", "app.tidewell.test", 443, "proxy secure:3129"},
    {"an IPv6 proxy", "[::1]:3128", "", "app.tidewell.test", 443, "proxy [::1]:3128"},
    {"only SOCKS is never bypassed by going directly", "http=web:3128;socks=socks:1080", "", "app.tidewell.test", 443,
     "unusable"},
    {"a TLS proxy cannot be spoken to", "https=https://secure:3129", "", "app.tidewell.test", 443, "unusable"},
    {"a port out of range", "proxy.corp:70000", "", "app.tidewell.test", 443, "unusable"},
    {"a port that is no number", "proxy.corp:http", "", "app.tidewell.test", 443, "unusable"},
    {"the exception is the host", "proxy:8080", "app.tidewell.test", "app.tidewell.test", 443, "direct"},
    {"exceptions are case-insensitive", "proxy:8080", "APP.Tidewell.TEST", "app.tidewell.test", 443, "direct"},
    {"a wildcard domain", "proxy:8080", "*.tidewell.test", "app.tidewell.test", 443, "direct"},
    {"a wildcard domain does not match its parent", "proxy:8080", "*.tidewell.test", "tidewell.test", 443,
     "proxy proxy:8080"},
    {"a wildcard in the middle", "proxy:8080", "app.*.test", "app.tidewell.test", 443, "direct"},
    {"an address range", "proxy:8080", "10.*;127.*", "127.0.0.1", 443, "direct"},
    {"a near miss is no exception", "proxy:8080", "app.tidewell.tes", "app.tidewell.test", 443, "proxy proxy:8080"},
    {"the list's separators", "proxy:8080", "a.test, b.test\tapp.tidewell.test", "app.tidewell.test", 443, "direct"},
    {"<local> is a name without a dot", "proxy:8080", "<local>", "intranet", 443, "direct"},
    {"<local> is not a dotted name", "proxy:8080", "<local>", "app.tidewell.test", 443, "proxy proxy:8080"},
    {"<local> is not an IPv6 address", "proxy:8080", "<local>", "[::1]", 443, "proxy proxy:8080"},
    {"an exception's port must match", "proxy:8080", "app.tidewell.test:8443", "app.tidewell.test", 443,
     "proxy proxy:8080"},
    {"an exception with the port", "proxy:8080", "app.tidewell.test:443", "app.tidewell.test", 443, "direct"},
    {"an exception for every port", "proxy:8080", "app.tidewell.test:*", "app.tidewell.test", 8443, "direct"},
    {"an exception for https", "proxy:8080", "https://*.tidewell.test", "app.tidewell.test", 443, "direct"},
    {"an exception for http only", "proxy:8080", "http://*.tidewell.test", "app.tidewell.test", 443,
     "proxy proxy:8080"},
    {"an IPv6 exception", "proxy:8080", "[::1]", "[::1]", 443, "direct"},
    {"exceptions without a proxy change nothing", "", "*", "app.tidewell.test", 443, "direct"},
    {"an exception beats an unusable proxy", "socks=socks:1080", "*.tidewell.test", "app.tidewell.test", 443, "direct"},
};

class ChooseProxy : public testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseProxy, Decides) {
  const auto& c = GetParam();
  // describe() returns a std::string, so this compares text and not the address of the expected
  // literal.
  EXPECT_EQ(describe(choose_proxy(c.proxy, c.bypass, c.host, c.port)), c.expected);
}

// Each row becomes a test of its own, named by case_name; the template argument is spelled out
// because the macro's generator is not deduced from the table.
INSTANTIATE_TEST_SUITE_P(Table, ChooseProxy, testing::ValuesIn(kChooseCases), case_name<ChooseCase>);

struct DecideCase {
  const char* name;
  // Filled by position: whether to detect automatically, the script's URL, the manual proxy, the
  // manual exceptions.
  ProxySettings settings;
  // Empty means that no automatic answer was obtained, which falls back to the manual proxy. That
  // differs from an answer whose first member is true, which means a direct connection and
  // overrides the manual proxy.
  std::optional<AutomaticAnswer> automatic;
  const char* expected;
};

// An automatic answer replaces the manual settings as a whole, exceptions included. In the last
// row the manual "*.test" would match app.tidewell.test, yet the result is the script's proxy; in
// the row before it the script's own exception does apply.
const DecideCase kDecideCases[] = {
    {"nothing set", {}, std::nullopt, "direct"},
    {"manual settings alone", {false, "", "proxy:8080", "<local>"}, std::nullopt, "proxy proxy:8080"},
    {"the script's proxy over the manual one",
     {false, "http://wpad/proxy.pac", "manual:8080", ""},
     AutomaticAnswer{false, "scripted:3128", ""},
     "proxy scripted:3128"},
    {"the script's DIRECT over the manual proxy",
     {true, "", "manual:8080", ""},
     AutomaticAnswer{true, "", ""},
     "direct"},
    {"no automatic answer falls back to the manual proxy",
     {true, "http://wpad/proxy.pac", "manual:8080", ""},
     std::nullopt,
     "proxy manual:8080"},
    {"the script's exceptions apply to its proxy",
     {false, "http://wpad/proxy.pac", "", ""},
     AutomaticAnswer{false, "scripted:3128", "*.tidewell.test"},
     "direct"},
    {"the manual exceptions do not apply to the script's proxy",
     {false, "http://wpad/proxy.pac", "", "*.test"},
     AutomaticAnswer{false, "scripted:3128", ""},
     "proxy scripted:3128"},
};

class DecideProxy : public testing::TestWithParam<DecideCase> {};

TEST_P(DecideProxy, Decides) {
  const auto& c = GetParam();
  // Host and port are fixed here, so the exceptions in the rows are matched against
  // app.tidewell.test on port 443.
  EXPECT_EQ(describe(decide_proxy(c.settings, c.automatic, "app.tidewell.test", 443)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DecideProxy, testing::ValuesIn(kDecideCases), case_name<DecideCase>);

// Detection or a script URL is enough by itself; a manual proxy alone asks for nothing automatic.
TEST(ProxySettingsAsk, ForTheAutomaticConfigurationWhenDetectingOrGivenAScript) {
  EXPECT_FALSE(wants_automatic({false, "", "proxy:8080", ""}));
  EXPECT_TRUE(wants_automatic({true, "", "", ""}));
  EXPECT_TRUE(wants_automatic({false, "http://wpad/proxy.pac", "", ""}));
}

}  // namespace
}  // namespace tidewell::notifications
