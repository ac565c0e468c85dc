#include "win32/notifications/toast_notifications.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "log/caught.h"
#include "log/log.h"
#include "notifications/toasts.h"

namespace tidewell::platform::win32 {

struct ToastNotifications::State {
  MakeNotifier make_notifier;
  Post post;
  std::unique_ptr<ToastNotifier> notifier;
  NotificationSender sender;
  struct Shown {
    std::function<void(std::string_view)> on_click;
    std::unique_ptr<ShownToast> toast;
  };
  // The toasts that have not ended, by notification id, which grows with each one: the first is
  // the oldest.
  std::map<std::uint64_t, Shown> shown;
  std::uint64_t next_id = 1;

  // Ends the toast's books: forgets it (which stops its reports) and, for a click, runs its click.
  void end(std::uint64_t id, ToastEnd how, HRESULT failure) {
    const auto found = shown.find(id);
    if (found == shown.end()) return;
    // Moved out first: the click may show another notification, which changes the map.
    std::function<void(std::string_view)> click = std::move(found->second.on_click);
    shown.erase(found);
    if (how == ToastEnd::Failed) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(failure));
      log::warn("could not show notification",
                {{"error", std::string("the notification platform could not raise the toast (") + code + ")"}});
    }
    // Windows has no activation tokens; the click itself lets the window come forward.
    if (how == ToastEnd::Activated && click) click({});
  }
};

namespace {

using State = ToastNotifications::State;

// Runs `sent` on the UI thread after show has returned, unless the notifications are gone by
// then; where nothing can be posted, at once, so it runs on every path.
void answer(State& state, const std::weak_ptr<State>& weak, NotificationSent sent, Status outcome) {
  if (!sent) return;
  auto job = [weak, sent, outcome] {
    if (!weak.lock()) return;
    try {
      sent(outcome);
    } catch (...) {
      log::log_caught("a notification's sent callback failed");
    }
  };
  if (!state.post(job)) job();
}

}  // namespace

ToastNotifications::ToastNotifications(MakeNotifier make_notifier, Post post)
    : state_(std::make_shared<State>(State{std::move(make_notifier), std::move(post), {}, {}, {}, 1})) {}

ToastNotifications::~ToastNotifications() = default;

void ToastNotifications::set_sender(NotificationSender sender) { state_->sender = std::move(sender); }

std::size_t ToastNotifications::in_flight() const noexcept { return state_->shown.size(); }

void ToastNotifications::show(DesktopNotification notification, NotificationSent sent) {
  State& state = *state_;
  const std::weak_ptr<State> weak = state_;
  if (!state.notifier) {
    // Made again for a later notification when it fails, so a passing failure is not for good.
    auto made = state.make_notifier();
    if (!made) {
      answer(state, weak, std::move(sent), Error{made.error()});
      return;
    }
    state.notifier = std::move(made).value();
  }
  const std::uint64_t id = state.next_id++;
  const std::string xml =
      notifications::toast_xml(notification.title, notification.body, notifications::toast_launch_argument(id));
  // The platform reports from its own threads; the books are kept on the UI thread.
  auto shown = state.notifier->show(xml, [post = state.post, weak, id](ToastEnd how, HRESULT failure) {
    (void)post([weak, id, how, failure] {
      if (const auto owner = weak.lock()) owner->end(id, how, failure);
    });
  });
  if (!shown) {
    answer(state, weak, std::move(sent), Error{shown.error()});
    return;
  }
  state.shown.emplace(id, State::Shown{std::move(notification.on_click), std::move(shown).value()});
  if (state.shown.size() > kMaxRememberedToasts) state.shown.erase(state.shown.begin());
  answer(state, weak, std::move(sent), ok());
  if (state.sender.shown) {
    (void)state.post([weak] {
      const auto owner = weak.lock();
      if (owner && owner->sender.shown) owner->sender.shown();
    });
  }
}

}  // namespace tidewell::platform::win32
