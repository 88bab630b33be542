#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/ExitCodes.h"
#include "app/LaunchScript.h"

namespace tidora::app {
namespace {

struct Parsed {
  std::variant<Invocation, int> result;
  std::string out;
  std::string err;
};

Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tidora");
  std::ostringstream out;
  std::ostringstream err;
  auto result = parseCommandLine(static_cast<int>(args.size()), args.data(), out, err);
  return {std::move(result), out.str(), err.str()};
}

TEST(CommandLineTest, BadUsageExitsWithTwoAndOneLineThatSaysWhy) {
  struct Case {
    std::vector<const char*> args;
    const char* reason;  // a part of the line
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "frobnicate"},
      {{"status", "--verbose"}, "--verbose"},
      {{"clean", "now"}, "now"},
      // What a command does not take is named as it stands on the command line, an option by
      // its name, not after the value that followed it.
      {{"push", "--badge", "2147483648"}, "tidora: --badge is no option of tidora push ("},
      {{"push", "--badge=3"}, "tidora: --badge is no option of tidora push ("},
      {{"update", "--token", "x", "y"}, "tidora: --token is no option of tidora update ("},
      {{"clean", "now", "later"}, "tidora: tidora clean takes no argument \"now\" ("},
      {{"launch", "--screenshot", "steps"},
       "--screenshot needs --script FILE or --url vantrel-ktidora://boostnow"},
      // Only the quick boost draws its steps without a script.
      {{"launch", "--url", "vantrel-ktidora://boost", "--screenshot", "steps"},
       "--url vantrel-ktidora://boostnow"},
      {{"launch", "--push", "[1]"}, "[1] is not a JSON object"},
      {{"launch", "--push", "{\"aps\":"}, "cannot be read as a JSON object"},
      {{"launch", "--local", ""}, "--local takes the notification's type"},
      {{"launch", "--push", "{}", "--local", "alarmClock"}, "excludes"},
      {{"launch", "--url", "vantrel-ktidora://boostnow", "--push", "{}"}, "excludes"},
      {{"launch", "--local", "alarmClock", "--url", "vantrel-ktidora://boostnow"}, "excludes"},
      // No scheme, nothing the system would hand to the app.
      {{"launch", "--url", "boostnow"}, "boostnow is not a URL"},
      {{"launch", "--url", "://boostnow"}, "is not a URL"},
      {{"screenshot"}, "--out FILE or --gallery DIR"},
      {{"screenshot", "--out", "a.png", "--gallery", "dir"}, "--gallery"},
      {{"screenshot", "--gallery", "dir", "--size", "480"}, "--size"},
      // The sizes there are are named.
      {{"screenshot", "--out", "a.png", "--size", "big"}, "480 and 568"},
      {{"screenshot", "--out", "a.png", "--size", "320"}, "480 and 568"},
      {{"apps", "now"}, "now"},
      {{"ads", "--screenshot"}, "--screenshot"},
      {{"ads", "page"}, "URL is required"},
      {{"ads", "page", "http://127.0.0.1:9/ad", "--tap", "100"},
       "100 is not a point X,Y of the screen"},
      {{"ads", "page", "http://127.0.0.1:9/ad", "--tap", "-1,5"},
       "-1,5 is not a point X,Y of the screen"},
      {{"ads", "page", "http://127.0.0.1:9/ad", "--tap", "1,5x"},
       "1,5x is not a point X,Y of the screen"},
      {{"ads", "page", "http://127.0.0.1:9/ad", "--copy"}, "--copy requires --zigzag"},
      {{"ads", "page", "http://127.0.0.1:9/ad", "--zigzag", "--copy", "--report"}, "excludes"},
      {{"ads", "script"}, "--slot is required"},
      {{"ads", "script", "--slot", "a", "b"}, "b"},
      {{"ads", "signal", "--click", ""}, "the click key is empty"},
      {{"ads", "signal", "--click"}, "--click"},
      {{"ads", "signal", "now"}, "now"},
      {{"ads", "params", "--decode"}, "--decode"},
      {{"ads", "fetch"}, "URL is required"},
      {{"ads", "fetch", "127.0.0.1/ad"}, "127.0.0.1/ad is not a URL"},
      {{"ads", "fetch", "http://127.0.0.1/ad", "--overlay", "swipe"}, "swipe is not a URL"},
      {{"ads", "click"}, "URL"},
      {{"ads", "click", "not a url"}, "not a url is not a URL"},
      {{"ads", "now"}, "now"},
      {{"push"}, "push needs --token HEX or --payload JSON"},
      {{"push", "--token", "abc"}, "abc is not a push token"},
      {{"push", "--token", ""}, "is not a push token"},
      {{"push", "--payload", "[1]", "--state", "active"}, "[1] is not a JSON object"},
      {{"push", "--payload", "{\"aps\":"}, "cannot be read as a JSON object"},
      {{"push", "--payload", "{}"}, "--state"},
      {{"push", "--state", "active"}, "--payload"},
      {{"push", "--payload", "{}", "--state", "idle"}, "idle"},
      {{"push", "--payload", "{}", "--state", "background", "--answer", "detail"},
       "--answer needs --state active"},
      {{"push", "--payload", "{}", "--state", "active", "--answer", "ok"}, "ok"},
      {{"push", "--token", "00", "--screenshot", "a.png"}, "--payload"},
      {{"wendle"}, "wendle needs a command: status or sessions"},
      {{"wendle", "status", "now"}, "\"now\" (see tidora wendle status --help)"},
      {{"lirra"}, "lirra needs a command: login, post, logout, compose or sso"},
      {{"lirra", "sso", "--answer", "maybe"}, "maybe not in"},
      {{"lirra", "compose", "--send"}, "--screenshot is required"},
      {{"lirra", "sso", "--fault", "500"}, "500 not in"},
      {{"lirra", "post"}, "TEXT"},
      {{"lirra", "post", "hi", "--fault", "502"}, "502"},
      {{"lirra", "login", "--account", ""}, "--account takes the account's name"},
      {{"lirra", "login", "--fault", "500"}, "--fault"},
      {{"lirra", "logout", "now"}, "\"now\" (see tidora lirra logout --help)"},
      {{"tuno"}, "tuno needs a command: login or post"},
      {{"tuno", "post"}, "TEXT"},
      {{"tuno", "post", "hi", "--fault", "501"}, "501"},
      {{"tuno", "login", "--account", ""}, "--account takes the account's name"},
      {{"tuno", "login", "--fault", "500"}, "--fault"},
      {{"pennon"}, "pennon needs a command: login or post"},
      {{"pennon", "post", "hi"}, "--image"},
      {{"pennon", "post", "--image", "p.png"}, "TEXT"},
      {{"pennon", "post", "hi", "--image", "p.png", "--fault", "token-39"}, "token-39"},
      {{"pennon", "login", "--account", ""}, "--account takes the account's name"},
      {{"pennon", "login", "--cancel"}, "--cancel"},
      // The screen's options go with --screen only.
      {{"boost", "--module", "hidden"}, "--screen"},
      {{"boost", "--screenshot", "dir"}, "--screen"},
      {{"clean", "--module", "shown"}, "--screen"},
      {{"clean", "--screen", "--module", "half"}, "shown"},
      {{"boost", "--screen", "--module", "off"}, "shown"},
      // share takes the operations' own names and the card types there are.
      {{"share", "--to", "Lirra"}, "Lirra not in"},
      {{"share", "--to", "natter"}, "natter not in"},
      {{"share", "--to", ""}, "--to"},
      {{"share", "--milestone", "0"}, "0 is not a whole number from 1 to 22"},
      {{"share", "--milestone", "23"}, "23 is not a whole number from 1 to 22"},
      {{"share", "--milestone", "-1"}, "-1"},
      {{"share", "--milestone", "three"}, "three is not a whole number from 1 to 22"},
      // The card's shares skip the network test: there is nothing offline to play.
      {{"share", "--milestone", "3", "--offline"}, "excludes"},
      {{"share", "--account", ""}, "--account takes the account's name"},
      {{"share", "now"}, "now"},
      {{"share", "compose", "--text", "hi", "--to", "Natter"}, "--to"},
      // A search banner's colours: a known name and "#" with six hex digits, only with a query.
      {{"ads", "show", "--search", "shoes", "--color", "bg=#ffeecc"}, "no colour is called \"bg\""},
      {{"ads", "show", "--search", "shoes", "--color", "background=ffeecc"}, "is not a colour"},
      {{"ads", "show", "--search", "shoes", "--color", "background=#ffeecg"}, "is not a colour"},
      {{"ads", "show", "--search", "shoes", "--color", "background=#ffeecc0"}, "is not a colour"},
      {{"ads", "show", "--search", "shoes", "--color", "background"}, "is not NAME=#rrggbb"},
      {{"ads", "show", "--search", "shoes", "--color", "=#ffeecc"}, "no colour is called"},
      {{"ads", "show", "--color", "background=#ffeecc"}, "--color requires --search"},
      {{"ads", "show", "--search", "shoes", "--tap"}, "excludes"},
      {{"ads", "show", "--search", "shoes", "--interstitial"}, "excludes"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* arg : c.args) line += std::string(" ") + arg;
    SCOPED_TRACE(line);
    const Parsed parsed = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
    EXPECT_EQ(std::get<int>(parsed.result), kExitUsage);
    EXPECT_NE(parsed.err.find(c.reason), std::string::npos) << parsed.err;
    EXPECT_TRUE(parsed.err.starts_with("tidora: ")) << parsed.err;
    EXPECT_EQ(parsed.err.find('\n'), parsed.err.size() - 1) << parsed.err;
  }
}

// A push payload that is refused is named in the line as far as a line shows it, whatever its
// size or bytes, with the real reason; a badge is shown as it was typed, not as the number the
// parser made of it.
TEST(CommandLineTest, ARefusedPushPayloadIsShownCutWithItsBadgeAsTyped) {
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  std::string longArray = "[1";
  for (int i = 0; i < 20000; ++i) longArray += ",1";
  longArray += "]";
  const std::string longBadge = R"({"aps":{"badge":1)" + std::string(300, '0') + ".5}}";
  struct Case {
    std::string payload;
    std::string said;  // a part of the line
  };
  const std::vector<Case> cases{
      {deep, textForLine(deep) + " cannot be read as a JSON object: nesting deeper than 512"},
      {longArray, textForLine(longArray) + " is not a JSON object"},
      {R"({"aps":{"badge":99999999999999999999}})",
       "99999999999999999999 is not a badge (a whole number from 0 to 2147483647)"},
      {longBadge, textForLine("1" + std::string(300, '0') + ".5") + " is not a badge"},
      {"{\"a\":\"\x1b[2J\"}", "{\"a\":\"\\x1b[2J\"} cannot be read as a JSON object"},
  };
  for (const Case& c : cases) {
    for (const char* option : {"push", "launch"}) {
      SCOPED_TRACE(std::string(option) + " " + c.said);
      const std::vector<const char*> args =
          option == std::string("push")
              ? std::vector<const char*>{"push", "--payload", c.payload.c_str(), "--state",
                                         "active"}
              : std::vector<const char*>{"launch", "--push", c.payload.c_str()};
      const Parsed parsed = parse(args);
      ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
      EXPECT_EQ(std::get<int>(parsed.result), kExitUsage);
      EXPECT_NE(parsed.err.find(c.said), std::string::npos) << parsed.err;
      EXPECT_LT(parsed.err.size(), 400u) << parsed.err;
      EXPECT_EQ(parsed.err.find("e+"), std::string::npos) << parsed.err;
      EXPECT_EQ(parsed.err.find('\x1b'), std::string::npos) << parsed.err;
      EXPECT_EQ(parsed.err.find('\n'), parsed.err.size() - 1) << parsed.err;
    }
  }
}

TEST(CommandLineTest, CommandsWithTheirArguments) {
  Parsed parsed = parse({"launch", "--url", "vantrel-ktidora://boostnow", "--screenshot", "steps"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  Invocation launch = std::get<Invocation>(parsed.result);
  EXPECT_EQ(launch.command, Command::kLaunch);
  EXPECT_EQ(launch.url, "vantrel-ktidora://boostnow");
  EXPECT_EQ(launch.screenshotDir, "steps");
  // Another URL launches the app all the same: the app only sets the status bar's style by it.
  for (const char* other : {"vantrel-ktidora://boost", "https://example.invalid/a?b=c"}) {
    parsed = parse({"launch", "--url", other});
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
    EXPECT_EQ(std::get<Invocation>(parsed.result).url, other);
  }
  // A script launches from the home screen when no URL is given.
  parsed = parse({"launch", "--script", "day.txt"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).scriptPath, "day.txt");
  EXPECT_EQ(std::get<Invocation>(parsed.result).url, "");
  // Without either the app runs from the home screen until it is stopped; a push or a local
  // notification may open it instead.
  parsed = parse({"launch"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kLaunch);
  parsed = parse({"launch", "--push", R"({"i":"7"})", "--script", "day.txt"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).launchPush, R"({"i":"7"})");
  parsed = parse({"launch", "--local", "alarmClock"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).launchLocal, "alarmClock");

  parsed = parse({"screenshot", "--out", "a.png", "--size", "568"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  Invocation screenshot = std::get<Invocation>(parsed.result);
  EXPECT_EQ(screenshot.command, Command::kScreenshot);
  EXPECT_EQ(screenshot.outPath, "a.png");
  EXPECT_EQ(screenshot.screenHeight, 568);

  parsed = parse({"screenshot", "--gallery", "pages"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).galleryDir, "pages");
  EXPECT_EQ(std::get<Invocation>(parsed.result).screenHeight, 0);

  parsed = parse({"apps", "--update"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kApps);
  EXPECT_TRUE(std::get<Invocation>(parsed.result).update);
  parsed = parse({"apps"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_FALSE(std::get<Invocation>(parsed.result).update);

  parsed = parse({"ads", "--screenshot", "strip.png", "--close"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  Invocation ads = std::get<Invocation>(parsed.result);
  EXPECT_EQ(ads.command, Command::kAds);
  EXPECT_EQ(ads.adsScreenshot, "strip.png");
  EXPECT_FALSE(ads.adsTap);
  EXPECT_TRUE(ads.adsClose);
  EXPECT_FALSE(ads.adsSignalClick);

  parsed = parse({"ads", "signal", "--click", "5f3a", "--decode"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  ads = std::get<Invocation>(parsed.result);
  EXPECT_EQ(ads.command, Command::kAdsSignal);
  EXPECT_EQ(ads.adsSignalClick, "5f3a");
  EXPECT_TRUE(ads.adsSignalDecode);
  parsed = parse({"ads", "signal"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  ads = std::get<Invocation>(parsed.result);
  EXPECT_EQ(ads.command, Command::kAdsSignal);
  EXPECT_FALSE(ads.adsSignalClick);
  EXPECT_FALSE(ads.adsSignalDecode);
  parsed = parse({"ads", "params"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kAdsParams);
  EXPECT_EQ(std::get<Invocation>(parsed.result).adsParamsSlot, std::nullopt);
  parsed = parse({"ads", "params", "--slot", "banner"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).adsParamsSlot, "banner");
  parsed = parse({"ads", "fetch", "http://127.0.0.1:9/ad?slotname=swipe", "--overlay",
                  "http://127.0.0.1:9/overlay/swipe"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  ads = std::get<Invocation>(parsed.result);
  EXPECT_EQ(ads.command, Command::kAdsFetch);
  EXPECT_EQ(ads.adsFetchUrl, "http://127.0.0.1:9/ad?slotname=swipe");
  EXPECT_EQ(ads.adsFetchOverlay, "http://127.0.0.1:9/overlay/swipe");
  parsed = parse({"ads", "fetch", "http://127.0.0.1:9/ad"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).adsFetchOverlay, std::nullopt);
  parsed = parse({"ads", "click", "http://127.0.0.1:8/c/aclk?ai=k"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kAdsClick);
  EXPECT_EQ(std::get<Invocation>(parsed.result).adsClickURL, "http://127.0.0.1:8/c/aclk?ai=k");
  parsed = parse({"ads", "page", "http://127.0.0.1:9/ad?slotname=rich-media", "--tap", "100,25",
                  "--tap", "0,12.5", "--zigzag", "--report", "--screenshot", "b.png"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  ads = std::get<Invocation>(parsed.result);
  EXPECT_EQ(ads.command, Command::kAdsPage);
  EXPECT_EQ(ads.adsPageUrl, "http://127.0.0.1:9/ad?slotname=rich-media");
  EXPECT_EQ(ads.adsPageTaps, (std::vector<std::string>{"100,25", "0,12.5"}));
  EXPECT_EQ(parseTapPoint(ads.adsPageTaps[1]), std::make_pair(0.0, 12.5));
  EXPECT_TRUE(ads.adsPageZigzag);
  EXPECT_FALSE(ads.adsPageCopy);
  EXPECT_TRUE(ads.adsPageReport);
  EXPECT_EQ(ads.adsPageScreenshot, "b.png");

  parsed = parse({"ads", "script", "--slot", "a1f07c2e9b4d361", "--slot", "refused"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  ads = std::get<Invocation>(parsed.result);
  EXPECT_EQ(ads.command, Command::kAdsScript);
  EXPECT_EQ(ads.adsScriptSlots, (std::vector<std::string>{"a1f07c2e9b4d361", "refused"}));

  const std::string folder = std::filesystem::temp_directory_path().string();
  const std::string missing = folder + "/no-such-folder-here";
  parsed =
      parse({"ads", "show", "--slot", "cut-500", "--reloads", "2", "--screenshot", folder.c_str()});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  ads = std::get<Invocation>(parsed.result);
  EXPECT_EQ(ads.command, Command::kAdsShow);
  EXPECT_EQ(ads.adsShowSlot, "cut-500");
  EXPECT_EQ(ads.adsShowReloads, 2);
  EXPECT_EQ(ads.adsShowScreenshotDir, folder);
  // A slot is needed and the ticks are counted.
  for (const std::vector<const char*>& wrong :
       {std::vector<const char*>{"ads", "show"},
        std::vector<const char*>{"ads", "show", "--slot", "x", "--reloads", "-1"}}) {
    EXPECT_FALSE(std::holds_alternative<Invocation>(parse(wrong).result)) << wrong.back();
  }
  // A folder not made yet is the command's to make, as every --screenshot folder is.
  parsed = parse({"ads", "show", "--slot", "x", "--screenshot", missing.c_str()});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).adsShowScreenshotDir, missing);
  // An interstitial and an expansion name their slot by default; a slot given wins.
  struct ShowCase {
    std::vector<const char*> args;
    const char* slot;
    bool tap, expand, interstitial;
    const char* splash = "";
    bool swipe = false;
  };
  const ShowCase showCases[] = {
      {{"ads", "show", "--interstitial"}, "interstitial", false, false, true},
      {{"ads", "show", "--expand"}, "expand", false, true, false},
      {{"ads", "show", "--expand", "--slot", "big"}, "big", false, true, false},
      {{"ads", "show", "--slot", "open-store", "--tap"}, "open-store", true, false, false},
      // The image is read by the command, which says why one cannot be used.
      {{"ads", "show", "--splash", "start.png"}, "interstitial", false, false, false, "start.png"},
      {{"ads", "show", "--splash", "s.png", "--slot", "slow"},
       "slow",
       false,
       false,
       false,
       "s.png"},
      {{"ads", "show", "--swipe"}, "swipe", false, false, false, "", true},
      {{"ads", "show", "--swipe", "--slot", "swipe-off"},
       "swipe-off",
       false,
       false,
       false,
       "",
       true},
      {{"ads", "show", "--search", "running shoes"}, "search", false, false, false},
  };
  for (const ShowCase& c : showCases) {
    parsed = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
    ads = std::get<Invocation>(parsed.result);
    EXPECT_EQ(ads.adsShowSlot, c.slot);
    EXPECT_EQ(ads.adsShowTap, c.tap);
    EXPECT_EQ(ads.adsShowExpand, c.expand);
    EXPECT_EQ(ads.adsShowInterstitial, c.interstitial);
    EXPECT_EQ(ads.adsShowSplashImage, c.splash);
    EXPECT_EQ(ads.adsShowSwipe, c.swipe);
  }
  // A search keeps its query and each colour as given, in order; the slot given wins.
  parsed = parse({"ads", "show", "--search", "running shoes", "--color", "background=#FFeecc",
                  "--color", "anchor=#0000ff", "--slot", "s1"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  ads = std::get<Invocation>(parsed.result);
  EXPECT_EQ(ads.adsShowSearch, "running shoes");
  EXPECT_EQ(ads.adsShowColors, (std::vector<std::string>{"background=#FFeecc", "anchor=#0000ff"}));
  EXPECT_EQ(ads.adsShowSlot, "s1");
  // A tap needs its slot, and an interstitial is no banner to tap, expand or reload.
  for (const std::vector<const char*>& wrong :
       {std::vector<const char*>{"ads", "show", "--tap"},
        std::vector<const char*>{"ads", "show", "--interstitial", "--tap"},
        std::vector<const char*>{"ads", "show", "--interstitial", "--expand"},
        std::vector<const char*>{"ads", "show", "--interstitial", "--reloads", "1"},
        std::vector<const char*>{"ads", "show", "--tap", "--expand"},
        // A splash and a swipeable banner are each a show of their own.
        std::vector<const char*>{"ads", "show", "--splash", "s.png", "--interstitial"},
        std::vector<const char*>{"ads", "show", "--splash", "s.png", "--swipe"},
        std::vector<const char*>{"ads", "show", "--splash", "s.png", "--reloads", "1"},
        std::vector<const char*>{"ads", "show", "--swipe", "--tap"},
        std::vector<const char*>{"ads", "show", "--swipe", "--interstitial"},
        std::vector<const char*>{"ads", "show", "--splash"},
        std::vector<const char*>{"ads", "show", "--splash", ""}}) {
    parsed = parse(wrong);
    EXPECT_FALSE(std::holds_alternative<Invocation>(parsed.result)) << wrong.back();
    EXPECT_NE(parsed.err.find("tidora"), std::string::npos) << parsed.err;
  }

  parsed = parse({"update", "--screenshot", "message.png"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kUpdate);
  EXPECT_EQ(std::get<Invocation>(parsed.result).updateScreenshot, "message.png");

  parsed = parse({"wendle", "status"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kWendleStatus);

  parsed = parse({"lirra", "login", "--account", "mira", "--refuse", "--screenshot", "shots"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation login = std::get<Invocation>(parsed.result);
  EXPECT_EQ(login.command, Command::kLirraLogin);
  EXPECT_EQ(login.lirra.account, "mira");
  EXPECT_TRUE(login.lirra.refuse);
  EXPECT_EQ(login.lirra.screenshotDir, "shots");
  parsed = parse({"lirra", "post", "hello there", "--image", "missing.png", "--fault", "no-uid"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation posted = std::get<Invocation>(parsed.result);
  EXPECT_EQ(posted.command, Command::kLirraPost);
  EXPECT_EQ(posted.lirra.text, "hello there");
  // A picture that cannot be read is the command's failure, not a usage error.
  EXPECT_EQ(posted.lirra.imagePath, "missing.png");
  EXPECT_EQ(posted.lirra.fault, "no-uid");
  parsed = parse({"lirra", "logout"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kLirraLogout);
  parsed = parse({"lirra", "sso", "--answer", "no-prompt", "--fault", "token"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation& sso = std::get<Invocation>(parsed.result);
  EXPECT_EQ(sso.command, Command::kLirraSso);
  EXPECT_EQ(sso.lirra.answer, "no-prompt");
  EXPECT_EQ(sso.lirra.fault, "token");
  parsed = parse({"lirra", "compose", "--text", "hi", "--image", "p.png", "--landscape",
                  "--keyboard", "--send", "--screenshot", "shots"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation& composed = std::get<Invocation>(parsed.result);
  EXPECT_EQ(composed.command, Command::kLirraCompose);
  EXPECT_EQ(composed.lirra.text, "hi");
  EXPECT_EQ(composed.lirra.imagePath, "p.png");
  EXPECT_TRUE(composed.lirra.landscape && composed.lirra.keyboard && composed.lirra.send);
  EXPECT_EQ(composed.lirra.screenshotDir, "shots");
  parsed = parse({"lirra", "sso"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).lirra.answer, "token");

  parsed = parse({"tuno", "login", "--account", "mira", "--cancel", "--screenshot", "shots"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation& tunoLogin = std::get<Invocation>(parsed.result);
  EXPECT_EQ(tunoLogin.command, Command::kTunoLogin);
  EXPECT_EQ(tunoLogin.tuno.account, "mira");
  EXPECT_TRUE(tunoLogin.tuno.cancel);
  EXPECT_EQ(tunoLogin.tuno.screenshotDir, "shots");
  parsed = parse({"tuno", "login"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).tuno.account, "tidora-user");
  EXPECT_FALSE(std::get<Invocation>(parsed.result).tuno.cancel);
  parsed = parse({"tuno", "post", "hello there", "--fault", "gb18030"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation& tunoPost = std::get<Invocation>(parsed.result);
  EXPECT_EQ(tunoPost.command, Command::kTunoPost);
  EXPECT_EQ(tunoPost.tuno.text, "hello there");
  EXPECT_EQ(tunoPost.tuno.fault, "gb18030");

  parsed = parse({"pennon", "login", "--account", "mira", "--refuse", "--screenshot", "shots"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation& pennonLogin = std::get<Invocation>(parsed.result);
  EXPECT_EQ(pennonLogin.command, Command::kPennonLogin);
  EXPECT_EQ(pennonLogin.pennon.account, "mira");
  EXPECT_TRUE(pennonLogin.pennon.refuse);
  EXPECT_EQ(pennonLogin.pennon.screenshotDir, "shots");
  parsed = parse({"pennon", "post", "hello there", "--image", "p.png", "--fault", "token-37"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation& pennonPost = std::get<Invocation>(parsed.result);
  EXPECT_EQ(pennonPost.command, Command::kPennonPost);
  EXPECT_EQ(pennonPost.pennon.text, "hello there");
  EXPECT_EQ(pennonPost.pennon.imagePath, "p.png");
  EXPECT_EQ(pennonPost.pennon.fault, "token-37");

  parsed = parse({"share"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kShare);
  EXPECT_EQ(std::get<Invocation>(parsed.result).shareRun.to, "");
  EXPECT_EQ(std::get<Invocation>(parsed.result).shareRun.milestone, 0);
  EXPECT_FALSE(std::get<Invocation>(parsed.result).shareRun.offline);
  parsed = parse({"share", "--to", "ShortMessage", "--offline", "--screenshot", "shots"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation& offline = std::get<Invocation>(parsed.result);
  EXPECT_EQ(offline.command, Command::kShare);
  EXPECT_EQ(offline.shareRun.to, "ShortMessage");
  EXPECT_TRUE(offline.shareRun.offline);
  EXPECT_EQ(offline.shareRun.screenshotDir, "shots");
  for (const char* type : {"1", "22"}) {
    parsed = parse({"share", "--milestone", type, "--to", "Twitter", "--account", "mira"});
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
    const Invocation& card = std::get<Invocation>(parsed.result);
    EXPECT_EQ(card.shareRun.milestone, std::stoi(type));
    EXPECT_EQ(card.shareRun.to, "Twitter");
    EXPECT_EQ(card.shareRun.account, "mira");
  }
  // The compose page stays a command of its own beside it.
  parsed = parse({"share", "compose", "--text", "hi", "--channel", "tuno"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kShareCompose);
  EXPECT_EQ(std::get<Invocation>(parsed.result).share.channel, "tuno");
  // Without --channel it shares to Lirra Microblog, and its help says so.
  parsed = parse({"share", "compose", "--text", "hi"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).share.channel, "lirra");
  const std::string composeHelp = parse({"share", "compose", "--help"}).out;
  EXPECT_NE(composeHelp.find("--channel lirra|pennon|tuno"), std::string::npos) << composeHelp;
  EXPECT_NE(composeHelp.find("(default: lirra)"), std::string::npos) << composeHelp;

  parsed = parse({"hits"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kHits);

  parsed = parse({"boost", "--screen", "--module", "hidden", "--screenshot", "steps"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  Invocation boost = std::get<Invocation>(parsed.result);
  EXPECT_EQ(boost.command, Command::kBoost);
  EXPECT_TRUE(boost.boostScreen);
  EXPECT_EQ(boost.boostModule, "hidden");
  EXPECT_EQ(boost.screenshotDir, "steps");

  parsed = parse({"push", "--token", "00FF", "--payload", "{\"i\":\"42\"}", "--state", "active",
                  "--answer", "detail", "--screenshot", "alert.png"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  const Invocation push = std::get<Invocation>(parsed.result);
  EXPECT_EQ(push.command, Command::kPush);
  EXPECT_EQ(push.push.token, "00FF");
  EXPECT_EQ(push.push.payload, "{\"i\":\"42\"}");
  EXPECT_EQ(push.push.state, "active");
  EXPECT_EQ(push.push.answer, "detail");
  EXPECT_EQ(push.push.screenshot, "alert.png");
  parsed = parse({"push", "--payload", "{}", "--state", "launch"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).push.token, "");

  parsed = parse({"clean"});
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed.result)) << parsed.err;
  EXPECT_EQ(std::get<Invocation>(parsed.result).command, Command::kClean);
  EXPECT_TRUE(parsed.out.empty());
  EXPECT_TRUE(parsed.err.empty());
}

TEST(CommandLineTest, HelpAndVersionExitWithZero) {
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--help"}, {"--version"}, {"clean", "--help"}}) {
    const Parsed parsed = parse(args);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result));
    EXPECT_EQ(std::get<int>(parsed.result), kExitDone);
    EXPECT_FALSE(parsed.out.empty());
    EXPECT_TRUE(parsed.err.empty());
  }
  // A command's own help states the exit codes too.
  EXPECT_NE(parse({"clean", "--help"}).out.find("Exit codes: 0 done; 1 failed"), std::string::npos);
}

TEST(CommandLineTest, HelpListsTheEverydayCommandsFirstAndTheSubsystemChecksApart) {
  const std::string help = helpText();
  const size_t everyday = help.find("Everyday commands:");
  const size_t checks = help.find("Subsystem checks");
  ASSERT_NE(everyday, std::string::npos) << help;
  ASSERT_NE(checks, std::string::npos) << help;
  EXPECT_LT(everyday, checks);
  size_t previous = everyday;
  for (const char* name : {"status", "boost", "clean", "history", "launch", "screenshot"}) {
    const size_t at = help.find(std::string("\n  ") + name + " ", everyday);
    EXPECT_GT(at, previous) << name;
    EXPECT_LT(at, checks) << name;
    previous = at;
  }
  for (const char* name : {"stats", "apps", "ads", "wendle", "analytics", "hits", "push", "update",
                           "lirra", "share"}) {
    const std::string line = std::string("\n  ") + name + " ";
    EXPECT_NE(help.find(line, checks), std::string::npos) << name;
    EXPECT_EQ(help.find(line), help.find(line, checks)) << name;
  }
  EXPECT_NE(help.find("Exit codes: 0 done; 1 failed"), std::string::npos);
  EXPECT_NE(help.find("2 bad usage"), std::string::npos);
}

// What a user needs to find in the help: the app's version, each option's values once, what the
// program reads from the environment, the script's events, the stop signal's exit code, and a
// usage line for the SDK checks that names the program.
TEST(CommandLineTest, HelpSaysWhatAUserNeedsOnce) {
  const Parsed version = parse({"--version"});
  EXPECT_EQ(version.out, "tidora 2.3.1\n");

  const std::string help = helpText();
  for (const char* variable : {"TIDORA_HOME", "TIDORA_DEVICE_DIR", "TIDORA_HOSTS", "TIDORA_BUNDLE",
                               "TIDORA_LANG", "TIDORA_DEBUG"}) {
    EXPECT_NE(help.find(std::string("\n  ") + variable + " "), std::string::npos) << variable;
  }
  EXPECT_NE(help.find("3 stopped by a signal (Ctrl-C, SIGTERM, or SIGHUP when the terminal closes"),
            std::string::npos)
      << help;
  EXPECT_NE(parse({"natter", "--help"}).out.find("TIDORA_DEVICE_DIR"), std::string::npos);

  for (const char* command : {"boost", "clean", "push", "screenshot", "launch"}) {
    SCOPED_TRACE(command);
    const std::string own = parse({command, "--help"}).out;
    for (const char* values : {"shown|hidden", "active|background|launch", "cancel|detail",
                               "480|568", "shown", "hidden", "cancel", "launch"}) {
      // A value list is shown once, by the option's own name for its value.
      const std::string braced = std::string("{") + values;
      EXPECT_EQ(own.find(braced), std::string::npos) << own;
    }
    EXPECT_NE(own.find("3 stopped by a signal"), std::string::npos);
  }
  const std::string launch = parse({"launch", "--help"}).out;
  for (const char* event :
       {"tap tag N", "tap text TEXT", "tap at X Y", "answer TITLE", "open URL", "resign",
        "activate", "background", "foreground", "fetch", "push receive JSON", "push open JSON",
        "notification open", "memory-warning", "wait SECONDS", "advance AMOUNT", "screenshot NAME",
        "terminate"}) {
    EXPECT_NE(launch.find(event), std::string::npos) << event;
  }
  EXPECT_NE(launch.find("the command exits 0"), std::string::npos) << launch;

  const Parsed wendle = parse({"wendle"});
  EXPECT_NE(wendle.out.find("Usage: tidora wendle "), std::string::npos) << wendle.out;
  const Parsed lirra = parse({"lirra"});
  EXPECT_NE(lirra.out.find("Usage: tidora lirra "), std::string::npos) << lirra.out;
}

}  // namespace
}  // namespace tidora::app
