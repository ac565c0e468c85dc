/*
 * Runs the stream's state machine on the calling thread, turning its actions into port calls and
 * what the ports report into its inputs. Some actions are answered on the spot: a cookie read or a
 * connect that fails to start goes back into the machine from inside `perform`, so `feed` and
 * `perform` nest. Everything else enters through the loop in `run`, which takes a returned service
 * first, then a due timer, then a batch of transport events.
 */
#include "notifications/stream_driver.h"

#include <type_traits>
#include <utility>

#include "log/log.h"
#include "notifications/event_stream_parser.h"

namespace tidewell::notifications {
namespace {

// With no timer armed (it never happens while the machine runs) the driver still wakes now and
// then instead of waiting forever.
constexpr std::chrono::milliseconds kIdleWait = std::chrono::hours(1);

class Driver {
 public:
  Driver(StreamPorts& ports, const std::stop_token& stop) : ports_(ports), stop_(stop) {}

  void run() {
    feed(client_.start(ports_.now()));
    std::vector<TransportEvent> events;
    while (!stop_.stop_requested()) {
      if (ports_.take_service_back()) {
        feed(client_.handle(ServiceBack{}, ports_.now()));
        continue;
      }
      const auto now = ports_.now();
      if (timer_ && timer_->deadline <= now) {
        const auto fired = timer_->timer;
        // Cleared before the machine sees the firing, because its answer may arm a new timer,
        // which a later reset would discard.
        timer_.reset();
        feed(client_.handle(TimerFired{fired}, now));
        continue;
      }
      // Rounded up: with 0.4 ms left the wait is 1 ms, whereas rounding down would give 0 and spin
      // until the deadline.
      const auto until_timer =
          timer_ ? std::chrono::ceil<std::chrono::milliseconds>(timer_->deadline - now) : kIdleWait;
      // `wait` appends, so the previous batch, already moved from, has to go first.
      events.clear();
      ports_.wait(until_timer, events);
      // Once the machine closes the stream, the rest of its batch goes nowhere: body bytes find no
      // parser, and the state machine ignores the end of a stream it has left.
      for (auto& event : events) {
        if (stop_.stop_requested()) return;
        on_transport(std::move(event));
      }
    }
  }

 private:
  void on_transport(TransportEvent&& event) {
    std::visit(
        [&](auto&& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, TransportHead>) {
            feed(client_.handle(ResponseHead{e.status}, ports_.now()));
          } else if constexpr (std::is_same_v<T, TransportBytes>) {
            if (!parser_) return;
            for (auto& item : parser_->feed(e.bytes)) {
              if (closed_ || stop_.stop_requested()) return;
              // The clock is read again for each item, since handling the one before may have
              // blocked in a cookie read.
              std::visit([&](auto&& i) { feed(client_.handle(std::forward<decltype(i)>(i), ports_.now())); },
                         std::move(item));
            }
          } else if constexpr (std::is_same_v<T, TransportFailed>) {
            // The same transport failure is the answer to Connect before the head, but a read
            // error of the response after it.
            if (e.before_head) {
              feed(client_.handle(ConnectFailed{std::move(e.error)}, ports_.now()));
            } else {
              feed(client_.handle(StreamError{std::move(e.error)}, ports_.now()));
            }
          } else {
            // This branch takes any type without a branch of its own, so an event added to the
            // variant would count as the end of the stream.
            feed(client_.handle(StreamEnd{}, ports_.now()));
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
            // The read blocks; the time of the answer is taken after it, so that the waits the
            // machine computes from it are not shortened by the read.
            auto header = ports_.read_cookies();
            // A stop during the read drops the answer; the machine stays waiting for it, and the
            // callers' loops end before feeding another input.
            if (stop_.stop_requested()) return;
            const auto now = ports_.now();
            feed(client_.handle(CookiesRead{std::move(header)}, now));
          } else if constexpr (std::is_same_v<T, Connect>) {
            closed_ = false;
            // Body bytes are dropped until StartStream creates a parser, so no partial event of an
            // earlier response leaks into this one.
            parser_.reset();
            // Only a failure to start is answered here; once started, the outcome arrives through
            // `wait`.
            if (const Status started = ports_.connect(a.cookie_header); !started) {
              feed(client_.handle(ConnectFailed{started.error()}, ports_.now()));
            }
          } else if constexpr (std::is_same_v<T, StartStream>) {
            parser_.emplace();
          } else if constexpr (std::is_same_v<T, CloseStream>) {
            ports_.disconnect();
            parser_.reset();
            closed_ = true;
          } else if constexpr (std::is_same_v<T, StartTimer>) {
            // The single slot is overwritten, so a replaced timer never fires.
            timer_ = a;
          } else if constexpr (std::is_same_v<T, ShowNotification>) {
            ports_.show(a.payload);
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

  StreamPorts& ports_;
  const std::stop_token& stop_;
  StreamClient client_;
  std::optional<EventStreamParser> parser_;
  std::optional<StartTimer> timer_;
  bool closed_ = false;
};

}  // namespace

void run_stream_driver(StreamPorts& ports, const std::stop_token& stop) { Driver(ports, stop).run(); }

void append_transport_bytes(std::vector<TransportEvent>& events, std::string_view bytes) {
  if (!events.empty()) {
    // Only the last event is extended, which keeps the order: a head, "ab" and "cd" become a head
    // and "abcd", while bytes after a head start a new event.
    if (auto* body = std::get_if<TransportBytes>(&events.back())) {
      body->bytes.append(bytes);
      return;
    }
  }
  events.emplace_back(std::in_place_type<TransportBytes>, TransportBytes{std::string(bytes)});
}

}  // namespace tidewell::notifications
