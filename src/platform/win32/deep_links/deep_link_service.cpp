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

// Where announcements go. The pipe is served before the window exists: what arrives before the
// subscription waits for it.
struct DeepLinkReceiver {
  DeepLinkService::Handler handler;
  DeepLinkService::PresentHandler present;
  bool subscribed = false;
  std::vector<std::pair<bool, std::string>> waiting;  // (a plain launch, its payload)

  void deliver(bool plain_launch, const std::string& text) {
    if (!subscribed) {
      waiting.emplace_back(plain_launch, text);
    } else if (plain_launch) {
      // A launch on Windows carries no activation token: it allowed the shell to take the
      // foreground instead (AllowSetForegroundWindow) before it handed over.
      if (present) present({});
    } else if (handler) {
      handler(text);
    }
  }
};

struct DeepLinkService::Bus {
  std::shared_ptr<DeepLinkReceiver> receiver = std::make_shared<DeepLinkReceiver>();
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

DeepLinkService::Launch DeepLinkService::claim_or_hand_over() {
  Result<std::string> user = win32::current_user_sid();
  if (!user) {
    claim_error_ = user.error();
    return Launch::Alone;
  }
  const std::wstring name = win32::hand_over_pipe_name(identifier_, user.value());
  auto bus = std::make_unique<Bus>();
  Result<std::unique_ptr<win32::UiQueue>> ui = win32::UiQueue::create();
  if (!ui) {
    claim_error_ = ui.error();
    return Launch::Alone;
  }
  bus->ui = std::move(ui.value());

  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    Result<std::optional<win32::UniqueFileHandle>> pipe = win32::create_first_pipe_instance(name, user.value());
    if (!pipe) {
      claim_error_ = pipe.error();
      bus_ = std::move(bus);
      return Launch::Alone;
    }
    if (pipe.value()) {
      // Runs on the server's thread: only the check is made there; the receiver is reached on the
      // UI thread.
      auto receive = [weak = std::weak_ptr<DeepLinkReceiver>(bus->receiver), ui = bus->ui.get()](std::string message) {
        const bool plain_launch = message.empty();
        if (!plain_launch && !deep_links::is_string_array_payload(message)) return false;
        return static_cast<bool>(ui->post([weak, plain_launch, message = std::move(message)] {
          if (const auto receiver = weak.lock()) receiver->deliver(plain_launch, message);
        }));
      };
      Result<std::unique_ptr<win32::HandOverServer>> server =
          win32::HandOverServer::start(std::move(*pipe.value()), std::move(receive));
      if (!server) {
        claim_error_ = server.error();
        bus_ = std::move(bus);
        return Launch::Alone;
      }
      bus->server = std::move(server.value());
      bus_ = std::move(bus);
      claim_error_.clear();
      return Launch::First;
    }
    // A launch whose link was refused counts as a plain one: the running shell shows its window.
    const std::string message = launch_link_ ? deep_links::deep_link_payload({*launch_link_}) : std::string();
    Result<win32::HandOver> handed = win32::hand_over(name, message, user.value(), kHandOverTimeout);
    if (handed && handed.value() == win32::HandOver::NoServer) {
      // The holder ended in the meantime: the name may be free now.
      claim_error_ = "the running shell went away";
      continue;
    }
    bus_ = std::move(bus);
    if (!handed) {
      // A shell runs that this launch could not reach: never a second one beside it.
      claim_error_ = "the running shell did not answer: " + handed.error();
      return Launch::Refused;
    }
    if (handed.value() == win32::HandOver::Accepted && !refused_link_) return Launch::HandedOver;
    if (handed.value() == win32::HandOver::Refused) {
      claim_error_ = "the running shell refused the link";
      // What it answers changes nothing for this launch, which ends either way.
      (void)win32::hand_over(name, "", user.value(), kHandOverTimeout);
    } else {
      claim_error_ = *refused_link_;
    }
    return Launch::Refused;
  }
  bus_ = std::move(bus);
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
  if (!bus_) {
    // Never claimed, so there is no queue to the UI thread; this is the UI thread.
    if (launch_link_) handler(deep_links::deep_link_payload({*launch_link_}));
    return;
  }
  DeepLinkReceiver& receiver = *bus_->receiver;
  receiver.handler = handler;
  receiver.present = std::move(present);
  receiver.subscribed = true;
  std::vector<std::pair<bool, std::string>> waiting = std::move(receiver.waiting);
  receiver.waiting.clear();
  // After the setup has finished: the launch link first, then what later launches handed over.
  if (launch_link_) waiting.insert(waiting.begin(), {false, deep_links::deep_link_payload({*launch_link_})});
  if (waiting.empty()) return;
  Status posted =
      bus_->ui->post([weak = std::weak_ptr<DeepLinkReceiver>(bus_->receiver), waiting = std::move(waiting)] {
        if (const auto alive = weak.lock()) {
          for (const auto& [plain_launch, text] : waiting) alive->deliver(plain_launch, text);
        }
      });
  if (!posted) log::warn("could not deliver the waiting deep links", {{"error", posted.error()}});
}

}  // namespace tidewell::platform
