#pragma once
// Where the running shell's deep links go. The shell takes its name before its window exists, so
// what later launches hand over can arrive before anyone listens: it waits for the subscriber, and
// goes out once the setup that subscribes has returned. The launch's own link came first and goes
// first; then what later launches handed over, in the order it arrived. Every call is made on the
// UI thread; the backends post what arrives on another thread there.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell::deep_links {

// What a launch hands the running shell: an announcement (a JSON array of links), or for a plain
// launch the request to show the window, with the desktop's activation token for it (empty when
// it had none).
struct Arrival {
  enum class Kind { Links, Present };
  Kind kind = Kind::Links;
  std::string text;
  friend bool operator==(const Arrival&, const Arrival&) = default;
};

class LinkReceiver {
 public:
  using Handler = std::function<void(std::string_view payload)>;
  using PresentHandler = std::function<void(std::string_view activation_token)>;

  // `launch_link`: the link this launch carried, if it had one; its announcement waits first.
  explicit LinkReceiver(const std::optional<std::string>& launch_link);

  // A later launch. Goes to the subscriber at once when nothing waits, else behind what does.
  void receive(Arrival arrival);

  // Sets the subscriber; delivers nothing itself. True when something waits: the caller then posts
  // one job to its event loop that calls deliver_waiting() (deliver_waiting_job).
  [[nodiscard]] bool subscribe(Handler handler, PresentHandler present);

  // Hands the subscriber what waits, in order, and what arrives meanwhile.
  void deliver_waiting();

 private:
  void deliver(const Arrival& arrival) const;

  Handler handler_;
  PresentHandler present_;
  bool subscribed_ = false;
  bool delivering_ = false;
  std::deque<Arrival> waiting_;
};

// The job that runs `receiver`'s deliver_waiting(), or does nothing once the receiver has gone.
std::function<void()> deliver_waiting_job(std::weak_ptr<LinkReceiver> receiver);

}  // namespace tidewell::deep_links
