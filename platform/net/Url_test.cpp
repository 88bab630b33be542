#include "platform/net/Url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

TEST(UrlTest, SplitsAHierarchicalUrlIntoItsParts) {
  const std::optional<Url> url =
      Url::parse("HTTP://ann:secret@Ads.Example.com:8080/a/b%20c/d.js?x=1&y=%2F#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "http");
  EXPECT_EQ(url->user(), "ann");
  EXPECT_EQ(url->password(), "secret");
  EXPECT_EQ(url->host(), "ads.example.com");
  EXPECT_EQ(url->port(), 8080);
  EXPECT_EQ(url->encodedPath(), "/a/b%20c/d.js");
  EXPECT_EQ(url->path(), "/a/b c/d.js");
  EXPECT_EQ(url->lastPathComponent(), "d.js");
  EXPECT_EQ(url->query(), "x=1&y=%2F");
  EXPECT_EQ(url->fragment(), "top");
  EXPECT_EQ(url->absoluteString(),
            "HTTP://ann:secret@Ads.Example.com:8080/a/b%20c/d.js?x=1&y=%2F#top");
  EXPECT_FALSE(url->isOpaque());
  EXPECT_EQ(url->withoutFragment().absoluteString(),
            "HTTP://ann:secret@Ads.Example.com:8080/a/b%20c/d.js?x=1&y=%2F");
}

TEST(UrlTest, KnowsAnExplicitPortFromNone) {
  struct Case {
    const char* text;
    std::optional<int> port;
    const char* host;
  };
  const Case cases[] = {
      {"http://h/", std::nullopt, "h"},
      {"http://h:80/", 80, "h"},
      {"https://h:/", std::nullopt, "h"},
      {"http://[::1]:9000/p", 9000, "::1"},
      {"http://[FE80::1]/p", std::nullopt, "fe80::1"},
      {"http://127.0.0.1:65535", 65535, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Url> url = Url::parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->host(), c.host);
  }
}

TEST(UrlTest, OpaqueFormsKeepWhatFollowsTheScheme) {
  const std::optional<Url> blank = Url::parse("about:blank");
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->isOpaque());
  EXPECT_EQ(blank->scheme(), "about");
  EXPECT_EQ(blank->resourceSpecifier(), "blank");
  EXPECT_EQ(blank->host(), "");
  EXPECT_EQ(blank->encodedPath(), "");
  EXPECT_EQ(blank->lastPathComponent(), "");

  const std::optional<Url> mail = Url::parse("mailto:a@b.example?subject=hi");
  ASSERT_TRUE(mail);
  EXPECT_TRUE(mail->isOpaque());
  EXPECT_EQ(mail->query(), "subject=hi");
  EXPECT_EQ(mail->resourceSpecifier(), "a@b.example?subject=hi");

  const std::optional<Url> file = Url::parse("file:///tmp/x.html");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->isOpaque());
  EXPECT_TRUE(file->hasAuthority());
  EXPECT_EQ(file->host(), "");
  EXPECT_EQ(file->path(), "/tmp/x.html");
}

TEST(UrlTest, RefusesTextThatIsNoUrl) {
  const char* const refused[] = {
      "",                   // nothing
      "http://h/a b",       // a blank
      "http://h/%zz",       // a broken escape
      "http://h/%4",        // a cut escape
      "ht_tp://h/",         // a scheme character outside the set
      "1http://h/",         // a scheme not starting with a letter
      "http://h:99999/",    // a port beyond 65535
      "http://h:8a/",       // a port that is no number
      "http://[::1/",       // an unclosed bracket
      "http://h/\xc3\xa9",  // non-ASCII
      "http://h/{x}",       // braces
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Url::parse(text));
  }
}

// The component is taken from the decoded path, as the platform did: an escaped slash splits.
TEST(UrlTest, LastPathComponentSkipsTrailingSlashes) {
  struct Case {
    const char* text;
    const char* last;
  };
  const Case cases[] = {
      {"http://h", ""},
      {"http://h/", "/"},
      {"http://h/a/b/", "b"},
      {"http://h/a//", "a"},
      {"http://h/a%2Fb", "b"},
      {"http://h/x%20y?q", "x y"},
      {"relative/c.png", "c.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Url> url = Url::parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->lastPathComponent(), c.last);
  }
}

TEST(UrlTest, ResolvesReferencesAsABrowserDoes) {
  const std::optional<Url> base = Url::parse("http://a/b/c/d;p?q");
  ASSERT_TRUE(base);
  struct Case {
    const char* reference;
    const char* resolved;
  };
  const Case cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g/../h", "http://a/b/c/h"},
      {"https://other:444/x", "https://other:444/x"},
      // An absolute reference loses its dot segments too, user, query and fragment kept.
      {"http://u:p@Other.Example../2./../../g?y#/d.js?x=1#top",
       "http://u:p@Other.Example../g?y#/d.js?x=1#top"},
      {"https://other/x/./y/../z/", "https://other/x/z/"},
      {"about:blank", "about:blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const std::optional<Url> resolved = base->resolve(c.reference);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->absoluteString(), c.resolved);
  }

  const std::optional<Url> emptyPathBase = Url::parse("http://h?q");
  ASSERT_TRUE(emptyPathBase);
  EXPECT_EQ(emptyPathBase->resolve("x").value().absoluteString(), "http://h/x");
  EXPECT_EQ(emptyPathBase->resolve("").value().absoluteString(), "http://h?q");
  EXPECT_EQ(base->resolve("").value().absoluteString(), "http://a/b/c/d;p?q");
}

TEST(UrlTest, AnOpaqueOrRelativeBaseResolvesOnlyWhatItCan) {
  const std::optional<Url> blank = Url::parse("about:blank#old");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->resolve("#frag").value().absoluteString(), "about:blank#frag");
  EXPECT_FALSE(blank->resolve("page.html"));
  EXPECT_EQ(blank->resolve("http://h/").value().absoluteString(), "http://h/");

  const std::optional<Url> relative = Url::parse("a/b");
  ASSERT_TRUE(relative);
  EXPECT_FALSE(relative->resolve("c"));
  EXPECT_FALSE(Url::parse("http://h/").value().resolve("a b"));
}

TEST(UrlTest, StatusTextsNameKnownCodesAndTheClassOfOthers) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {200, "no error"},
      {204, "no content"},
      {301, "moved permanently"},
      {404, "not found"},
      {500, "internal server error"},
      {503, "service unavailable"},
      {299, "success"},
      {399, "redirected"},
      {499, "client error"},
      {599, "server error"},
      {199, "informational"},
      {0, ""},
      {600, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(httpStatusText(c.code), c.text);
  }
}

}  // namespace
}  // namespace platform
