/*
 * Runs tables of URLs through the parser and compares the command, its parameters and the scheme
 * tests with what each row expects. The first table covers the two URL forms, the second the query
 * rules on one fixed command, the third the scheme tests apart from any command. A last test
 * checks the text of a description.
 */
#include "sdk/ads/VZANotification.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace tidora {
namespace {

using platform::Url;
using platform::Value;

// An unparsable text is reported as a failure, yet a URL still comes back, so the caller goes on
// without dereferencing an empty optional.
Url commandUrl(const char* text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url) << text;
  return url ? *url : *Url::parse("about:blank");
}

// Each URL a page might navigate to, and the command it carries (no name: none).
TEST(VZANotificationTest, CommandUrlsGiveTheirCommands) {
  // A row without a name expects no command. A row with a name but nullopt parameters expects a
  // command that has none, which differs from an empty dictionary.
  const struct {
    const char* url;
    std::optional<std::string> name;
    std::optional<Value::Dictionary> parameters;
  } cases[] = {
      {"vmsg://x/fetchAdLink?request_id=7&url=http%3A%2F%2Fad.example%2Fa%3Fb%3Dc", "fetchAdLink",
       Value::Dictionary{{"request_id", "7"}, {"url", "http://ad.example/a?b=c"}}},
      {"vmsg://anything.at.all/close", "close", Value::Dictionary{}},
      {"vmsg://h/setKitConstants?", "setKitConstants", Value::Dictionary{}},
      {"vmsg://h/CaseKept?Key=V", "CaseKept", Value::Dictionary{{"Key", "V"}}},
      {"vmsg://h/open%20it", "open it", Value::Dictionary{}},
      {"vmsg://h/a/b", "a/b", Value::Dictionary{}},
      {"vmsg://h/", "", Value::Dictionary{}},
      {"vmsg://fetchAdLink", std::nullopt, std::nullopt},
      {"vmsg://fetchAdLink?x=1", std::nullopt, std::nullopt},
      {"vmsg:fetchAdLink", std::nullopt, std::nullopt},
      {"VMSG://h/close", std::nullopt, std::nullopt},
      {"Vmsg://h/close", std::nullopt, std::nullopt},
      {"vudoz://launch?url=http%3A%2F%2Fshop.example%2F%3Fq%3D1", "open",
       Value::Dictionary{{"a", "browser"}, {"u", "http://shop.example/?q=1"}}},
      {"vudoz://launch", "open", Value::Dictionary{{"a", "browser"}}},
      {"vudoz://launch?other=1", "open", Value::Dictionary{{"a", "browser"}}},
      {"vudoz://closecanvas", "close", std::nullopt},
      {"vudoz://closecanvas?a=1", "close", std::nullopt},
      {"vudoz://log?m=hello%20there&level=2", "log",
       Value::Dictionary{{"level", "2"}, {"m", "hello there"}}},
      {"vudoz://log", "log", Value::Dictionary{}},
      {"vudoz://user@log:81/path", "log", Value::Dictionary{}},
      {"vudoz://unknown?url=x", std::nullopt, std::nullopt},
      {"vudoz://LAUNCH?url=x", std::nullopt, std::nullopt},
      {"VUDOZ://launch?url=x", std::nullopt, std::nullopt},
      {"http://h/close", std::nullopt, std::nullopt},
      {"about:blank", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto command = VZANotification::notificationFromURL(commandUrl(c.url));
    // Ends the whole test at the first mismatch, since the checks below would otherwise
    // dereference an empty optional.
    ASSERT_EQ(command.has_value(), c.name.has_value());
    if (!command) continue;
    EXPECT_EQ(command->name(), *c.name);
    EXPECT_EQ(command->parameters(), c.parameters);
  }
}

// The query rules that every command shares.
TEST(VZANotificationTest, QueriesSplitDecodeAndSkipWhatDoesNotRead) {
  // Both ";" and "&" separate pairs, and empty pieces vanish. A plain "+" stays a plus, as does a
  // decoded "%2B". "two=equal=signs" splits into three parts and "none" into one, so both are
  // skipped, while "e=" and "=f" have two parts and count even though one is empty. "%FF" is not
  // UTF-8, and "%C3" alone is only half a character.
  const struct {
    const char* query;
    Value::Dictionary parameters;
  } cases[] = {
      {"a=1;b=2&&c=3&d=4", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
      {";&a=1&;", {{"a", "1"}}},
      {"k=first&k=second", {{"k", "second"}}},
      {"v=1+2", {{"v", "1+2"}}},
      {"v=%2B%20x", {{"v", "+ x"}}},
      {"e=&=f", {{"", "f"}, {"e", ""}}},
      {"two=equal=signs&none&ok=1", {{"ok", "1"}}},
      {"bad=%FF&worse%C3=1&good=%C3%BC", {{"good", "\xC3\xBC"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto command = VZANotification::notificationFromURL(
        commandUrl(("vmsg://h/n?" + std::string(c.query)).c_str()));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->parameters(), c.parameters);
  }
}

// The scheme tests look at the scheme alone, as written.
TEST(VZANotificationTest, SchemeTestsLookAtTheWrittenSchemeOnly) {
  const struct {
    const char* url;
    bool vmsg;
    bool vudoz;
  } cases[] = {
      {"vmsg://fetchAdLink", true, false},  // no command, yet the scheme is one
      {"vudoz://unknown", false, true},    {"VMSG://h/close", false, false},
      {"vUdoz://launch", false, false},    {"vmsgx://h/close", false, false},
      {"http://h/vmsg", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Url url = commandUrl(c.url);
    EXPECT_EQ(VZANotification::isVMSGNotificationURL(url), c.vmsg);
    EXPECT_EQ(VZANotification::isVuDozNotificationURL(url), c.vudoz);
    EXPECT_EQ(VZANotification::isNotificationURL(url), c.vmsg || c.vudoz);
  }
}

TEST(VZANotificationTest, DescriptionNamesTheCommandAndItsParameters) {
  const VZANotification command("close", Value::Dictionary{{"why", "done"}});
  const std::string text = command.description();
  // A search from position 0 backwards can match only at the start, which makes this a prefix
  // test. The address after it differs from run to run, so the rest is looked for separately.
  EXPECT_EQ(text.rfind("VZANotification<0x", 0), 0u) << text;
  EXPECT_NE(text.find(">: name:close parameters:{\n    why = done;\n}"), std::string::npos) << text;
  EXPECT_NE(VZANotification("close", std::nullopt).description().find("parameters:(null)"),
            std::string::npos);
}

}  // namespace
}  // namespace tidora
