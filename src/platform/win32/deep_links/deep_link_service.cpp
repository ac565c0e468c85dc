// The deep-link service on Windows: the scheme under the current user's classes, the link a launch
// carries on its command line, and one shell per user, which later launches reach over a per-user
// named pipe (win32/deep_links/hand_over_pipe.h).
#include "platform/deep_links/deep_link_service.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <utility>

#include "deep_links/deep_links.h"
#include "deep_links/link_receiver.h"
#include "log/log.h"
#include "win32/common/text.h"
#include "win32/common/ui_queue.h"
#include "win32/common/unique_handle.h"
#include "win32/common/user_security.h"
#include "win32/deep_links/hand_over_pipe.h"
#include "win32/deep_links/scheme_registration.h"

namespace tidewell::platform {
namespace {

// A shell that has just started answers once its thread runs, which can take a while on a busy
// machine; a launch waits that long before it gives up on it.
constexpr std::chrono::milliseconds kHandOverTimeout{25000};
// A holder that has just ended leaves the name free again: ask this often before giving up.
constexpr int kClaimAttempts = 3;

std::vector<std::string> own_arguments() {
  int count = 0;
  wchar_t** raw = CommandLineToArgvW(GetCommandLineW(), &count);
  if (raw == nullptr) return {};
  const win32::UniqueLocalMemory owned(raw);
  std::vector<std::string> arguments;
  // The first is the program itself.
  for (int i = 1; i < count; ++i) arguments.push_back(win32::to_utf8(raw[i]));
  return arguments;
}

}  // namespace

// The pipe is served before the window exists: what arrives before the subscription waits for it in
// the receiver, which is reached on the UI thread only.
struct DeepLinkService::Bus {
  explicit Bus(const std::optional<std::string>& launch_link)
      : receiver(std::make_shared<deep_links::LinkReceiver>(launch_link)) {}
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  std::shared_ptr<deep_links::LinkReceiver> receiver;
  std::unique_ptr<win32::UiQueue> ui;
  // Last: the server's thread posts to `ui` and reaches `receiver`, so it stops first.
  std::unique_ptr<win32::HandOverServer> server;
};

DeepLinkService::DeepLinkService(std::vector<std::string> schemes, std::string identifier)
    : schemes_(std::move(schemes)), identifier_(std::move(identifier)) {
  deep_links::LaunchArgument argument = deep_links::read_launch_argument(own_arguments(), schemes_);
  launch_link_ = std::move(argument.link);
  refused_link_ = std::move(argument.refused);
}

DeepLinkService::~DeepLinkService() = default;

namespace {

deep_links::HandOverAnswer answer_of(const Result<win32::HandOver>& handed) {
  if (!handed) return deep_links::HandOverAnswer::Unreachable;
  switch (handed.value()) {
    case win32::HandOver::Accepted: return deep_links::HandOverAnswer::Accepted;
    case win32::HandOver::Refused: return deep_links::HandOverAnswer::Refused;
    case win32::HandOver::NoServer: return deep_links::HandOverAnswer::Gone;
    case win32::HandOver::AnotherUser: return deep_links::HandOverAnswer::AnotherUser;
  }
  return deep_links::HandOverAnswer::Unreachable;
}

}  // namespace

DeepLinkService::Launch DeepLinkService::claim_or_hand_over() {
  // The receiver is there whatever becomes of the claim: the launch link still reaches the
  // subscriber.
  bus_ = std::make_unique<Bus>(launch_link_);
  Result<std::string> user = win32::current_user_sid();
  if (!user) {
    claim_error_ = user.error();
    return Launch::Alone;
  }
  const std::wstring name = win32::hand_over_pipe_name(identifier_, user.value());
  Result<std::unique_ptr<win32::UiQueue>> ui = win32::UiQueue::create();
  if (!ui) {
    claim_error_ = ui.error();
    return Launch::Alone;
  }
  bus_->ui = std::move(ui.value());

  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    Result<std::optional<win32::UniqueFileHandle>> pipe = win32::create_first_pipe_instance(name, user.value());
    if (!pipe) {
      claim_error_ = pipe.error();
      return Launch::Alone;
    }
    if (pipe.value()) {
      // Runs on the server's thread: only the check is made there; the receiver is reached on the
      // UI thread.
      auto receive = [weak = std::weak_ptr<deep_links::LinkReceiver>(bus_->receiver),
                      ui = bus_->ui.get()](std::string message) {
        const bool plain_launch = message.empty();
        if (!plain_launch && !deep_links::is_string_array_payload(message)) return false;
        return static_cast<bool>(ui->post([weak, plain_launch, message = std::move(message)]() mutable {
          // A launch on Windows carries no activation token: it allowed the shell to take the
          // foreground instead (AllowSetForegroundWindow) before it handed over.
          if (const auto receiver = weak.lock()) {
            receiver->receive({plain_launch ? deep_links::Arrival::Kind::Present : deep_links::Arrival::Kind::Links,
                               plain_launch ? std::string() : std::move(message)});
          }
        }));
      };
      Result<std::unique_ptr<win32::HandOverServer>> server =
          win32::HandOverServer::start(std::move(*pipe.value()), std::move(receive));
      if (!server) {
        claim_error_ = server.error();
        return Launch::Alone;
      }
      bus_->server = std::move(server.value());
      claim_error_.clear();
      return Launch::First;
    }
    // A launch whose link was refused counts as a plain one: the running shell shows its window.
    const std::string message = launch_link_ ? deep_links::deep_link_payload({*launch_link_}) : std::string();
    const Result<win32::HandOver> handed = win32::hand_over(name, message, user.value(), kHandOverTimeout);
    const deep_links::ClaimOutcome outcome = deep_links::claim_outcome(
        answer_of(handed), refused_link_, handed ? std::string() : handed.error(), attempt, kClaimAttempts);
    if (outcome.retry) continue;
    claim_error_ = outcome.error;
    // What it answers changes nothing for this launch, which ends either way.
    if (outcome.present_running_shell) (void)win32::hand_over(name, "", user.value(), kHandOverTimeout);
    return outcome.launch;
  }
  return Launch::Alone;
}

Status DeepLinkService::register_schemes() {
  Result<std::string> executable = win32::running_executable_path();
  if (!executable) return Error{executable.error()};
  for (const std::string& scheme : schemes_) {
    Result<win32::Registration> registered = win32::register_scheme(scheme, identifier_, executable.value());
    if (!registered) return Error{registered.error()};
  }
  return ok();
}

void DeepLinkService::subscribe(const Handler& handler, PresentHandler present) {
  if (!bus_) bus_ = std::make_unique<Bus>(launch_link_);
  if (!bus_->receiver->subscribe(handler, std::move(present))) return;
  if (!bus_->ui) {
    // Never claimed, so there is no queue to the UI thread; this is the UI thread.
    bus_->receiver->deliver_waiting();
    return;
  }
  // What waits goes out in one job, after the setup has finished.
  const Status posted = bus_->ui->post(deep_links::deliver_waiting_job(bus_->receiver));
  if (!posted) log::warn("could not deliver the waiting deep links", {{"error", posted.error()}});
}

}  // namespace tidewell::platform
