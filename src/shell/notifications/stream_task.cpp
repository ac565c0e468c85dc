#include "notifications/stream_task.h"

#include <optional>
#include <thread>
#include <type_traits>

#include "config/identity.h"
#include "log/log.h"
#include "notifications/cookie_source.h"
#include "notifications/display.h"
#include "notifications/event_stream_parser.h"
#include "notifications/stream_client.h"
#include "platform/http_stream.h"

namespace tidewell::notifications {
namespace {

// Carries out the state machine's actions with libcurl, the cookie source and the display. One
// thread, one transfer at a time; between events it sleeps in a single poll until the network, the
// machine's timer or the read timeout needs it.
class StreamDriver {
 public:
  StreamDriver(platform::AppHandle app, std::unique_ptr<platform::HttpStream> http)
      : app_(std::move(app)), http_(std::move(http)) {}

  [[noreturn]] void run() {
    feed(client_.start(StreamClock::now()));
    std::vector<platform::HttpEvent> events;
    while (true) {
      const auto now = StreamClock::now();
      if (timer_ && timer_->deadline <= now) {
        const auto fired = timer_->timer;
        timer_.reset();
        feed(client_.handle(TimerFired{fired}, now));
        continue;
      }
      const auto until_timer = timer_ ? std::chrono::ceil<std::chrono::milliseconds>(timer_->deadline - now)
                                      : std::chrono::milliseconds(std::chrono::hours(1));
      if (!http_->active()) {
        std::this_thread::sleep_for(until_timer);
        continue;
      }
      events.clear();
      http_->run_once(until_timer, events);
      // Once the machine closes the stream, the rest of its batch goes nowhere: body bytes find no
      // parser, and the state machine ignores the end of a stream it has left.
      for (auto& event : events) on_http(std::move(event));
    }
  }

 private:
  void on_http(platform::HttpEvent&& event) {
    const auto now = StreamClock::now();
    std::visit(
        [&](auto&& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, platform::HttpHead>) {
            feed(client_.handle(ResponseHead{e.status}, now));
          } else if constexpr (std::is_same_v<T, platform::HttpBody>) {
            if (!parser_) return;
            for (auto& item : parser_->feed(e.bytes)) {
              if (closed_) return;
              std::visit([&](auto&& i) { feed(client_.handle(std::move(i), StreamClock::now())); }, std::move(item));
            }
          } else if constexpr (std::is_same_v<T, platform::HttpFailed>) {
            if (e.before_head) {
              feed(client_.handle(ConnectFailed{std::move(e.error)}, now));
            } else {
              feed(client_.handle(StreamError{std::move(e.error)}, now));
            }
          } else {
            feed(client_.handle(StreamEnd{}, now));
          }
        },
        std::move(event));
  }

  void feed(std::vector<StreamAction> actions) {
    for (auto& action : actions) perform(std::move(action));
  }

  void perform(StreamAction&& action) {
    std::visit(
        [&](auto&& a) {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, ReadCookies>) {
            feed(client_.handle(CookiesRead{read_service_cookies(app_)}, StreamClock::now()));
          } else if constexpr (std::is_same_v<T, Connect>) {
            closed_ = false;
            parser_.reset();
            if (const Status started = http_->start(std::string(config::kStreamUrl), a.cookie_header); !started) {
              feed(client_.handle(ConnectFailed{started.error()}, StreamClock::now()));
            }
          } else if constexpr (std::is_same_v<T, StartStream>) {
            parser_.emplace();
          } else if constexpr (std::is_same_v<T, CloseStream>) {
            http_->stop();
            parser_.reset();
            closed_ = true;
          } else if constexpr (std::is_same_v<T, StartTimer>) {
            timer_ = a;
          } else if constexpr (std::is_same_v<T, ShowNotification>) {
            show_notification(app_, a.payload);
          } else {
            emit(a);
          }
        },
        std::move(action));
  }

  static void emit(const LogLine& line) {
    if (!log::enabled(line.level)) return;
    if (line.field) {
      log::emit(line.level, log::kTarget, line.message, {{line.field->name, line.field->value}});
    } else {
      log::emit(line.level, log::kTarget, line.message);
    }
  }

  platform::AppHandle app_;
  std::unique_ptr<platform::HttpStream> http_;
  StreamClient client_;
  std::optional<EventStreamParser> parser_;
  std::optional<StartTimer> timer_;
  bool closed_ = false;
};

}  // namespace

void start_notification_stream(const platform::AppHandle& app) {
  auto http = platform::HttpStream::create();
  if (!http) {
    log::warn("notification stream disabled", {{"error", http.error()}});
    return;
  }
  try {
    std::thread([driver = std::make_shared<StreamDriver>(app, std::move(http).value())] { driver->run(); }).detach();
  } catch (const std::system_error& e) {
    log::warn("notification stream disabled", {{"error", e.what()}});
  }
}

}  // namespace tidewell::notifications
