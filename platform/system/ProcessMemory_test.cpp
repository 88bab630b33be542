/*
 * Runs the parser over a table of status texts; a case that expects no figure must also get an
 * error that names RssAnon.
 */
#include "platform/system/ProcessMemory.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ProcessMemoryTest, AnonymousResidentMemoryOfStatus) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<uint64_t> bytes;
  };
  // The first case gives 153600 * 1024 = 157286400 bytes. The last one parses as a 64-bit number
  // but is refused because it would wrap when multiplied.
  const Case cases[] = {
      {"a 6.x kernel",
       "Name:\ttidora\nVmRSS:\t  204800 kB\nRssAnon:\t  153600 kB\nRssFile:\t   51200 kB\n",
       uint64_t{153600} * 1024},
      {"zero", "RssAnon:\t       0 kB\n", uint64_t{0}},
      {"kernel before 4.5", "Name:\ttidora\nVmRSS:\t  204800 kB\n", std::nullopt},
      {"no unit", "RssAnon:\t  153600\n", std::nullopt},
      {"damaged", "RssAnon:\t  15x600 kB\n", std::nullopt},
      {"too large to hold in bytes", "RssAnon:\t 18446744073709551615 kB\n", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(parseStatusAnonymousBytes(c.text, &error), c.bytes) << c.name;
    if (!c.bytes) {
      EXPECT_NE(error.find("RssAnon"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace platform
