#include "deep_links/link_receiver.h"

#include "deep_links/deep_links.h"
#include "log/caught.h"

namespace tidewell::deep_links {

LinkReceiver::LinkReceiver(const std::optional<std::string>& launch_link) {
  if (launch_link) waiting_.push_back({Arrival::Kind::Links, deep_link_payload({*launch_link})});
}

void LinkReceiver::receive(Arrival arrival) {
  // While anything waits, a job to deliver it is on its way: this one must not overtake it.
  if (!subscribed_ || delivering_ || !waiting_.empty()) {
    waiting_.push_back(std::move(arrival));
    return;
  }
  deliver(arrival);
}

bool LinkReceiver::subscribe(Handler handler, PresentHandler present) {
  handler_ = std::move(handler);
  present_ = std::move(present);
  subscribed_ = true;
  return !waiting_.empty();
}

void LinkReceiver::deliver_waiting() {
  if (!subscribed_ || delivering_) return;
  delivering_ = true;
  while (!waiting_.empty()) {
    const Arrival arrival = std::move(waiting_.front());
    waiting_.pop_front();
    deliver(arrival);
  }
  delivering_ = false;
}

void LinkReceiver::deliver(const Arrival& arrival) const {
  // One subscriber that throws must not cost the links behind it.
  try {
    if (arrival.kind == Arrival::Kind::Present) {
      if (present_) present_(arrival.text);
    } else if (handler_) {
      handler_(arrival.text);
    }
  } catch (...) {
    log::log_caught("a deep-link announcement");
  }
}

std::function<void()> deliver_waiting_job(std::weak_ptr<LinkReceiver> receiver) {
  return [receiver = std::move(receiver)] {
    if (const auto alive = receiver.lock()) alive->deliver_waiting();
  };
}

}  // namespace tidewell::deep_links
