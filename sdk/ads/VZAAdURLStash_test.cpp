#include "sdk/ads/VZAAdURLStash.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace tidora {
namespace {

using platform::ui::View;

TEST(VZAAdURLStashTest, CanonicalForms) {
  struct Case {
    const char* url;
    const char* canonical;  // nullptr: no canonical form
  };
  const Case cases[] = {
      {"http://ads.example/page", "http://ads.example:80/page"},
      {"http://ads.example/page/", "http://ads.example:80/page"},
      {"http://ads.example/page#top", "http://ads.example:80/page"},
      {"http://ads.example/page/#top", "http://ads.example:80/page"},
      {"http://ads.example/page?a=1#x#y", "http://ads.example:80/page?a=1#x"},
      {"http://ads.example/", "http://ads.example:80"},
      {"https://ads.example/p", "https://ads.example:80/p"},
      // A written port keeps the address as it is, fragment and slash included.
      {"http://ads.example:80/page/", "http://ads.example:80/page/"},
      {"http://127.0.0.1:8080/a#f", "http://127.0.0.1:8080/a#f"},
      // The host is replaced wherever it is written.
      {"http://h.example/h.example/x", "http://h.example:80/h.example:80/x"},
      // Written in capitals, the host is still found, and the spellings as written are kept.
      {"http://Ads.Example/Page", "http://Ads.Example:80/Page"},
      {"http://ADS.example/ads.EXAMPLE", "http://ADS.example:80/ads.EXAMPLE:80"},
      {"about:blank", "about:blank"},
      {"", nullptr},
      {"http://bad host/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto canonical = VZAAdURLStash::canonicalURLForURL(c.url);
    if (!c.canonical) {
      EXPECT_FALSE(canonical);
      continue;
    }
    ASSERT_TRUE(canonical);
    EXPECT_EQ(canonical->absoluteString(), c.canonical);
  }
}

TEST(VZAAdURLStashTest, EverySpellingOfAPageFindsItsView) {
  auto view = std::make_shared<View>();
  VZAAdURLStash::add("http://stash-a.example/ad/", view);
  for (const char* spelling :
       {"http://stash-a.example/ad/", "http://stash-a.example/ad", "http://stash-a.example/ad#x",
        "http://stash-a.example/ad/#x", "http://stash-a.example:80/ad"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(VZAAdURLStash::viewForURL(spelling), view);
    ASSERT_TRUE(VZAAdURLStash::entryForURL(spelling));
  }
  EXPECT_EQ(VZAAdURLStash::viewForURL("http://stash-a.example/other"), nullptr);
  EXPECT_EQ(VZAAdURLStash::viewForURL(""), nullptr);
  EXPECT_TRUE(VZAAdURLStash::stash().count("http://stash-a.example:80/ad"));

  VZAAdURLStash::remove("http://stash-a.example/ad#gone");
  EXPECT_EQ(VZAAdURLStash::viewForURL("http://stash-a.example/ad"), nullptr);
  EXPECT_FALSE(VZAAdURLStash::stash().count("http://stash-a.example:80/ad"));
}

TEST(VZAAdURLStashTest, LaterEntriesReplaceEarlierAndCarryTheirChooser) {
  auto first = std::make_shared<View>();
  auto second = std::make_shared<View>();
  VZAAdURLStash::add("http://stash-b.example/p", first);
  VZAAdURLStash::add("http://stash-b.example/p/", second,
                     [] { return VZAMRAIDScript::Interstitial; });
  auto entry = VZAAdURLStash::entryForURL("http://stash-b.example/p");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->view.lock(), second);
  ASSERT_TRUE(entry->chooser);
  EXPECT_EQ(entry->chooser(), VZAMRAIDScript::Interstitial);

  // Nothing without a canonical form is stored, and removing it touches nothing.
  VZAAdURLStash::add("not a url", first);
  VZAAdURLStash::remove("not a url");
  EXPECT_EQ(VZAAdURLStash::viewForURL("http://stash-b.example/p"), second);
  VZAAdURLStash::remove("http://stash-b.example/p");
}

TEST(VZAAdURLStashTest, AViewThatWentAwayIsNotFound) {
  auto view = std::make_shared<View>();
  VZAAdURLStash::add("http://stash-c.example/p", view);
  view.reset();
  EXPECT_EQ(VZAAdURLStash::viewForURL("http://stash-c.example/p"), nullptr);
  EXPECT_FALSE(VZAAdURLStash::entryForURL("http://stash-c.example/p"));
  VZAAdURLStash::remove("http://stash-c.example/p");
}

}  // namespace
}  // namespace tidora
