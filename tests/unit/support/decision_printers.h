#pragma once
// GoogleTest prints an enum it knows nothing about as a number; these make a failed expectation on
// a decision read as the decision's name. A new enumerator without a name here fails to compile
// (-Wswitch), so the names cannot fall behind.

#include <ostream>

#include "downloads/downloads.h"
#include "downloads/safe_to_open.h"
#include "navigation/navigation_guard.h"
#include "navigation/navigation_policy.h"
#include "notifications/stream_client.h"

namespace tidewell {

inline const char* name_of(NavigationEffect effect) {
  switch (effect) {
    case NavigationEffect::None: return "None";
    case NavigationEffect::OpenExternally: return "OpenExternally";
    case NavigationEffect::StartPrepareHop: return "StartPrepareHop";
    case NavigationEffect::LogBlocked: return "LogBlocked";
    case NavigationEffect::LoadInstead: return "LoadInstead";
  }
  return "NavigationEffect(?)";
}
inline void PrintTo(NavigationEffect effect, std::ostream* os) { *os << name_of(effect); }

inline const char* name_of(NavigationStage stage) {
  switch (stage) {
    case NavigationStage::Requested: return "Requested";
    case NavigationStage::TopLevelStopped: return "TopLevelStopped";
    case NavigationStage::TopLevelRedirect: return "TopLevelRedirect";
    case NavigationStage::TopLevelResponse: return "TopLevelResponse";
  }
  return "NavigationStage(?)";
}
inline void PrintTo(NavigationStage stage, std::ostream* os) { *os << name_of(stage); }

inline const char* name_of(AfterDownload action) {
  switch (action) {
    case AfterDownload::Open: return "Open";
    case AfterDownload::Show: return "Show";
  }
  return "AfterDownload(?)";
}
inline void PrintTo(AfterDownload action, std::ostream* os) { *os << name_of(action); }

inline const char* name_of(PathClaim claim) {
  switch (claim) {
    case PathClaim::Claimed: return "Claimed";
    case PathClaim::Taken: return "Taken";
  }
  return "PathClaim(?)";
}
inline void PrintTo(PathClaim claim, std::ostream* os) { *os << name_of(claim); }

namespace notifications {

inline const char* name_of(TimerKind kind) {
  switch (kind) {
    case TimerKind::Reconnect: return "Reconnect";
    case TimerKind::Quiet: return "Quiet";
  }
  return "TimerKind(?)";
}
inline void PrintTo(TimerKind kind, std::ostream* os) { *os << name_of(kind); }

}  // namespace notifications
}  // namespace tidewell
