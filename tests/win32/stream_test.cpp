// The notification stream on WinHTTP as Wine runs it, against the end-to-end stand-in's event
// stream on loopback (tests/win32/stream-standin-run starts it): the real transfer, proxy lookup
// and certificate check, driven by the core's stream driver as the shell drives it. Only the
// cookies come from a script, and the back-off's sleeps pass on a clock of the test's own, so a
// case shows its waits without spending them.

#include <windows.h>
// After windows.h, which they need; WIN32_LEAN_AND_MEAN leaves them out.
#include <wincrypt.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "log/sink.h"
#include "notifications/stream_driver.h"
#include "platform/notifications/http_stream.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using namespace std::chrono_literals;
using notifications::StreamClock;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string stream_url(const char* port_variable, const std::string& which) {
  return "https://" + env("TIDEWELL_STREAM_HOST") + ":" + env(port_variable) +
         "/api/v1/notifications/stream?case=" + which;
}

// The log as lines, read back from the file the process's sink writes.
class LogCapture {
 public:
  LogCapture() {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    path_ = std::wstring(folder) + to_wide(testing::unique_name("stream-log")) + L".txt";
    std::FILE* out = _wfopen(path_.c_str(), L"wb");
    if (out == nullptr) return;
    std::setvbuf(out, nullptr, _IONBF, 0);
    log::LogSettings settings{*log::Filter::parse("debug"), false};
    installed_ = install_log_sink(settings, out).ok();
  }
  bool installed() const { return installed_; }

  // The lines written since the last call, as "LEVEL message fields".
  std::vector<std::string> new_lines() {
    std::vector<std::string> out;
    std::ifstream in(std::filesystem::path(path_), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(read_), std::ios::beg);
    std::string line;
    while (std::getline(in, line)) {
      read_ += line.size() + 1;
      // "<time>  INFO tidewell_desktop_lib: message": the level and what follows the target.
      std::istringstream words(line);
      std::string time;
      std::string level;
      words >> time >> level;
      const auto target = line.find(": ");
      if (target != std::string::npos) out.push_back(level + " " + line.substr(target + 2));
    }
    return out;
  }

 private:
  std::wstring path_;
  std::size_t read_ = 0;
  bool installed_ = false;
};

LogCapture& log_capture() {
  static LogCapture capture;
  return capture;
}

// The end-to-end tests' authority, made trusted in this Wine prefix: Wine's WinHTTP checks the
// service's certificate against the machine's Root store as Windows does, and crypt32 keeps that
// store in the prefix's registry. (On Windows the machine's store takes an administrator; a Windows
// runner would import the authority before the tests instead.)
void trust_test_authority() {
  std::ifstream in(std::filesystem::path(to_wide(env("TIDEWELL_STREAM_CA"))), std::ios::binary);
  ASSERT_TRUE(in) << "the test authority's certificate: " << env("TIDEWELL_STREAM_CA");
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                   &size, nullptr, nullptr));
  std::vector<BYTE> der(size);
  ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                   &size, nullptr, nullptr));
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  ASSERT_NE(root, nullptr) << error_text(GetLastError());
  const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  const DWORD code = GetLastError();
  CertCloseStore(root, 0);
  ASSERT_TRUE(added) << error_text(code);
}

// The user's proxy settings as Internet Options stores them and WinHTTP reads them: the value
// DefaultConnectionSettings holds a version (0x46), a change counter and flags (1 direct, 2 a proxy
// server, 4 a setup script, 8 automatic detection), then the proxy server, its exceptions and the
// script's URL, each as a byte count and its text.
constexpr DWORD kDirect = 1;
constexpr DWORD kManualProxy = 2;
constexpr DWORD kSetupScript = 4;
constexpr DWORD kAutoDetect = 8;

constexpr DWORD kNoSettings = 0;  // the value is missing, as for a user who never set any

struct UserProxy {
  DWORD flags = kDirect;
  std::string proxy;
  std::string bypass;
  std::string script;
};

void use_proxy_settings(const UserProxy& settings) {
  const wchar_t* const connections = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  if (settings.flags == kNoSettings) {
    const LSTATUS deleted = RegDeleteKeyValueW(HKEY_CURRENT_USER, connections, L"DefaultConnectionSettings");
    ASSERT_TRUE(deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) << deleted;
    return;
  }
  std::string blob;
  const auto add_word = [&](DWORD word) { blob.append(reinterpret_cast<const char*>(&word), sizeof(word)); };
  const auto add_text = [&](const std::string& text) {
    add_word(static_cast<DWORD>(text.size()));
    blob += text;
  };
  add_word(0x46);
  add_word(1);
  add_word(settings.flags);
  add_text(settings.proxy);
  add_text(settings.bypass);
  add_text(settings.script);
  blob.append(32, '\0');
  UniqueRegistryKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, connections, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key.get(), L"DefaultConnectionSettings", 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(blob.data()), static_cast<DWORD>(blob.size())),
            ERROR_SUCCESS);
}

class StreamEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(log_capture().installed());
    trust_test_authority();
  }
};

// No case needs longer than this; one that would (an event that never comes) is stopped and fails
// on its trace instead of waiting for the quiet timeout.
constexpr auto kCaseLimit = 30s;

// The shell's ports with the test's cookies and clock: cookie answers from a script (the driver
// is stopped at the read after the last), waits without a transfer (the back-off) taken off the
// clock at once, and a trace of what the user and the log would see.
class WineStreamPorts final : public notifications::StreamPorts {
 public:
  WineStreamPorts(HttpStream& http, std::string url, std::vector<std::optional<std::string>> cookies)
      : http_(http), url_(std::move(url)), cookies_(std::move(cookies)) {}

  std::vector<std::string> trace;
  std::stop_source stop;

  StreamClock::time_point now() override { return StreamClock::now() + skipped_; }

  std::optional<std::string> read_cookies() override {
    take_log();
    if (next_ >= cookies_.size()) {
      stop.request_stop();
      return std::nullopt;
    }
    return cookies_[next_++];
  }

  Status connect(const std::string& cookie_header) override {
    take_log();
    return http_.start(url_, cookie_header);
  }

  void disconnect() noexcept override { http_.stop(); }

  void wait(std::chrono::milliseconds timeout, std::vector<notifications::TransportEvent>& events) override {
    take_log();
    if (!http_.active()) {
      trace.push_back("wait " + std::to_string((timeout.count() + 500) / 1000) + " s");
      skipped_ += timeout;
      return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(kCaseLimit - (StreamClock::now() - began_));
    if (left <= 0ms) {
      trace.emplace_back("the case ran out of time");
      stop.request_stop();
      return;
    }
    http_.run_once(std::min(timeout, left), events);
  }

  void show(const notifications::NotificationPayload& payload) override {
    take_log();
    trace.push_back("show " + payload.title + ": " + payload.body);
  }

  void take_log() {
    for (auto& line : log_capture().new_lines()) trace.push_back(std::move(line));
  }

 private:
  HttpStream& http_;
  std::string url_;
  std::vector<std::optional<std::string>> cookies_;
  std::size_t next_ = 0;
  StreamClock::duration skipped_{};
  const StreamClock::time_point began_ = StreamClock::now();
};

struct StreamCase {
  const char* name;
  const char* port;   // the variable naming the port of the service the case talks to
  const char* which;  // what the stand-in's stream does
  UserProxy proxy;
  std::vector<std::optional<std::string>> cookies;
  // What the case shows, in order. An entry ending in "..." matches a line that starts with the
  // rest, one with "..." inside a line with its start and end; one starting with "?" may be missing.
  std::vector<std::string> expected;
  HttpStreamSettings settings{};
};

const std::string kAlice = "tidewell_session=alice; theme=dark";
const std::string kBob = "tidewell_session=bob; theme=dark";
const char* const kService = "TIDEWELL_STREAM_PORT";
const std::string kConnected = "INFO notification stream connected";

std::vector<StreamCase> cases() {
  const std::string proxy = "127.0.0.1:" + env("TIDEWELL_STREAM_PROXY_PORT");
  const std::string refusing = "127.0.0.1:" + env("TIDEWELL_STREAM_REFUSING_PROXY_PORT");
  const std::string echo = "show request: GET /api/v1/notifications/stream?case=echo | headers ";
  HttpStreamSettings quick_read;
  quick_read.read_timeout = 2s;
  HttpStreamSettings quick_connect;
  quick_connect.connect_timeout = 2s;
  return {
      {"EventsArriveOnTheRequestTheStreamSends",
       kService,
       "echo",
       {},
       {kAlice, kAlice, kAlice},
       {kConnected,
        echo + "Cookie, Accept, Host, Connection | Cookie: tidewell_session=alice; theme=dark | Accept: "
               "text/event-stream | via direct",
        "show second: in two pieces"}},
      {"ASessionChangeClosesAndReconnectsAfterTwoSeconds",
       kService,
       "events",
       {},
       {kAlice, kBob, kBob, kBob},
       {kConnected, "INFO notification stream: session changed, reconnecting", "wait 2 s", kConnected,
        "show event of attempt 2: hello"}},
      {"ACleanCloseReconnectsAfterTwoSecondsAndAFailureThenWaitsFour",
       kService,
       "close-after-event",
       {},
       {kAlice, kAlice, kAlice},
       {kConnected, "show before the close: bye", "wait 2 s",
        "DEBUG notification stream: not connected status=503 Service Unavailable", "wait 4 s"}},
      // Windows reports a connection reset as a failed read; Wine's WinHTTP as the body's end.
      {"ADroppedConnectionReconnectsAfterTwoSeconds",
       kService,
       "reset",
       {},
       {kAlice},
       {kConnected, "?INFO notification stream ended error=cannot read the stream: ...", "wait 2 s"}},
      {"ARefusedConnectionBacksOff",
       "TIDEWELL_STREAM_CLOSED_PORT",
       "events",
       {},
       {kAlice, kAlice, kAlice, kAlice},
       {"WARN notification stream: connect failed error=cannot connect to the service: ...", "wait 2 s",
        "WARN notification stream: connect failed error=...", "wait 4 s",
        "WARN notification stream: connect failed error=...", "wait 8 s",
        "WARN notification stream: connect failed error=...", "wait 16 s"}},
      {"ARefusalOfTheServiceIsNotAConnection",
       kService,
       "unauthorized",
       {},
       {kAlice, kAlice},
       {"DEBUG notification stream: not connected status=401 Unauthorized", "wait 2 s",
        "DEBUG notification stream: not connected status=401 Unauthorized", "wait 4 s"}},
      {"ARedirectIsNotFollowed",
       kService,
       "redirect",
       {},
       {kAlice},
       {"DEBUG notification stream: not connected status=302 Found", "wait 2 s"}},
      {"ACertificateFromAnUntrustedAuthorityIsRefused",
       "TIDEWELL_STREAM_UNTRUSTED_PORT",
       "events",
       {},
       {kAlice},
       {"WARN notification stream: connect failed error=...", "wait 2 s"}},
      {"SilenceEndsTheStreamAfterTheReadTimeout",
       kService,
       "silent",
       {},
       {kAlice},
       {kConnected, "INFO notification stream ended error=no data received for 2 seconds", "wait 2 s"},
       quick_read},
      {"AServiceThatNeverAnswersTimesOutConnecting",
       "TIDEWELL_STREAM_UNANSWERED_PORT",
       "events",
       {},
       {kAlice},
       {"WARN notification stream: connect failed error=no connection to the service within 2 seconds", "wait 2 s"},
       quick_connect},
      {"TheUsersProxyCarriesTheStream",
       kService,
       "echo",
       {kManualProxy, proxy, "", ""},
       {kAlice, kAlice},
       {kConnected, echo + "...via proxy"}},
      {"TheProxysExceptionsGoDirectly",
       kService,
       "echo",
       {kManualProxy, proxy, "*.tidewell.test;<local>", ""},
       {kAlice, kAlice},
       {kConnected, echo + "...via direct"}},
      {"AProxyRefusingTheTunnelIsAFailedConnection",
       kService,
       "events",
       {kManualProxy, refusing, "", ""},
       {kAlice, kAlice},
       {"WARN notification stream: connect failed error=...", "wait 2 s",
        "WARN notification stream: connect failed error=...", "wait 4 s"}},
      {"TheSetupScriptsProxyCarriesTheStream",
       kService,
       "echo",
       {kSetupScript, "", "", env("TIDEWELL_STREAM_PAC_URL")},
       {kAlice, kAlice},
       {kConnected, echo + "...via proxy"}},
      {"ASocksOnlyProxyIsNotGoneAround",
       kService,
       "events",
       {kManualProxy, "socks=" + proxy, "", ""},
       {kAlice},
       {"WARN notification stream: connect failed error=the proxy settings name only a SOCKS proxy, which this "
        "program cannot use",
        "wait 2 s"}},
      // A user who never set anything: Windows' default, automatic detection, finds nothing here.
      {"WithoutSettingsNothingDetectedGoesDirectly",
       kService,
       "echo",
       {kNoSettings, "", "", ""},
       {kAlice, kAlice},
       {kConnected, echo + "...via direct"}},
      {"NothingDetectedAutomaticallyLeavesTheManualProxy",
       kService,
       "echo",
       {kAutoDetect | kManualProxy, proxy, "", ""},
       {kAlice, kAlice},
       {kConnected, echo + "...via proxy"}},
  };
}

bool matches(const std::string& expected, const std::string& line) {
  const std::string_view dots = "...";
  if (expected.size() >= dots.size() && expected.compare(expected.size() - dots.size(), dots.size(), dots) == 0) {
    const std::string start = expected.substr(0, expected.size() - dots.size());
    return line.compare(0, start.size(), start) == 0;
  }
  // "...via proxy" in the middle of an entry: the start and the end must match.
  if (const auto at = expected.find(dots); at != std::string::npos) {
    const std::string start = expected.substr(0, at);
    const std::string end = expected.substr(at + dots.size());
    return line.size() >= start.size() + end.size() && line.compare(0, start.size(), start) == 0 &&
           line.compare(line.size() - end.size(), end.size(), end) == 0;
  }
  return expected == line;
}

bool trace_matches(const std::vector<std::string>& expected, std::size_t e, const std::vector<std::string>& trace,
                   std::size_t t) {
  if (e == expected.size()) return t == trace.size();
  if (expected[e].front() == '?') {
    const std::string entry = expected[e].substr(1);
    if (t < trace.size() && matches(entry, trace[t]) && trace_matches(expected, e + 1, trace, t + 1)) return true;
    return trace_matches(expected, e + 1, trace, t);
  }
  return t < trace.size() && matches(expected[e], trace[t]) && trace_matches(expected, e + 1, trace, t + 1);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += "\n  " + line;
  return out;
}

class Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Stream, ShowsWhatTheUserAndTheLogWouldSee) {
  const StreamCase& c = GetParam();
  use_proxy_settings(c.proxy);
  auto http = HttpStream::create(c.settings);
  ASSERT_TRUE(http) << http.error();
  WineStreamPorts ports(*http.value(), stream_url(c.port, c.which), c.cookies);
  notifications::run_stream_driver(ports, ports.stop.get_token());
  http.value()->stop();
  ports.take_log();
  EXPECT_TRUE(trace_matches(c.expected, 0, ports.trace, 0))
      << "expected:" << joined(c.expected) << "\nsaw:" << joined(ports.trace);
}

INSTANTIATE_TEST_SUITE_P(Table, Stream, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// wake() ends a wait on an open stream at once, from another thread, and stop() then drops it.
TEST(StreamTransfer, WakeEndsAWaitOnAnOpenStreamAndStopDropsIt) {
  use_proxy_settings({});
  auto created = HttpStream::create();
  ASSERT_TRUE(created) << created.error();
  HttpStream& http = *created.value();
  ASSERT_TRUE(http.start(stream_url(kService, "silent"), kAlice).ok());
  std::vector<notifications::TransportEvent> events;
  // The silent stream sends its head and a comment, then nothing.
  std::string body;
  bool head = false;
  while (http.active() && body.find("welcome") == std::string::npos) {
    http.run_once(10s, events);
    for (auto& event : events) {
      if (std::holds_alternative<notifications::TransportHead>(event)) head = true;
      if (auto* bytes = std::get_if<notifications::TransportBytes>(&event)) body += bytes->bytes;
    }
    events.clear();
  }
  ASSERT_TRUE(head);
  ASSERT_TRUE(http.active());
  // An hour's wait: only the wake ends it within the test's time.
  std::thread waiter([&] { http.run_once(std::chrono::hours(1), events); });
  http.wake();
  waiter.join();
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(http.active());
  http.stop();
  EXPECT_FALSE(http.active());
}

}  // namespace
}  // namespace tidewell::platform::win32

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tidewell::platform::win32::StreamEnvironment);
  return RUN_ALL_TESTS();
}
