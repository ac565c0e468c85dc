// The desktop notifications' books over the toast notifier seam, driven through a fake notifier:
// Wine has no notification platform, so what the platform would report (a click, a dismissal, a
// failure, a refusal) is the fake's to report, from another thread as the platform does.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "win32/notifications/toast_notifications.h"

namespace tidewell::platform::win32 {
namespace {

// What the fake was asked to show, and the means to report on it.
struct FakeToast {
  std::string xml;
  ToastEnded ended;
  bool gone = false;  // the notifications forgot it
};

class FakeShownToast final : public ShownToast {
 public:
  explicit FakeShownToast(std::shared_ptr<FakeToast> toast) : toast_(std::move(toast)) {}
  ~FakeShownToast() override { toast_->gone = true; }

 private:
  std::shared_ptr<FakeToast> toast_;
};

struct FakePlatform {
  std::vector<std::shared_ptr<FakeToast>> toasts;
  std::optional<std::string> refuse;  // the next show's error
  int notifiers_made = 0;
};

class FakeNotifier final : public ToastNotifier {
 public:
  explicit FakeNotifier(FakePlatform& platform) : platform_(platform) {}
  Result<std::unique_ptr<ShownToast>> show(const std::string& xml, ToastEnded ended) override {
    if (platform_.refuse) return Error{*std::exchange(platform_.refuse, std::nullopt)};
    auto toast = std::make_shared<FakeToast>(FakeToast{xml, std::move(ended)});
    platform_.toasts.push_back(toast);
    return std::unique_ptr<ShownToast>(std::make_unique<FakeShownToast>(toast));
  }

 private:
  FakePlatform& platform_;
};

// The notifications with a fake platform and a UI queue the test runs by hand.
class ToastBooks : public ::testing::Test {
 protected:
  ToastBooks()
      : notifications_(std::make_unique<ToastNotifications>(
            [this]() -> Result<std::unique_ptr<ToastNotifier>> {
              ++platform_.notifiers_made;
              if (make_error_) return Error{*make_error_};
              return std::unique_ptr<ToastNotifier>(std::make_unique<FakeNotifier>(platform_));
            },
            [this](std::function<void()> job) {
              if (!posting_) return false;
              const std::lock_guard lock(mutex_);
              queue_.push_back(std::move(job));
              return true;
            })) {}

  // Runs what the UI thread would, including jobs the jobs post.
  void run_ui() {
    for (;;) {
      std::function<void()> job;
      {
        const std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }

  // Shows a notification; its outcome and clicks are recorded.
  void show(std::string title, std::string body = "body") {
    notifications_->show(
        {.title = std::move(title), .body = std::move(body), .on_click = [this](std::string_view) { ++clicks_; }},
        [this](const Status& sent) { outcomes_.push_back(sent ? "ok" : sent.error()); });
  }

  // The platform's report, from a thread of its own.
  static void report(const FakeToast& toast, ToastEnd how, HRESULT failure = S_OK) {
    std::thread platform_thread([&] { toast.ended(how, failure); });
    platform_thread.join();
  }

  FakePlatform platform_;
  std::optional<std::string> make_error_;
  bool posting_ = true;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::string> outcomes_;
  int clicks_ = 0;
  std::unique_ptr<ToastNotifications> notifications_;
};

TEST_F(ToastBooks, AShownToastIsSentAndInFlightUntilItEnds) {
  struct Case {
    const char* name;
    ToastEnd end;
    int clicks;
  };
  const Case cases[] = {
      {"clicked: the click runs", ToastEnd::Activated, 1},
      {"dismissed or timed out", ToastEnd::Dismissed, 0},
      {"failed after Show", ToastEnd::Failed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.toasts.clear();
    outcomes_.clear();
    clicks_ = 0;
    show("Stand-up", "R&D <room>");
    EXPECT_TRUE(outcomes_.empty()) << "sent runs later, never inside show";
    EXPECT_EQ(notifications_->in_flight(), 1u);
    run_ui();
    EXPECT_EQ(outcomes_, std::vector<std::string>{"ok"});
    ASSERT_EQ(platform_.toasts.size(), 1u);
    const FakeToast& toast = *platform_.toasts[0];
    EXPECT_NE(toast.xml.find("<text>Stand-up</text><text>R&amp;D &lt;room&gt;</text>"), std::string::npos) << toast.xml;
    EXPECT_NE(toast.xml.find("launch=\"tidewell-notification:"), std::string::npos) << toast.xml;

    report(toast, c.end, c.end == ToastEnd::Failed ? E_FAIL : S_OK);
    // Reported from the platform's thread; nothing changes until the UI thread takes it.
    EXPECT_EQ(notifications_->in_flight(), 1u);
    EXPECT_EQ(clicks_, 0);
    run_ui();
    EXPECT_EQ(notifications_->in_flight(), 0u);
    EXPECT_EQ(clicks_, c.clicks);
    EXPECT_TRUE(toast.gone) << "an ended toast is forgotten, and its reports stop";
    // A second report of the same toast (a click in the notification centre after a dismissal)
    // finds nothing to do.
    report(toast, ToastEnd::Activated);
    run_ui();
    EXPECT_EQ(clicks_, c.clicks);
    EXPECT_EQ(outcomes_.size(), 1u);
  }
  EXPECT_EQ(platform_.notifiers_made, 1) << "one notifier serves every notification";
}

TEST_F(ToastBooks, ARefusalIsSentAsAnErrorWithNothingInFlight) {
  struct Case {
    const char* name;
    std::optional<std::string> make_error;
    std::optional<std::string> show_error;
    std::string sent;
  };
  const Case cases[] = {
      {"no notification platform (Wine)", "the system has no toast notifications (0x80040154)", std::nullopt,
       "the system has no toast notifications (0x80040154)"},
      {"the platform refuses the toast", std::nullopt,
       "notifications are turned off for this application in the system's settings",
       "notifications are turned off for this application in the system's settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes_.clear();
    make_error_ = c.make_error;
    platform_.refuse = c.show_error;
    show("Reminder");
    EXPECT_TRUE(outcomes_.empty());
    run_ui();
    EXPECT_EQ(outcomes_, std::vector<std::string>{c.sent});
    EXPECT_EQ(notifications_->in_flight(), 0u);
  }
  // The notifier that could not be made was made again for the next notification, and then kept.
  EXPECT_EQ(platform_.notifiers_made, 2);
  outcomes_.clear();
  show("Later");
  run_ui();
  EXPECT_EQ(outcomes_, std::vector<std::string>{"ok"});
  EXPECT_EQ(platform_.notifiers_made, 2);
  EXPECT_EQ(notifications_->in_flight(), 1u);
}

TEST_F(ToastBooks, SentRunsEvenWhenNothingCanBePosted) {
  posting_ = false;
  make_error_ = "no platform";
  show("Reminder");
  EXPECT_EQ(outcomes_, std::vector<std::string>{"no platform"});
}

TEST_F(ToastBooks, NothingRunsOnceTheNotificationsAreGone) {
  show("Reminder");
  ASSERT_EQ(platform_.toasts.size(), 1u);
  const std::shared_ptr<FakeToast> toast = platform_.toasts[0];
  notifications_.reset();
  EXPECT_TRUE(toast->gone);
  run_ui();
  EXPECT_TRUE(outcomes_.empty()) << "the sent callback of a notification still under way is dropped";
}

TEST_F(ToastBooks, AClickThatShowsAnotherNotificationKeepsTheBooksRight) {
  notifications_->show({.title = "first", .body = "", .on_click = [this](std::string_view) { show("second"); }}, {});
  run_ui();
  report(*platform_.toasts[0], ToastEnd::Activated);
  run_ui();
  ASSERT_EQ(platform_.toasts.size(), 2u);
  EXPECT_EQ(notifications_->in_flight(), 1u);
  EXPECT_NE(platform_.toasts[1]->xml.find("<text>second</text>"), std::string::npos);
  EXPECT_NE(platform_.toasts[0]->xml, platform_.toasts[1]->xml) << "each toast has a launch argument of its own";
}

TEST_F(ToastBooks, TheSenderHearsOfEachShownToast) {
  int shown = 0;
  notifications_->set_sender({.desktop_entry = {}, .icon = {}, .shown = [&] { ++shown; }});
  show("one");
  platform_.refuse = "refused";
  show("two");
  run_ui();
  EXPECT_EQ(shown, 1);
}

TEST_F(ToastBooks, TheOldestOfTooManyUnendedToastsIsForgotten) {
  for (std::size_t i = 0; i <= ToastNotifications::kMaxRememberedToasts; ++i) show("toast " + std::to_string(i));
  run_ui();
  EXPECT_EQ(notifications_->in_flight(), ToastNotifications::kMaxRememberedToasts);
  EXPECT_TRUE(platform_.toasts.front()->gone);
  EXPECT_FALSE(platform_.toasts.back()->gone);
  report(*platform_.toasts.back(), ToastEnd::Dismissed);
  run_ui();
  EXPECT_EQ(notifications_->in_flight(), ToastNotifications::kMaxRememberedToasts - 1);
}

}  // namespace
}  // namespace tidewell::platform::win32
