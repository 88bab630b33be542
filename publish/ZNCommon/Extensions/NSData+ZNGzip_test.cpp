/*
 * Checks gzip compression from the outside: inputs from one byte to 100 KB are compressed and
 * inflated again, once through the platform's gunzip and once through the command-line gzip tool,
 * and must come back unchanged. Both round trips share one table of cases. Further tests pin the
 * size gained on repetitive data and the exact log lines, which they read by capturing the error
 * output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Gzip.h"
#include "platform/foundation/TestSupport.h"
#include "publish/ZNCommon/Extensions/NSData+ZNGzip.h"

namespace tidora {
namespace {

// The generator is seeded by the caller, so a failing case repeats with the same bytes on the next
// run.
platform::Data randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  platform::Data data(n);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  return data;
}

// About the size of an hour of statistics records: repetitive text lines.
platform::Data recordLines(size_t n) {
  std::string text;
  for (int i = 0; text.size() < n; ++i) {
    text += "pv\tmemory_boost\t" + std::to_string(1700000000 + i * 37) + "\t" +
            std::to_string(i % 13) + "\r\n";
  }
  // The loop stops after the line that reaches n, so the text is cut to the exact size, possibly
  // in the middle of a line.
  text.resize(n);
  return platform::Data(text.begin(), text.end());
}

struct GzipCase {
  const char* name;
  platform::Data input;
};

std::vector<GzipCase> gzipCases() {
  return {
      {"one byte", {'x'}},
      {"ten random bytes", randomBytes(10, 1)},
      // Around the old fixed buffer of 1.01 × n + 12, which random input of these sizes overran.
      {"100 random bytes", randomBytes(100, 2)},
      {"1000 random bytes", randomBytes(1000, 3)},
      {"random bytes across stored blocks", randomBytes(70000, 4)},
      {"zeros", platform::Data(50000, 0)},
      {"statistics records", recordLines(100 * 1024)},
  };
}

TEST(DataByGzip, EveryInputInflatesBackWithZlib) {
  for (const GzipCase& c : gzipCases()) {
    const auto gz = dataByGzip(c.input);
    ASSERT_TRUE(gz) << c.name;
    // A gzip file has a header of at least 10 bytes and a trailer of 8. ASSERT stops the test
    // here, because the next lines index into the data.
    ASSERT_GE(gz->size(), 18u) << c.name;
    EXPECT_EQ((*gz)[0], 0x1f) << c.name;
    EXPECT_EQ((*gz)[1], 0x8b) << c.name;
    EXPECT_EQ(platform::gunzip(*gz, c.input.size()), c.input) << c.name;
  }
}

TEST(DataByGzip, RepetitiveInputShrinks) {
  const platform::Data records = recordLines(100 * 1024);
  const auto gz = dataByGzip(records);
  ASSERT_TRUE(gz);
  EXPECT_LT(gz->size(), records.size() / 4);
}

TEST(DataByGzip, EmptyInputFailsWithALogLine) {
  // Debug logging has to be on, or the expected line would not reach the captured output.
  const platform::testing::ScopedDebugLogging debug(true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(dataByGzip(platform::Data{}), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "-[NSData(ZNGzip) dataByGzip]: Error: Can't compress an empty or null NSData "
            "object.\n");
}

// The notes are a developer's: they reach the error output only when debugging is asked for.
TEST(DataByGzip, LogsTheSizesInKilobytesOnlyWhenDebugging) {
  for (const bool debugging : {false, true}) {
    const platform::testing::ScopedDebugLogging debug(debugging);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(gzipCompress(platform::Data(4096, 'a'), "caller"));
    // Sizes are whole kilobytes, rounded down: 4096 / 1024 is 4, and 4096 equal bytes shrink to
    // under 1024, which shows as 0.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              debugging ? "caller: Compressed file from 4 KB to 0 KB\n" : "");
  }
}

TEST(DataByGzip, GzipToolReadsTheOutput) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip tool";
  platform::testing::ScopedTempDir dir;
  for (const GzipCase& c : gzipCases()) {
    const auto gz = dataByGzip(c.input);
    ASSERT_TRUE(gz) << c.name;
    const auto packed =
        dir.write("in.gz", std::string_view(reinterpret_cast<const char*>(gz->data()), gz->size()));
    const auto unpacked = dir / "out";
    // The quotes keep a temporary path with spaces as one shell word.
    const std::string command = "gzip -dc '" + packed.string() + "' > '" + unpacked.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
    std::ifstream in(unpacked, std::ios::binary);
    // The extra parentheses around the first iterator stop this line from being parsed as a
    // function declaration.
    const platform::Data read((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(read, c.input) << c.name;
  }
}

}  // namespace
}  // namespace tidora
