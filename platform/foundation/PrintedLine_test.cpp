#include "platform/foundation/PrintedLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace platform {
namespace {

// Characters as a terminal shows them: a UTF-8 sequence is one.
size_t characters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool holdsControlByte(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      return true;
    }
  }
  return false;
}

TEST(PrintedLineTest, ControlBytesAndBrokenUtf8AreWrittenAsEscapes) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"GET /path 200", "GET /path 200"},
      {"GET /\x1b[31mpath 404", "GET /\\x1b[31mpath 404"},
      {"a\nb\rc\td\x7f" + std::string(1, '\0') + "e", "a\\x0ab\\x0dc\\x09d\\x7f\\x00e"},
      // A C1 control, as a terminal may take it in either encoding; a no-break space is shown.
      {"a\xC2\x9B"
       "2Jb\x9B"
       "c\xC2\xA0",
       "a\\xc2\\x9b2Jb\\x9bc\xC2\xA0"},
      // Whole characters are shown; bytes that make none are escaped one by one.
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"\xFF\x80 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
       "\\xff\\x80 \\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xe2\\x82"},
      // A backslash stays one: only what would act on the terminal is written otherwise.
      {"C:\\x1b", "C:\\x1b"},
      // Credentials are cut before the rest is escaped.
      {"POST /t access_token=LT6d69abcdef0123\x1b[2J", "POST /t access_token=LT6d69...\\x1b[2J"},
      {"http://admin:s3cretpass@127.0.0.1:9/\n", "http://admin:s3cre...@127.0.0.1:9/\\x0a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(printedText(c.text), c.shown);
    EXPECT_EQ(printedText(c.shown), c.shown) << "printed twice";
  }
}

TEST(PrintedLineTest, ALongTextIsCutWithinTheLimitAndTellsItsSize) {
  const std::string e = "\xC3\xA9";  // two bytes, one character
  std::string twoHundredEs;
  for (int i = 0; i < 200; ++i) twoHundredEs += e;
  const struct {
    std::string text;
    size_t limit;
    std::string shown;
  } cases[] = {
      {std::string(200, 'a'), 200, std::string(200, 'a')},
      {std::string(201, 'a'), 200, std::string(187, 'a') + "\u2026 (201 bytes)"},
      {twoHundredEs, 200, twoHundredEs},
      {twoHundredEs + e, 200, twoHundredEs.substr(0, 2 * 187) + "\u2026 (402 bytes)"},
      // Escapes count four characters each, and one is kept whole or not at all.
      {std::string(50, '\x1b'), 200,
       [] {
         std::string kept;
         for (int i = 0; i < 50; ++i) kept += "\\x1b";
         return kept;
       }()},
      {std::string(186, 'a') + "\x1b" + std::string(20, 'b'), 200,
       std::string(186, 'a') + "\u2026 (207 bytes)"},
      {"0123456789abcdefghijklmnopqrstuvwxyz0123456789", 40,
       "0123456789abcdefghijklmnopqr\u2026 (46 bytes)"},
      // A limit shorter than the mark shows the mark alone.
      {"abcdefghijklmnopqrstuvwxyz", 5, "\u2026 (26 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::string shown = printedText(c.text, c.limit);
    EXPECT_EQ(shown, c.shown);
    // A limit shorter than the mark is no line's.
    if (c.limit >= 20) {
      EXPECT_LE(characters(shown), c.limit);
      EXPECT_EQ(printedText(shown, c.limit), shown) << "printed twice";
    }
  }
}

// A client chooses every byte of what it sends: whatever it is and however long, the line holds
// no control byte, stays within its limit, and shows no credential past six characters.
TEST(PrintedLineTest, NoTextFromOutsideBreaksTheLine) {
  const std::string secret = "Zq7Wx9Kp3Lm5Nb8Vc2Xd";
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  const std::vector<std::string> texts = {
      everyByte,
      everyByte + everyByte + everyByte,
      std::string(1 << 20, '\n'),
      "token=" + secret + std::string(1 << 20, '\x1b'),
      std::string(1 << 20, 'a') + " token=" + secret,
      std::string(100000, '\xE2'),
      "code=" + secret + "\r\nSet-Cookie: x\r\n" + std::string(5000, '\xC2'),
  };
  for (const size_t limit : {size_t{40}, size_t{60}, kShownCharacters, kPrintedLineCharacters}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(::testing::Message() << "limit " << limit << ", " << text.size() << " bytes");
      const std::string shown = printedText(text, limit);
      EXPECT_FALSE(holdsControlByte(shown)) << shown;
      EXPECT_LE(characters(shown), limit) << shown;
      EXPECT_EQ(shown.find(secret.substr(0, 7)), std::string::npos) << shown;
      if (text.size() > limit) {
        EXPECT_TRUE(shown.ends_with("(" + std::to_string(text.size()) + " bytes)")) << shown;
      }
    }
  }
}

// What printLine and printLines write, read back from a stream in memory.
std::string written(const std::function<void(std::FILE*)>& print) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  if (stream == nullptr) return "(no stream)";
  print(stream);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(PrintedLineTest, EachLineIsWrittenThroughTheDoor) {
  const struct {
    const char* what;
    std::function<void(std::FILE*)> print;
    std::string written;
  } cases[] = {
      {"a line", [](std::FILE* f) { printLine(f, "GET /a\x1b[2J 404"); }, "GET /a\\x1b[2J 404\n"},
      {"a line break inside one line",
       [](std::FILE* f) { printLine(f, "name = a\nlirra: GET /forged 200"); },
       "name = a\\x0alirra: GET /forged 200\n"},
      {"an empty line", [](std::FILE* f) { printLine(f, ""); }, "\n"},
      {"a block", [](std::FILE* f) { printLines(f, "received:\n  a = \x07\n\n  b = c\n"); },
       "received:\n  a = \\x07\n\n  b = c\n"},
      {"a block without its last line break",
       [](std::FILE* f) { printLines(f, "one\r\ntwo devicetoken=a1b2c3d4e5f6a7b8"); },
       "one\\x0d\ntwo devicetoken=a1b2c3...\n"},
      {"no block", [](std::FILE* f) { printLines(f, ""); }, ""},
      {"a line of megabytes",
       [](std::FILE* f) { printLine(f, "POST /x " + std::string(16 << 20, 'y')); },
       "POST /x " + std::string(kPrintedLineCharacters - 8 - 18, 'y') +
           "\u2026 (16777224 bytes)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(written(c.print), c.written);
  }
}

}  // namespace
}  // namespace platform
