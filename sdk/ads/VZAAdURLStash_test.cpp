/*
 * Checks that the different spellings of a page's address lead to one stash entry, and what
 * becomes of an entry when it is replaced, removed or outlived by its view. Addresses go in
 * through add and are looked up through viewForURL and entryForURL, which turn them into the same
 * kind of key. The stash is one map for the whole process and is never emptied between tests, so
 * the tests use host names of their own and remove what they stored. It holds views weakly, so a
 * test must keep its view alive for as long as it expects to find it.
 */
#include "sdk/ads/VZAAdURLStash.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
      {"https://ads.example/p", "https://ads.example:443/p"},
      {"http://ads.example?q=1", "http://ads.example:80?q=1"},
      {"http://user@ads.example/p", "http://user@ads.example:80/p"},
      {"http://[::1]/p", "http://[::1]:80/p"},
      // A written port is kept; the fragment and the final slash still go.
      {"http://ads.example:80/page/", "http://ads.example:80/page"},
      {"http://127.0.0.1:8080/a#f", "http://127.0.0.1:8080/a"},
      // Only the authority gets the port, wherever else the host's name is written.
      {"http://ads.example/ads.example/page.html", "http://ads.example:80/ads.example/page.html"},
      {"http://h.example/p?u=http://h.example/", "http://h.example:80/p?u=http://h.example"},
      {"ftp://ads.example/f", "ftp://ads.example/f"},
      // Written in capitals, the host still gets its port, and the spelling as written is kept.
      {"http://Ads.Example/Page", "http://Ads.Example:80/Page"},
      {"about:blank", "about:blank"},
      {"", nullptr},
      {"http://bad host/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto canonical = VZAAdURLStash::canonicalURLForURL(c.url);
    // Rows without a canonical form end here, before anything dereferences the empty result.
    if (!c.canonical) {
      EXPECT_FALSE(canonical);
      continue;
    }
    // Fatal, because the next line reads through the optional; a failure also ends the test
    // without running the later rows.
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
  // The copy is a plain map, so this lookup needs the exact canonical text; no spelling is
  // converted here.
  EXPECT_TRUE(VZAAdURLStash::stash().count("http://stash-a.example:80/ad"));

  // Removal builds its key the same way, so a spelling that was never registered still takes the
  // entry out.
  VZAAdURLStash::remove("http://stash-a.example/ad#gone");
  EXPECT_EQ(VZAAdURLStash::viewForURL("http://stash-a.example/ad"), nullptr);
  EXPECT_FALSE(VZAAdURLStash::stash().count("http://stash-a.example:80/ad"));
}

// A page is found by every spelling of its address: with and without the scheme's default port,
// a fragment or a final slash, also when its host's name stands in its path.
TEST(VZAAdURLStashTest, EverySpellingWithDefaultPortsFindsThePage) {
  const struct {
    const char* registered;
    std::vector<const char*> spellings;
  } pages[] = {
      {"http://stash-d.example/stash-d.example/page.html",
       {"http://stash-d.example:80/stash-d.example/page.html",
        "http://stash-d.example/stash-d.example/page.html#top"}},
      {"http://stash-e.example:80/stash-e.example/",
       {"http://stash-e.example/stash-e.example", "http://stash-e.example/stash-e.example/#x"}},
      {"https://stash-f.example/ad",
       {"https://stash-f.example:443/ad", "https://stash-f.example/ad/"}},
      {"https://stash-g.example:443/ad#f", {"https://stash-g.example/ad"}},
  };
  // Each row needs at least one spelling, since front() below is undefined on an empty vector.
  for (const auto& page : pages) {
    SCOPED_TRACE(page.registered);
    // A fresh view for each row, so a match by pointer cannot come from another row's entry.
    auto view = std::make_shared<View>();
    VZAAdURLStash::add(page.registered, view);
    for (const char* spelling : page.spellings) {
      SCOPED_TRACE(spelling);
      EXPECT_EQ(VZAAdURLStash::viewForURL(spelling), view);
    }
    VZAAdURLStash::remove(page.spellings.front());
    EXPECT_EQ(VZAAdURLStash::viewForURL(page.registered), nullptr);
  }
  // Another port, or the other scheme's default, is another page.
  auto view = std::make_shared<View>();
  VZAAdURLStash::add("https://stash-h.example/ad", view);
  for (const char* other : {"https://stash-h.example:80/ad", "http://stash-h.example/ad",
                            "http://stash-h.example:443/ad"}) {
    EXPECT_EQ(VZAAdURLStash::viewForURL(other), nullptr) << other;
  }
  VZAAdURLStash::remove("https://stash-h.example/ad");
}

TEST(VZAAdURLStashTest, LaterEntriesReplaceEarlierAndCarryTheirChooser) {
  auto first = std::make_shared<View>();
  auto second = std::make_shared<View>();
  VZAAdURLStash::add("http://stash-b.example/p", first);
  // The final slash is dropped from the key, so this lands on the first entry and replaces view
  // and chooser together.
  VZAAdURLStash::add("http://stash-b.example/p/", second,
                     [] { return VZAMRAIDScript::Interstitial; });
  auto entry = VZAAdURLStash::entryForURL("http://stash-b.example/p");
  ASSERT_TRUE(entry);
  // The first view is still alive, so finding the second shows a replacement and not an expired
  // entry.
  EXPECT_EQ(entry->view.lock(), second);
  // Fatal, because calling an empty std::function throws.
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
  // Drops the last strong reference, as the entry holds only a weak one.
  view.reset();
  EXPECT_EQ(VZAAdURLStash::viewForURL("http://stash-c.example/p"), nullptr);
  EXPECT_FALSE(VZAAdURLStash::entryForURL("http://stash-c.example/p"));
  // Lookups report an expired entry as absent but leave it in the map, so it still has to be
  // removed by address.
  VZAAdURLStash::remove("http://stash-c.example/p");
}

}  // namespace
}  // namespace tidora
