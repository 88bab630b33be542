/*
 * Checks what a search request sends: the additional parameters, the hex text of colours, the
 * border type names and the rule that a background is solid or a gradient. The tests set values
 * through the facade that create() returns and read them back from the ordinary request it builds,
 * mostly by way of keysOf. Most of them walk a table of cases, with SCOPED_TRACE telling which
 * case failed. No banner is loaded.
 */
#include "sdk/ads/VZASearchRequest.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Color;

// A colour made from a one-pixel image, for the branch where hexStringFromColor has no components
// to write and returns none.
Color patternColor() {
  return Color::pattern(platform::ui::Image::withPixels(1, 1, {0xff336699u}));
}

class VZASearchRequestTest : public ::testing::Test {
 protected:
  // The shared ads state is reset on both sides of a test, so that what one test leaves there does
  // not reach the next.
  void SetUp() override { testing::resetAdsSharedState(); }
  void TearDown() override { testing::resetAdsSharedState(); }

  // What the built request hands the ad server as its additional parameters.
  static Value::Dictionary keysOf(const VZASearchRequest& search) {
    auto built = search.request();
    EXPECT_NE(built, nullptr);
    // EXPECT_NE records a failure but goes on, and ASSERT_NE cannot be used in a function that
    // returns a value, so this return keeps the null from being dereferenced below.
    if (!built) return {};
    return built->additionalParameters().value_or(Value::Dictionary{});
  }

  platform::testing::ScopedSandbox sandbox_;
};

// Compares whole dictionaries, so a key too many fails the case just as a missing or wrong one
// does. With nothing set, three keys remain: "headersize", "btype" and "bthick".
TEST_F(VZASearchRequestTest, TheRequestCarriesWhatIsSetAndTheAlwaysSentKeys) {
  struct Case {
    const char* name;
    std::function<void(VZASearchRequest&)> set;
    Value::Dictionary expected;
  };
  const std::vector<Case> cases = {
      {"only a query",
       [](VZASearchRequest& r) { r.setQuery("flights to lima"); },
       {{"q", "flights to lima"}, {"headersize", "0"}, {"btype", "none"}, {"bthick", "0"}}},
      {"nothing at all",
       [](VZASearchRequest&) {},
       {{"headersize", "0"}, {"btype", "none"}, {"bthick", "0"}}},
      {"everything, solid background",
       [](VZASearchRequest& r) {
         r.setQuery("q1");
         r.setBackgroundSolid(Color::redColor());
         r.setHeaderColor(Color(0, 1, 0));
         r.setDescriptionTextColor(Color(0, 0, 1));
         // A grey has three equal components and takes the monochrome branch, which repeats the
         // one value: 127 three times, "#7f7f7f".
         r.setAnchorTextColor(Color::white(0.5));
         r.setFontFamily("Serif");
         // A negative size is neither refused nor clamped; it goes out as the text "-14".
         r.setHeaderTextSize(-14);
         r.setBorderColor(Color(0.25, 0.5, 0.75));
         r.setBorderType(VZASearchRequest::kBorderTypeDotted);
         r.setBorderThickness(3);
         r.setCustomChannels("c1+c2");
       },
       {{"q", "q1"},
        {"bgcolor", "#ff0000"},
        {"hcolor", "#00ff00"},
        {"dcolor", "#0000ff"},
        {"acolor", "#7f7f7f"},
        {"font", "Serif"},
        {"headersize", "-14"},
        {"bcolor", "#3f7fbf"},
        {"btype", "dotted"},
        {"bthick", "3"},
        {"channel", "c1+c2"}}},
      {"a gradient background",
       [](VZASearchRequest& r) { r.setBackgroundGradientFrom(Color::white(), Color::black()); },
       {{"gradientfrom", "#ffffff"},
        {"gradientto", "#000000"},
        {"headersize", "0"},
        {"btype", "none"},
        {"bthick", "0"}}},
      {"a pattern colour and an unknown border type send nothing for their keys",
       [](VZASearchRequest& r) {
         r.setHeaderColor(patternColor());
         r.setBorderColor(Color::yellow());
         // 4 is one past kBorderTypeSolid, so getBorderTypeString returns none and "btype" drops
         // out, although it is otherwise sent even when never set.
         r.setBorderType(4);
       },
       {{"bcolor", "#ffff00"}, {"headersize", "0"}, {"bthick", "0"}}},
      {"empty texts are set texts",
       [](VZASearchRequest& r) {
         r.setQuery("");
         r.setCustomChannels("");
       },
       {{"q", ""}, {"channel", ""}, {"headersize", "0"}, {"btype", "none"}, {"bthick", "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto search = VZASearchRequest::create();
    c.set(*search);
    EXPECT_EQ(keysOf(*search), c.expected);
  }
}

// A built request is a snapshot: request() fills a new dictionary and a new VZARequest on each
// call, so changing the query to "b" afterwards must leave the first request at "a".
TEST_F(VZASearchRequestTest, EachRequestIsANewOrdinaryRequestOfAPrivateSearchRequest) {
  auto search = VZASearchRequest::create();
  ASSERT_NE(std::dynamic_pointer_cast<VZASearchRequestPrivate>(search), nullptr);
  search->setQuery("a");
  auto first = search->request();
  search->setQuery("b");
  auto second = search->request();
  // The result is an ordinary ad request, which any banner can load; nothing in its type marks it
  // as a search request.
  ASSERT_NE(std::dynamic_pointer_cast<VZARequestPrivate>(first), nullptr);
  EXPECT_NE(first, second);
  // The first request keeps what it was built with.
  EXPECT_EQ(Value(*first->additionalParameters())["q"].asString(), "a");
  EXPECT_EQ(Value(*second->additionalParameters())["q"].asString(), "b");
}

TEST_F(VZASearchRequestTest, ColourTexts) {
  struct Case {
    const char* name;
    Color color;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"pure red", Color(1, 0, 0), "#ff0000"},
      {"50% grey", Color::white(0.5), "#7f7f7f"},
      {"components are cut, not rounded", Color(0.25, 0.5, 0.75), "#3f7fbf"},
      {"black", Color::black(), "#000000"},
      {"white", Color::white(), "#ffffff"},
      {"alpha is not sent", Color(0, 1, 1, 0.2), "#00ffff"},
      {"a clear colour reads its components", Color::clear(), "#000000"},
      {"a pattern has no components", patternColor(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VZASearchRequest::hexStringFromColor(c.color), c.expected);
  }
}

// Tries the four known types, their nearest neighbours outside the range (-1 and 4) and both ends
// of int. The name is checked twice, straight from getBorderTypeString and then as the "btype" of
// a built request.
TEST_F(VZASearchRequestTest, BorderTypeNames) {
  const std::vector<std::pair<int, std::optional<std::string>>> cases = {
      {0, "none"},        {1, "dashed"},     {2, "dotted"},           {3, "solid"},
      {-1, std::nullopt}, {4, std::nullopt}, {INT_MIN, std::nullopt}, {INT_MAX, std::nullopt}};
  for (const auto& [type, name] : cases) {
    SCOPED_TRACE(type);
    EXPECT_EQ(VZASearchRequest::getBorderTypeString(type), name);
    auto search = VZASearchRequest::create();
    search->setBorderType(type);
    const auto keys = keysOf(*search);
    if (name) {
      EXPECT_EQ(Value(keys)["btype"].asString(), name);
    } else {
      // An unknown type must leave the key out altogether, not send it with an empty text.
      EXPECT_FALSE(keys.contains("btype"));
    }
  }
}

TEST_F(VZASearchRequestTest, TheBackgroundIsSolidOrAGradientNeverBoth) {
  // A gradient missing either colour changes nothing: the solid background stays.
  const std::vector<std::pair<std::optional<Color>, std::optional<Color>>> halfGradients = {
      {std::nullopt, Color::blueColor()},
      {Color::blueColor(), std::nullopt},
      {std::nullopt, std::nullopt}};
  for (const auto& [from, to] : halfGradients) {
    // The case with neither colour is traced as "from missing" too.
    SCOPED_TRACE(from.has_value() ? "to missing" : "from missing");
    auto search = VZASearchRequest::create();
    search->setBackgroundSolid(Color::redColor());
    // The solid red set just before must survive this call, since the setter returns before it
    // touches a field.
    search->setBackgroundGradientFrom(from, to);
    EXPECT_EQ(search->backgroundColor(), Color::redColor());
    EXPECT_FALSE(search->gradientFrom().has_value());
    EXPECT_FALSE(search->gradientTo().has_value());
    const auto keys = keysOf(*search);
    EXPECT_EQ(Value(keys)["bgcolor"].asString(), "#ff0000");
    EXPECT_FALSE(keys.contains("gradientfrom") || keys.contains("gradientto"));
  }

  // A full gradient replaces the solid colour, and a solid colour the gradient.
  auto search = VZASearchRequest::create();
  search->setBackgroundSolid(Color::redColor());
  search->setBackgroundGradientFrom(Color::white(), Color::black());
  EXPECT_FALSE(search->backgroundColor().has_value());
  EXPECT_EQ(search->gradientFrom(), Color::white());
  EXPECT_EQ(search->gradientTo(), Color::black());
  // The other direction: setting a solid colour resets both gradient ends, so neither stays behind
  // to be sent beside "bgcolor".
  search->setBackgroundSolid(Color::greenColor());
  EXPECT_EQ(search->backgroundColor(), Color::greenColor());
  EXPECT_FALSE(search->gradientFrom().has_value() || search->gradientTo().has_value());
  // Setting no solid colour clears the background altogether.
  search->setBackgroundSolid(std::nullopt);
  const auto keys = keysOf(*search);
  EXPECT_FALSE(keys.contains("bgcolor") || keys.contains("gradientfrom"));
}

}  // namespace
}  // namespace tidora
