/*
 * Checks both ways to build an Exception: make, whose stack lines must fit fixed columns, and
 * from, which turns an exception_ptr into a name, a reason and a stack.
 */
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

namespace platform {
namespace {

TEST(ExceptionTest, CallStackLinesKeepThePhonesColumns) {
  const Exception e = Exception::make("Name", "reason");
  EXPECT_EQ(e.name, "Name");
  EXPECT_EQ(e.reason, "reason");
  // The first two lines are captureStack and make, so a third is needed to reach the caller.
  ASSERT_GE(e.callStackSymbols.size(), 3u);
  const std::regex layout(R"((\d+) +(\S+) +0x[0-9a-f]{16} (\S+) \+ \d+)");
  for (size_t i = 0; i < e.callStackSymbols.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(e.callStackSymbols[i], m, layout)) << e.callStackSymbols[i];
    // Numbering starts at the first frame kept, not at backtrace's own index.
    EXPECT_EQ(m[1], std::to_string(i));
    // The image column is 36 characters wide, as the phone printed it.
    EXPECT_EQ(e.callStackSymbols[i].find("0x"), 40u) << e.callStackSymbols[i];
  }
}

TEST(ExceptionTest, CaughtExceptionsGiveTheirTypeAndMessage) {
  struct Case {
    std::exception_ptr error;
    std::string name;
    std::string reason;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::runtime_error("disk gone")), "std::runtime_error", "disk gone"},
      {std::make_exception_ptr(std::out_of_range("index 9")), "std::out_of_range", "index 9"},
      {std::make_exception_ptr(42), "unknown exception", ""},
      {nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exception e = Exception::from(c.error);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.reason, c.reason);
    // Holds for the null pointer too, because from captures the stack before it looks at the
    // error.
    EXPECT_FALSE(e.callStackSymbols.empty());
  }
  // One of ours keeps the stack of where it was made.
  const Exception made{"N", "r", {"0 a 0x1 f + 1"}};
  // The stack from has just captured is dropped here: a caught Exception is returned whole.
  const Exception again = Exception::from(std::make_exception_ptr(made));
  EXPECT_EQ(again.callStackSymbols, made.callStackSymbols);
}

}  // namespace
}  // namespace platform
