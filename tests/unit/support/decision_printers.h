/*
 * Maps the values of five enums to text for test output. Each enum has a name_of overload that
 * returns a string literal and a PrintTo overload that streams it, so the text is defined in one
 * place. The functions hold no state and are inline, so several test sources linked into one
 * binary can include this header without duplicate definitions.
 */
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

inline const char* name_of(navigation::NavigationEffect effect) {
  // There is no default label on purpose: one would silence -Wswitch when an enumerator is
  // missing.
  switch (effect) {
    case navigation::NavigationEffect::None: return "None";
    case navigation::NavigationEffect::OpenExternally: return "OpenExternally";
    case navigation::NavigationEffect::StartPrepareHop: return "StartPrepareHop";
    case navigation::NavigationEffect::LogBlocked: return "LogBlocked";
    case navigation::NavigationEffect::LoadInstead: return "LoadInstead";
    case navigation::NavigationEffect::NoteUnlistedOrigin: return "NoteUnlistedOrigin";
    case navigation::NavigationEffect::LogBlockedClaim: return "LogBlockedClaim";
    case navigation::NavigationEffect::LogBlockedPrepareHop: return "LogBlockedPrepareHop";
  }
  // Reached only by a value that matches no case, such as an integer cast to the enum. Without
  // this return, such a value would run off the end of a non-void function, which is undefined
  // behaviour.
  return "NavigationEffect(?)";
}
inline void PrintTo(navigation::NavigationEffect effect, std::ostream* os) { *os << name_of(effect); }

inline const char* name_of(navigation::NavigationStage stage) {
  // The compiler checks that a case exists, not that its string matches, so a renamed enumerator
  // needs its literal edited by hand.
  switch (stage) {
    case navigation::NavigationStage::Requested: return "Requested";
    case navigation::NavigationStage::RedirectRequested: return "RedirectRequested";
    case navigation::NavigationStage::FrameResponse: return "FrameResponse";
    case navigation::NavigationStage::TopLevelStarted: return "TopLevelStarted";
    case navigation::NavigationStage::TopLevelStopped: return "TopLevelStopped";
    case navigation::NavigationStage::TopLevelBlocked: return "TopLevelBlocked";
    case navigation::NavigationStage::TopLevelRedirect: return "TopLevelRedirect";
    case navigation::NavigationStage::TopLevelRequested: return "TopLevelRequested";
    case navigation::NavigationStage::TopLevelResponse: return "TopLevelResponse";
  }
  return "NavigationStage(?)";
}
inline void PrintTo(navigation::NavigationStage stage, std::ostream* os) { *os << name_of(stage); }

inline const char* name_of(downloads::AfterDownload action) {
  switch (action) {
    case downloads::AfterDownload::Open: return "Open";
    case downloads::AfterDownload::Show: return "Show";
  }
  // The type name in the fallback shows which enum held the unlisted value.
  return "AfterDownload(?)";
}
inline void PrintTo(downloads::AfterDownload action, std::ostream* os) { *os << name_of(action); }

inline const char* name_of(downloads::PathClaim claim) {
  switch (claim) {
    case downloads::PathClaim::Claimed: return "Claimed";
    case downloads::PathClaim::Taken: return "Taken";
  }
  return "PathClaim(?)";
}
inline void PrintTo(downloads::PathClaim claim, std::ostream* os) { *os << name_of(claim); }

namespace notifications {

inline const char* name_of(TimerKind kind) {
  switch (kind) {
    case TimerKind::Reconnect: return "Reconnect";
    case TimerKind::Quiet: return "Quiet";
  }
  return "TimerKind(?)";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so this overload must stay in the
// namespace that declares TimerKind.
inline void PrintTo(TimerKind kind, std::ostream* os) { *os << name_of(kind); }

}  // namespace notifications
}  // namespace tidewell
