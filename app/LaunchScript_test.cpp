/*
 * Runs launch-script text through its parser and checks what comes back. A single line goes to
 * parseScriptLine, which yields either an optional event or a ScriptError; a whole script goes to
 * parseScript, which yields either a vector of events or a vector of errors. Those errors are then
 * fed to badLinesReport to check the printed form. The last test covers launchOptionsFor, whose
 * result is launch options or a refusal in words, and describeLaunch, which puts the options back
 * into a sentence. Because the results are variants, the tests mostly assert which alternative is
 * held before they read it.
 */
#include "app/LaunchScript.h"

#include <gtest/gtest.h>

#include <string>

namespace tidora::app {
namespace {

using Kind = ScriptEvent::Kind;

// One script line and the event expected from it. The defaults matter: a row that stops after the
// kind, such as "resign", still demands empty text and zero seconds, tag, x and y, so an event
// carrying something extra fails.
struct GoodLine {
  const char* line;
  Kind kind;
  std::string text = {};
  double seconds = 0;
  int tag = 0;
  double x = 0, y = 0;
};

TEST(LaunchScriptTest, EachEventParsesWithWhatItCarries) {
  // Blanks around a line and between its words are dropped, as are a leading tab and a trailing
  // carriage return, while the space inside "Boost now" stays. Advance turns its unit into
  // seconds: 15m is 15 * 60 = 900, 1.5h is 1.5 * 3600 = 5400, and a bare 90 equals 90s. The "wait
  // for" forms have no time of their own and carry kWaitForLimitSeconds instead. 600 is the
  // longest plain wait, so that bound is inclusive.
  const GoodLine cases[] = {
      {"tap tag 12", Kind::TapTag, "", 0, 12},
      {"tap tag -3", Kind::TapTag, "", 0, -3},
      {"tap text  Boost now ", Kind::TapText, "Boost now"},
      {"tap at 160 240.5", Kind::TapPoint, "", 0, 0, 160, 240.5},
      {"answer Cancel", Kind::Answer, "Cancel"},
      {"answer 立即清理", Kind::Answer, "立即清理"},
      {"open vantrel-ktidora://boostnow", Kind::OpenURL, "vantrel-ktidora://boostnow"},
      {"resign", Kind::ResignActive},
      {"\tactivate", Kind::BecomeActive},
      {"background", Kind::Background},
      {"foreground\r", Kind::Foreground},
      {"fetch", Kind::Fetch},
      {"notification open", Kind::OpenNotification},
      {"memory-warning", Kind::MemoryWarning},
      {"wait 2.5", Kind::Wait, "", 2.5},
      {"wait 600", Kind::Wait, "", 600},
      {"wait for tag 123", Kind::WaitForTag, "", kWaitForLimitSeconds, 123},
      {"wait for text 发送", Kind::WaitForText, "发送", kWaitForLimitSeconds},
      {"wait  for  text Lirra 微博 ", Kind::WaitForText, "Lirra 微博", kWaitForLimitSeconds},
      {"advance 90", Kind::Advance, "", 90},
      {"advance 90s", Kind::Advance, "", 90},
      {"advance 15m", Kind::Advance, "", 900},
      {"advance 1.5h", Kind::Advance, "", 5400},
      {"advance 6d", Kind::Advance, "", 6 * 86400},
      {"screenshot day-1_main.v2", Kind::Screenshot, "day-1_main.v2"},
      {"terminate", Kind::Terminate},
      {"language zh-Hans", Kind::Language, "zh-Hans"},
      {"language en", Kind::Language, "en"},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.line);
    auto parsed = parseScriptLine(c.line);
    // The assertion leaves the test on a ScriptError, since std::get below would throw. The reason
    // streamed here is evaluated only on failure, when the variant is expected to hold that error.
    ASSERT_TRUE(std::holds_alternative<std::optional<ScriptEvent>>(parsed))
        << std::get<ScriptError>(parsed).reason;
    const auto& event = std::get<std::optional<ScriptEvent>>(parsed);
    // An empty optional means the line held no event; stopping here keeps the checks below from
    // dereferencing it.
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->kind, c.kind);
    EXPECT_EQ(event->text, c.text);
    // Exact comparison of doubles works because the expected values, such as 2.5 and 5400, have
    // exact binary forms.
    EXPECT_EQ(event->seconds, c.seconds);
    EXPECT_EQ(event->tag, c.tag);
    EXPECT_EQ(event->x, c.x);
    EXPECT_EQ(event->y, c.y);
  }
}

TEST(LaunchScriptTest, APushCarriesItsPayloadAsADictionary) {
  auto parsed = parseScriptLine(R"(push open {"i": "7", "u": {"t": 1, "url": "http://127.0.0.1/"}})");
  // This refers into parsed, so the checks of the first push have to come before parsed is
  // assigned again below.
  const auto& event = std::get<std::optional<ScriptEvent>>(parsed);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->kind, Kind::OpenPush);
  // The quoted 7 is read as a string and the nested 1 as an integer, so the payload is checked
  // through both levels.
  EXPECT_EQ(event->payload["i"].asString(), "7");
  EXPECT_EQ(event->payload["u"]["t"].asInteger(), 1);
  parsed = parseScriptLine(R"(push receive {"aps": {"alert": "hi"}})");
  EXPECT_EQ(std::get<std::optional<ScriptEvent>>(parsed)->kind, Kind::ReceivePush);
}

TEST(LaunchScriptTest, BlankAndCommentLinesAreNoEvents) {
  // A comment may be indented and needs no space after the #. The last line would be a valid tap
  // without its #, which shows that the rest of a comment is not parsed.
  for (const char* line : {"", "   ", "\t\r", "# the first day", "  #tap tag 1"}) {
    SCOPED_TRACE(line);
    auto parsed = parseScriptLine(line);
    // Two checks are needed: a blank line must not be an error, and it must also differ from an
    // event by leaving the optional empty.
    ASSERT_TRUE(std::holds_alternative<std::optional<ScriptEvent>>(parsed));
    EXPECT_FALSE(std::get<std::optional<ScriptEvent>>(parsed).has_value());
  }
}

TEST(LaunchScriptTest, ABadLineSaysWhatIsWrong) {
  // The expected text is a part of the reason, so a row can pin down the telling words without
  // repeating the whole message.
  struct BadLine {
    const char* line;
    const char* reasonPart;
  };
  // What a line holds is shown as far as a line of the report shows it.
  const std::string longWord(100000, 'x');
  // Built with textForLine itself, so the expectation follows whatever shortening that function
  // applies to the 100000 characters.
  const std::string longWordReason = "\"" + textForLine(longWord) + "\" is no event";
  std::string longArray = "[1";
  // Yields valid JSON of 100003 characters, so the push is refused for being an array and not for
  // being malformed.
  for (int i = 0; i < 50000; ++i) longArray += ",1";
  longArray += "]";
  const std::string longPush = "push open " + longArray;
  const std::string longPushReason = "push open: " + textForLine(longArray) + " is not a JSON";
  // Many rows sit just past a limit: 601 seconds of wait, 3651d of advance, a badge of 2147483648.
  // Others hold numbers that are too large for their type, such as tag 99999999999 or 1e999, or
  // spellings that are not accepted, such as 0x10, nan and inf. "Background" shows that event
  // names are case-sensitive, and tag 0 is refused because it would match every view without a
  // tag.
  const BadLine cases[] = {
      {longWord.c_str(), longWordReason.c_str()},
      {longPush.c_str(), longPushReason.c_str()},
      {"jump", "\"jump\" is no event"},
      {"Background", "\"Background\" is no event"},
      {"tap", "tap takes"},
      {"tap tag", "whole number"},
      {"tap tag 1x", "whole number"},
      {"tap tag 99999999999", "whole number"},
      {"tap tag 0", "every view without a tag"},
      {"tap text", "text shown"},
      {"tap at 10", "two numbers"},
      {"tap at 10 -1", "two numbers"},
      {"tap at 10 20 30", "two numbers"},
      {"tap at 10 1e999", "two numbers"},
      {"tap at 0x10 20", "two numbers"},
      {"answer", "title of a button"},
      {"open", "one URL"},
      {"open boostnow", "one URL"},
      {"open ://x", "one URL"},
      {"open a:b c:d", "one URL"},
      {"background now", "background takes nothing more"},
      {"notification", "notification takes \"open\""},
      {"notification open 2", "notification open takes nothing more"},
      {"push", "push takes"},
      {"push open", "JSON object"},
      {"push open [1, 2]", "JSON object"},
      {"push receive {\"i\": ", "JSON object"},
      {"push receive {\"aps\": {\"badge\": 2147483648}}",
       "push receive: 2147483648 is not a badge (a whole number from 0 to 2147483647)"},
      {"push open {\"aps\": {\"badge\": -5}}", "push open: -5 is not a badge"},
      {"wait", "wait takes seconds"},
      {"wait 0", "wait takes seconds"},
      {"wait -1", "wait takes seconds"},
      {"wait 601", "wait takes seconds"},
      {"wait nan", "wait takes seconds"},
      {"wait 1 2", "wait takes seconds"},
      {"wait for", "wait for takes \"tag N\" or \"text TEXT\""},
      {"wait for at 1 2", "wait for takes"},
      {"wait for tag x", "wait for takes"},
      {"wait for tag 0", "wait for takes"},
      {"wait for text", "wait for takes"},
      {"wait forever", "wait takes seconds"},
      {"advance", "advance takes"},
      {"advance 0d", "advance takes"},
      {"advance -2h", "advance takes"},
      {"advance 6w", "advance takes"},
      {"advance d", "advance takes"},
      {"advance inf", "advance takes"},
      {"advance 3651d", "at most 3650d"},
      {"advance 1e300", "at most 3650d"},
      {"advance 99999999999999999999h", "at most 3650d"},
      {"screenshot", "screenshot takes a name"},
      {"screenshot ../up", "screenshot takes a name"},
      {"screenshot .hidden", "screenshot takes a name"},
      {"screenshot two words", "screenshot takes a name"},
      {"terminate now", "terminate takes nothing more"},
      {"language", "language takes one of en, zh-Hans, zh-Hant, ja"},
      {"language fr", "language takes one of"},
      {"language zh_CN", "language takes one of"},
      {"language en ja", "language takes one of"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    auto parsed = parseScriptLine(c.line);
    ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed));
    EXPECT_NE(std::get<ScriptError>(parsed).reason.find(c.reasonPart), std::string::npos)
        << std::get<ScriptError>(parsed).reason.substr(0, 200);
    // Keeps a reason short however long its line is; the two rows of about 100000 characters are
    // what put this to the test.
    EXPECT_LT(std::get<ScriptError>(parsed).reason.size(), 300u);
  }
}

TEST(LaunchScriptTest, AScriptIsReadWholeAndItsBadLinesAreNamed) {
  auto parsed = parseScript("# a day\nwait 1\n\nadvance 6d\r\nscreenshot main\nterminate\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<ScriptEvent>>(parsed));
  const auto& events = std::get<std::vector<ScriptEvent>>(parsed);
  // Has to be an assertion, as the checks below index up to events[3]. They must also run before
  // parsed is reassigned in the loop, which would leave events dangling.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].line, 2);
  EXPECT_EQ(events[1].line, 4);
  EXPECT_EQ(events[1].source, "advance 6d");
  EXPECT_EQ(events[3].kind, Kind::Terminate);
  EXPECT_EQ(events[3].line, 6);

  struct Broken {
    const char* script;
    int line;
    const char* reasonPart;
  };
  const Broken broken[] = {
      {"wait 1\nwait x\nbogus\n", 2, "wait takes"},
      {"terminate\n\n# done\nbackground", 4, "nothing may follow terminate"},
      {"background\nforeground\nsnap", 3, "\"snap\" is no event"},
      {"# a walk\nwait 1\nlanguage ja\n", 3, "language comes before every other event"},
      {"language ja\nlanguage en\n", 2, "language comes before every other event"},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.script);
    parsed = parseScript(b.script);
    ASSERT_TRUE(std::holds_alternative<std::vector<ScriptError>>(parsed));
    const ScriptError& first = std::get<std::vector<ScriptError>>(parsed).front();
    EXPECT_EQ(first.line, b.line);
    EXPECT_NE(first.reason.find(b.reasonPart), std::string::npos);
  }
  // An empty script is a success with no events, not an error.
  parsed = parseScript("");
  ASSERT_TRUE(std::holds_alternative<std::vector<ScriptEvent>>(parsed));
  EXPECT_TRUE(std::get<std::vector<ScriptEvent>>(parsed).empty());
}

// A script saved with a UTF-8 byte-order mark reads as the same script without it: the mark is
// no part of its first line, whichever event or fault that line holds. Only the file's start
// carries one; elsewhere the bytes are the line's own.
TEST(LaunchScriptTest, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  // The language line also shows that the mark does not count as something before it, and the
  // source is expected without the mark and without the carriage return.
  auto parsed = parseScript(mark + "language ja\r\nwait 1\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<ScriptEvent>>(parsed));
  const auto& events = std::get<std::vector<ScriptEvent>>(parsed);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::Language);
  EXPECT_EQ(events[0].text, "ja");
  EXPECT_EQ(events[0].line, 1);
  EXPECT_EQ(events[0].source, "language ja");

  // The texts are std::string here because the rows are joined from mark at run time; a const
  // char* would point into a temporary that is already gone.
  struct Broken {
    std::string script;
    int line;
    std::string reason;
  };
  const Broken broken[] = {
      {mark + "jump\n", 1, "\"jump\" is no event"},
      {"wait 1\n" + mark + "wait 2\n", 2, "\"" + mark + "wait\" is no event"},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.script);
    parsed = parseScript(b.script);
    ASSERT_TRUE(std::holds_alternative<std::vector<ScriptError>>(parsed));
    const auto& errors = std::get<std::vector<ScriptError>>(parsed);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, b.line);
    EXPECT_EQ(errors[0].reason, b.reason);
  }
}

// Every bad line is named with its number, so that one run shows what to mend; the report names
// ten and counts the rest, and a script's control bytes come out escaped.
TEST(LaunchScriptTest, EveryBadLineIsReportedWithItsNumberAndControlBytesEscaped) {
  auto parsed =
      parseScript("wait x\nbackground\nsn\x1b[2Jap\n# fine\ntap at 1\nterminate\nfetch\nresign\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<ScriptError>>(parsed));
  const auto& errors = std::get<std::vector<ScriptError>>(parsed);
  ASSERT_EQ(errors.size(), 4u);
  // The script's name is escaped like the quoted text: its carriage return is printed as \x0d,
  // which keeps an entry on one line.
  EXPECT_EQ(badLinesReport("day\r.txt", errors),
            "tidora: day\\x0d.txt:1: wait takes seconds, more than 0 and at most 600\n"
            "tidora: day\\x0d.txt:3: \"sn\\x1b[2Jap\" is no event\n"
            "tidora: day\\x0d.txt:5: tap at takes two numbers, X and Y, of 0 or more\n"
            "tidora: day\\x0d.txt:7: nothing may follow terminate\n");

  std::string script;
  for (int i = 0; i < 13; ++i) script += "bogus" + std::to_string(i) + "\n";
  parsed = parseScript(script);
  const auto& many = std::get<std::vector<ScriptError>>(parsed);
  // parseScript keeps all 13 errors; the cut to ten happens in badLinesReport, which leaves 13 -
  // 10 = 3 for the closing count.
  ASSERT_EQ(many.size(), 13u);
  const std::string report = badLinesReport("s.txt", many);
  EXPECT_NE(report.find("tidora: s.txt:10: \"bogus9\" is no event\n"), std::string::npos);
  EXPECT_EQ(report.find("s.txt:11:"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("tidora: s.txt: 3 more lines do not parse\n")) << report;
}

// What opens the app becomes the one launch option the app reads for it, and the line that
// says how it was launched.
TEST(LaunchScriptTest, WhatOpensTheAppBecomesItsLaunchOption) {
  // An empty string stands for an opener that was not given. The last field is the full sentence
  // in the first table and a part of the refusal in the second.
  struct Case {
    const char* url;
    const char* push;
    const char* local;
    const char* said;
  };
  const Case cases[] = {
      {"", "", "", "launched from the home screen"},
      {"vantrel-ktidora://boostnow", "", "", "launched by vantrel-ktidora://boostnow"},
      {"", R"({"aps":{"alert":"Hi"},"i":"42"})", "",
       R"(launched by the push {"aps":{"alert":"Hi"},"i":"42"})"},
      {"", "", "background.guide.low.memory.alert",
       "launched by the local notification background.guide.low.memory.alert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const auto made = launchOptionsFor(c.url, c.push, c.local);
    ASSERT_TRUE(std::holds_alternative<platform::ui::LaunchOptions>(made))
        << std::get<std::string>(made);
    const auto& options = std::get<platform::ui::LaunchOptions>(made);
    EXPECT_EQ(describeLaunch(options), c.said);
    EXPECT_EQ(options.url.value_or(""), c.url);
    // The push must be present exactly when the row gives one, so an option that appears unasked
    // fails too; the local notification is checked the same way.
    EXPECT_EQ(options.remoteNotification.has_value(), *c.push != '\0');
    if (options.remoteNotification) {
      EXPECT_EQ((*options.remoteNotification)["aps"]["alert"].asString(), "Hi");
      EXPECT_EQ((*options.remoteNotification)["i"].asString(), "42");
    }
    EXPECT_EQ(options.localNotification.has_value(), *c.local != '\0');
    if (options.localNotification) {
      // The name of the local notification is expected under "type" in its userInfo.
      EXPECT_EQ(options.localNotification->userInfo["type"].asString(), c.local);
    }
  }

  // The first three pushes are not objects: an array, a text cut short and a bare string. The last
  // two rows give two openers at once, and there even an empty {} counts as a push.
  const Case refused[] = {
      {"", "[1]", "", "[1] is not a JSON object"},
      {"", "{\"aps\":", "", "cannot be read as a JSON object"},
      {"", "\"text\"", "", "is not a JSON object"},
      {"vantrel-ktidora://boostnow", "{}", "", "one of a URL, a push and a local notification"},
      {"", "{}", "alarmClock", "one of a URL, a push and a local notification"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.said);
    const auto made = launchOptionsFor(c.url, c.push, c.local);
    ASSERT_TRUE(std::holds_alternative<std::string>(made));
    EXPECT_NE(std::get<std::string>(made).find(c.said), std::string::npos)
        << std::get<std::string>(made);
  }
}

}  // namespace
}  // namespace tidora::app
