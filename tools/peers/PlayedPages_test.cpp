// What the played platforms share in answering: escaping with and without apostrophes, the
// printed fields with secrets cut short, and tokens that only the key that made them takes back.
#include "tools/peers/PlayedPages.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(PlayedPagesTest, EscapingKeepsApostrophesUnlessAsked) {
  struct Case {
    std::string text;
    bool apostrophes;
    std::string escaped;
  };
  for (const Case& c : {Case{"a & b", false, "a &amp; b"},
                        Case{"<p class=\"x\">", false, "&lt;p class=&quot;x&quot;&gt;"},
                        Case{"the app's site", false, "the app's site"},
                        Case{"the app's site", true, "the app&#39;s site"}, Case{"", true, ""}}) {
    EXPECT_EQ(playedHtmlEscaped(c.text, c.apostrophes), c.escaped) << c.text;
  }
  // The braces of "p{}" must come through unchanged, since the sheet is an argument of the format
  // and not part of it. The title takes the apostrophe's escape while the content's tags stay
  // markup.
  const std::string page = playedPage("A & B", "it's", "p{}", "<p>body</p>", true);
  EXPECT_NE(page.find("<title>it&#39;s</title><style>p{}</style>"), std::string::npos) << page;
  EXPECT_NE(page.find("<header>A &amp; B</header><main>\n<p>body</p>\n</main>"), std::string::npos)
      << page;
}

// Every credential is cut the one way, however short it is; other fields show whole.
TEST(PlayedPagesTest, ShownFieldsCutEveryCredentialAndNothingElse) {
  // The lengths differ on purpose: fourteen characters keep six, six keep three, and the ten of
  // `code` keep only the "a" before the space.
  const FakeRequest::Params fields{{"access_token", "ABCDEFGHIJKLMN"},
                                   {"openid", "ABCDEF"},
                                   {"client_secret", "s3cr3t"},
                                   {"code", "a b&c#d\"ef"},
                                   {"format", "json-and-more"}};
  EXPECT_EQ(playedShownFields(fields),
            "access_token=ABCDEF... openid=ABC... client_secret=s3c... code=a... "
            "format=json-and-more");
  EXPECT_EQ(playedShownFields({}), "");
  // The lookup gives the value uncut; cutting belongs to the printed form alone.
  EXPECT_EQ(playedField(fields, "openid"), "ABCDEF");
  EXPECT_EQ(playedField(fields, "scope"), std::nullopt);
  EXPECT_TRUE(playedTypeIs("Multipart/Form-Data; boundary=x", "multipart/form-data"));
  EXPECT_FALSE(playedTypeIs("multipart", "multipart/form-data"));
}

TEST(PlayedPagesTest, ATokenGoesBackToItsAccountOnlyUnderItsPrefixAndKey) {
  const std::string token = playedToken("XT", "key", "mira");
  // "mira" is 6d 69 72 61 in hexadecimal; the digest after the "." is left out of the check.
  EXPECT_TRUE(token.starts_with("XT6d697261.")) << token;
  EXPECT_EQ(playedTokenAccount("XT", "key", token), "mira");
  // Each refusal changes one thing. Under the other key the account still decodes but the digest
  // differs, the wrong prefix is turned away before any decoding, and the extra "0" fails the
  // comparison of the whole token.
  EXPECT_EQ(playedTokenAccount("XT", "other key", token), std::nullopt);
  EXPECT_EQ(playedTokenAccount("YT", "key", token), std::nullopt);
  EXPECT_EQ(playedTokenAccount("XT", "key", token + "0"), std::nullopt);
  const std::string id = playedDigestId("key", "openid", "mira");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
  EXPECT_EQ(playedDigestId("key", "openid", "mira"), id);
  // The purpose is part of what is digested, so one account has unrelated ids for two purposes.
  EXPECT_NE(playedDigestId("key", "openkey", "mira"), id);
}

}  // namespace
}  // namespace platform
