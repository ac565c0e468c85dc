#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "log/caught.h"

namespace tidewell::log {
namespace {

std::string text_of(const std::function<void()>& thrower) {
  try {
    thrower();
  } catch (...) {
    return caught_exception_text();
  }
  return "nothing thrown";
}

TEST(CaughtException, NamesWhatWasThrown) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string expected;
  };
  const Case cases[] = {
      {"standard exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
      {"derived standard exception", [] { throw std::out_of_range("index 7"); }, "index 7"},
      {"not a standard exception", [] { throw 42; }, "an exception that is not a std::exception"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.thrower), c.expected) << c.name;
}

}  // namespace
}  // namespace tidewell::log
