// The own ad page's pure parts: what the marker script's answer means, the page's address with
// the device's values, and the address a click opens.
#include "src/common/OwnAdPage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "src/common/CommomURL.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

TEST(OwnAdMeta, OnlyAnObjectOfStringsIsAMarker) {
  struct Case {
    const char* answer;
    std::optional<OwnAdMeta> expected;
  };
  // The pair to keep apart is "{}" and "null": the first is a marker with neither attribute and
  // gives two empty strings, while the second is what a page without a marker yields and gives
  // nullopt. The number 17 and the array are valid JSON of the wrong shape.
  const Case cases[] = {
      {R"({"adid":"17","adurlscheme":"peerad://"})", OwnAdMeta{"17", "peerad://"}},
      {R"({"adid":"17"})", OwnAdMeta{"17", ""}},
      {R"({})", OwnAdMeta{"", ""}},
      {"", std::nullopt},
      {"null", std::nullopt},
      {R"({"adid": "17", "adurlscheme": )", std::nullopt},
      {R"({"adid": 17})", std::nullopt},
      {R"(["17", "peerad://"])", std::nullopt},
      {"[object Object]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const auto meta = parseOwnAdMeta(c.answer);
    // This has to be an ASSERT: once both sides agree, the check of `meta` alone is enough before
    // both optionals are dereferenced.
    ASSERT_EQ(meta.has_value(), c.expected.has_value());
    if (!meta) continue;
    EXPECT_EQ(meta->adId, c.expected->adId);
    EXPECT_EQ(meta->urlScheme, c.expected->urlScheme);
  }
}

// Only the script's text is examined; no page runs it. The limit of 64 * 1024 must appear as
// 65536, which also shows that the placeholder was filled.
TEST(OwnAdMeta, ScriptBoundsThePageBeforeReadingIt) {
  const std::string script(ownAdMetaScript());
  EXPECT_NE(script.find("outerHTML.length > 65536"), std::string::npos);
  EXPECT_NE(script.find("'pellam-app-ad'"), std::string::npos);
}

TEST(OwnAdPageURL, FillsTheDeviceValuesInOrderAndKeepsTheLoneAt) {
  platform::testing::ScopedSandbox sandbox;
  // The fraction .75 is there to be dropped: the address must carry 1700000123, neither rounded up
  // nor with decimals.
  platform::testing::ScopedVirtualClock clock(1'700'000'123.75);
  platform::testing::ScopedTempDir temp;
  // The "service" entry of this list supplies the host at the start of the expected address.
  const auto hosts = temp.write("hosts.plist",
                                "<plist version=\"1.0\"><dict><key>service</key>"
                                "<string>http://service.test</string></dict></plist>");
  platform::HostRoles roles(hosts);
  CommomURL urls(roles);
  ZNApp app;
  // The "&@&" part holds an "@" with no "%" before it, which must come through the placeholder
  // rewriting unchanged.
  const std::string expected =
      "http://service.test/zudovaz/ad.php?id=0&lang=" + ZNApp::currentLanguage() +
      "&locale=" + ZNApp::currentLocale() + "&timestamp=1700000123&@&d=" + app.udid() +
      "&m=" + app.pureWifiMacAddress() + "&dv=" + ZNApp::systemVersion() +
      "&idfa=" + ZNApp::advertisingIdentifier();
  EXPECT_EQ(ownAdPageURL(urls, app), expected);
  // The expected text is built from the same getters, so an empty device id would match on both
  // sides; the length check rules that out.
  EXPECT_EQ(app.udid().size(), 40u);
}

// All the arguments are plain text, so the compiler would accept the MAC and the device id in the
// wrong order. Distinct values for each make such a swap fail here.
TEST(OwnAdClickURL, AppendsTheDeviceParameters) {
  EXPECT_EQ(ownAdClickURL("http://127.0.0.1:8080/zudovaz/adclick.php?id=17", "a1b2c3d4e5f6",
                          "0123abcd", "7.1.2", "5E0C27A49B134F6D8A2E71C3D94B0F58"),
            "http://127.0.0.1:8080/zudovaz/adclick.php?id=17&m=a1b2c3d4e5f6&d=0123abcd&dv=7.1.2"
            "&idfa=5E0C27A49B134F6D8A2E71C3D94B0F58");
}

}  // namespace
}  // namespace tidora
