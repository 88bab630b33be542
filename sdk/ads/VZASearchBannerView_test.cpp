#include "sdk/ads/VZASearchBannerView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/AdSlotTestSupport.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZABannerViewDelegate.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAMRAIDInterceptor.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZASearchObjectPrivate.h"
#include "sdk/ads/VZASearchRequest.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Rect;

constexpr const char* kSearchScriptPath = "/srch/vz-base-v17.js";

// A core script that names its kind in the ad URL it answers, with the slot and the search query
// the slot's request carried.
std::string kindScript(const std::string& kind) {
  return testing::frameAnswerFunction("answer") +
         "function ZOZA_makeAdLink(p) {"
         "  var q = p.extras && p.extras.q !== undefined ? p.extras.q : '';"
         "  answer('fetchAdLink', {request_id: p.request_id, request_scenario: 'online_request',"
         "    url: location.protocol + '//' + location.host + '/ad?kind=" +
         kind +
         "&slot=' + p.slotname + '&q=' + encodeURIComponent(q)});"
         "}"
         "function ZOZA_readKitConstants() {}";
}

// One loopback server in every ads role: the standard script on the media host, the search
// script on the static host, and "/ad" answering any ad.
class VZASearchBannerViewTest : public testing::AdSlotTest {
 protected:
  VZASearchBannerViewTest() : AdSlotTest({"ads", "adsmedia", "adsstatic"}) {}
  void SetUp() override {
    AdSlotTest::SetUp();
    for (const auto& [path, kind] :
         {std::pair<const char*, const char*>{VZAObjectPrivate::kScriptPath, "standard"},
          {kSearchScriptPath, "search"}}) {
      server_.route("GET", path, [script = kindScript(kind)](const platform::FakeRequest&) {
        auto answer = platform::FakeResponse::text(script);
        answer.contentType = "application/javascript";
        return answer;
      });
    }
    server_.route("GET", "/ad", [](const platform::FakeRequest&) {
      auto answer = platform::FakeResponse::text("<html><body>an ad</body></html>");
      answer.contentType = "text/html";
      return answer;
    });
  }

  // A banner of its own ad unit, numbered in the order made.
  template <class Banner>
  std::shared_ptr<Banner> banner() {
    auto made = AdSlotTest::banner<Banner>();
    made->setAdUnitID(std::to_string(banners_.size()));
    return made;
  }
  // Loads `request` into `view` and runs until the slot has shown its ad or failed.
  bool loadAndWait(VZABannerView& view, const std::shared_ptr<VZARequest>& request) {
    auto slot = view.objectPrivate();
    slot->loadRequest(request);
    const bool ended =
        RunLoop::main().runUntil([&slot] { return slot->state() == 6 || slot->state() == 7; }, 60);
    if (!ended) ADD_FAILURE() << "slot state " << slot->state();
    return ended;
  }
  size_t fetchesOf(const std::string& path) const {
    size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path == path;
    return count;
  }
  std::multiset<std::string> adQueries() const {
    std::multiset<std::string> queries;
    for (const auto& request : server_.requests()) {
      if (request.path == "/ad") queries.insert(request.rawQuery);
    }
    return queries;
  }

};

TEST_F(VZASearchBannerViewTest, EveryWayOfMakingItGivesASearchSlotOnTheStaticHost) {
  const std::vector<std::pair<const char*, std::function<std::shared_ptr<VZASearchBannerView>()>>>
      makers = {
          {"frame",
           [] {
             return VZASearchBannerView::create(Rect{{0, 0}, {320, 50}});
           }},
          {"ad size", [] { return VZASearchBannerView::createWithAdSize(kVZAAdSizeBanner); }},
          {"ad size at a point",
           [] {
             return VZASearchBannerView::createWithAdSize(kVZAAdSizeBanner, {10, 20});
           }},
          {"layout file",
           [] {
             auto view = VZASearchBannerView::createForNib(Rect{{0, 0}, {320, 50}});
             view->awakeFromNib();
             return view;
           }},
      };
  for (const auto& [name, make] : makers) {
    SCOPED_TRACE(name);
    auto view = make();
    ASSERT_NE(view, nullptr);
    auto slot = std::dynamic_pointer_cast<VZASearchObjectPrivate>(view->objectPrivate());
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->adView(), view);
    EXPECT_EQ(slot->jsBuildAdURL(), server_.url(kSearchScriptPath));
  }
  // A plain banner's slot keeps the standard script on the media host.
  auto plain = VZABannerView::create(Rect{{0, 0}, {320, 50}});
  EXPECT_EQ(plain->objectPrivate()->jsBuildAdURL(), server_.url(VZAObjectPrivate::kScriptPath));
}

// Search and standard banners loading side by side, the one while the other still waits for its
// script, and then by turns: each is built by its own script, and neither script is downloaded
// twice.
TEST_F(VZASearchBannerViewTest, SearchAndStandardBannersEachRunTheirOwnScript) {
  requireEngine();
  auto standard = banner<VZABannerView>();      // slot "1"
  auto search = banner<VZASearchBannerView>();  // slot "2"
  auto searchRequest = VZASearchRequest::create();
  searchRequest->setQuery("rain boots");
  auto standardSlot = standard->objectPrivate();
  auto searchSlot = search->objectPrivate();
  auto ended = [](const std::shared_ptr<VZAObjectPrivate>& slot) {
    return slot->state() == 6 || slot->state() == 7;
  };

  standardSlot->loadRequest(VZARequest::request());
  searchSlot->loadRequest(searchRequest->request());
  ASSERT_TRUE(
      RunLoop::main().runUntil([&] { return ended(standardSlot) && ended(searchSlot); }, 60));
  EXPECT_EQ(standardSlot->state(), 6);
  EXPECT_EQ(searchSlot->state(), 6);
  EXPECT_EQ(adQueries(), (std::multiset<std::string>{"kind=standard&slot=1&q=",
                                                     "kind=search&slot=2&q=rain%20boots"}));
  EXPECT_EQ(fetchesOf(VZAObjectPrivate::kScriptPath), 1u);
  EXPECT_EQ(fetchesOf(kSearchScriptPath), 1u);

  // By turns, a search banner after a standard one and the other way round.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    server_.clearRequests();
    ASSERT_TRUE(loadAndWait(*standard, VZARequest::request()));
    EXPECT_EQ(server_.lastRequest("/ad").rawQuery, "kind=standard&slot=1&q=");
    ASSERT_TRUE(loadAndWait(*search, searchRequest->request()));
    EXPECT_EQ(server_.lastRequest("/ad").rawQuery, "kind=search&slot=2&q=rain%20boots");
    EXPECT_EQ(fetchesOf(VZAObjectPrivate::kScriptPath) + fetchesOf(kSearchScriptPath), 0u);
  }
  EXPECT_EQ(publisher_->events, std::vector<std::string>(6, "received"));
}

}  // namespace
}  // namespace tidora
