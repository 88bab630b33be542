// The traffic-saving web images of the image view and UIView_WebCache against a loopback
// FakeServer through the shared WebImageManager, and the rounded corners UIView_WebCache draws.
#include "publish/ZNCommon/UIView_WebCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewTestSupport.h"
#include "platform/ui/WebImageManager.h"
#include "publish/ZNCommon/UIImageView+WebCache.h"

namespace tidora {
namespace {

using platform::FakeRequest;
using platform::FakeResponse;
using platform::RunLoop;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Rect;
using platform::ui::Rgba8;
using platform::ui::WebImageManager;

// The longest runUntil may wait; it returns sooner once its condition holds.
constexpr double kWait = 10;
const Rgba8 kRed{220, 30, 40, 255};
const Rgba8 kBlue{20, 60, 200, 255};
const Rgba8 kClear{0, 0, 0, 0};

// Fills a square with one colour packed as alpha, red, green, blue from the high byte down: kRed
// (220, 30, 40, 255) becomes 0xFFDC1E28. The default side of 4 gives 16 pixels.
std::shared_ptr<Image> solid(Rgba8 colour, int side = 4) {
  const uint32_t pixel = (uint32_t{colour.a} << 24) | (uint32_t{colour.r} << 16) |
                         (uint32_t{colour.g} << 8) | colour.b;
  return Image::withPixels(side, side, std::vector<uint32_t>(side * side, pixel));
}

// PNG bytes as a string, which serves both as a response body and as the contents of a cache file.
std::string pngOf(Rgba8 colour) {
  const platform::Data png = solid(colour)->pngData();
  return std::string(png.begin(), png.end());
}

// One way of showing a web picture: the image view through the category's functions, or
// UIView_WebCache through its own methods.
struct Target {
  const char* name;
  // The save flag is passed on as saveNetWorkTraffic: true looks only in the cache, false may
  // download.
  std::function<void(std::string_view url, std::shared_ptr<Image> placeholder, bool save)> set;
  std::function<std::shared_ptr<Image>()> shown;
};

class WebCacheViewTest : public platform::ui::testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_TRUE(server_.isRunning());
    // The manager is shared by the whole process, so a picture left in memory by an earlier test
    // could otherwise be shown without a request.
    WebImageManager::sharedManager().imageCache().clearMemory();
    server_.route("GET", "/red.png", [](const FakeRequest&) {
      FakeResponse response = FakeResponse::text(pngOf(kRed));
      // The delay leaves the placeholder in view long enough to be checked before the picture
      // arrives.
      response.delaySeconds = 0.05;
      return response;
    });
  }
  // The shared cache's writes go to this test's sandbox, before the sandbox is removed.
  void TearDown() override {
    WebImageManager::sharedManager().imageCache().waitForDiskWrites();
    ViewTest::TearDown();
  }

  // The functions capture the fixture and reach its two views through it, so one test body can run
  // against both. They must not be used after the fixture is gone.
  std::vector<Target> targets() {
    return {
        {"image view",
         [this](std::string_view url, std::shared_ptr<Image> placeholder, bool save) {
           setImageWithURL(*imageView_, url, std::move(placeholder), save);
         },
         [this] { return imageView_->image(); }},
        {"web-cache view",
         [this](std::string_view url, std::shared_ptr<Image> placeholder, bool save) {
           webView_->setImageWithURL(url, std::move(placeholder), save);
         },
         [this] { return webView_->image(); }},
    };
  }

  bool runUntil(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, kWait); }

  platform::testing::ScopedSandbox sandbox_;
  platform::FakeServer server_;
  // Tests recognise the placeholder by its pointer; its blue also keeps it apart from the red
  // pictures in pixel checks.
  std::shared_ptr<Image> placeholder_ = solid(kBlue);
  std::shared_ptr<ImageView> imageView_ = std::make_shared<ImageView>(Rect::make(0, 0, 60, 60));
  std::shared_ptr<UIView_WebCache> webView_ =
      std::make_shared<UIView_WebCache>(Rect::make(0, 0, 60, 60));
};

TEST_F(WebCacheViewTest, SavingTrafficShowsOnlyWhatIsCachedAndSendsNothing) {
  auto& cache = WebImageManager::sharedManager().imageCache();
  const auto inMemory = solid(kRed);
  cache.storeImage(inMemory, server_.url("/memory.png"));
  const std::string onDisk = server_.url("/disk.png");
  ASSERT_TRUE(platform::createDirectories(cache.diskPathForKey(onDisk).parent_path()));
  // Written straight to the cache's path and not through storeImage, so that memory holds no copy
  // and the first lookup has to read the file.
  ASSERT_TRUE(platform::writeFileAtomically(cache.diskPathForKey(onDisk), pngOf(kRed)));

  for (const Target& target : targets()) {
    SCOPED_TRACE(target.name);
    target.set(server_.url("/red.png"), placeholder_, true);
    EXPECT_EQ(target.shown(), placeholder_);
    // Running the loop gives a download started by mistake the chance to reach the server and
    // change the picture.
    RunLoop::main().runFor(20);
    EXPECT_EQ(target.shown(), placeholder_);

    target.set(server_.url("/memory.png"), placeholder_, true);
    // The memory cache hands back the very object that was stored, so pointers can be compared.
    EXPECT_EQ(target.shown(), inMemory);
    target.set(onDisk, placeholder_, true);
    ASSERT_NE(target.shown(), nullptr);
    // A picture read from disk is decoded into a new object, so its pixel is compared instead.
    EXPECT_EQ(target.shown()->pixelAt(0, 0), kRed);
  }
  // Counted after both targets have run, so neither of them sent anything for any of the three
  // URLs.
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(WebCacheViewTest, NotSavingTrafficDownloadsOnceAndShowsThePicture) {
  int round = 0;
  for (const Target& target : targets()) {
    SCOPED_TRACE(target.name);
    // The round number gives each target its own URL. With a common one the second target would
    // find the first one's picture in the cache and send nothing, and the count below would be 1
    // instead of 2.
    const std::string url = server_.url("/red.png?round=" + std::to_string(++round));
    target.set(url, placeholder_, false);
    // The main loop has not run since the request, so the picture cannot have been delivered yet.
    EXPECT_EQ(target.shown(), placeholder_);
    ASSERT_TRUE(runUntil([&] { return target.shown() != placeholder_; }));
    EXPECT_EQ(target.shown()->pixelAt(0, 0), kRed);
  }
  EXPECT_EQ(server_.requestCount(), 2u);
}

TEST_F(WebCacheViewTest, ALoadedPictureAsksForARedrawAndACachedOneDoesNot) {
  webView_->clearNeedsDisplay();
  webView_->setImageWithURL(server_.url("/red.png"), placeholder_, false);
  // Putting up the placeholder goes through setImage, which requests no redraw.
  EXPECT_FALSE(webView_->needsDisplay());
  // The redraw request comes from the manager's callback, after it has stored the picture, so the
  // image can be read as soon as this holds.
  ASSERT_TRUE(runUntil([&] { return webView_->needsDisplay(); }));
  EXPECT_EQ(webView_->image()->pixelAt(0, 0), kRed);

  webView_->clearNeedsDisplay();
  // The load above left the picture in the cache, so it is found at once and set without the
  // callback.
  webView_->setCachedImageWithURL(server_.url("/red.png"), placeholder_);
  EXPECT_EQ(webView_->image()->pixelAt(0, 0), kRed);
  EXPECT_FALSE(webView_->needsDisplay());
}

TEST_F(WebCacheViewTest, NoURLCancelsThePendingLoadAndShowsOnlyThePlaceholder) {
  server_.route("GET", "/slow.png", [](const FakeRequest&) {
    FakeResponse response = FakeResponse::text(pngOf(kRed));
    // Long enough for the request to be withdrawn while its answer is still outstanding.
    response.delaySeconds = 0.3;
    return response;
  });
  webView_->setImageWithURL(server_.url("/slow.png"));
  EXPECT_EQ(webView_->image(), nullptr);
  // Waits until the server has the request, so that the next call cancels a load under way and not
  // one that has yet to start.
  ASSERT_TRUE(runUntil([&] { return server_.requestCount() == 1; }));
  // An empty URL still withdraws and sets the placeholder; setImageWithURL returns just before
  // asking the manager.
  webView_->setImageWithURL("", placeholder_);
  EXPECT_EQ(webView_->image(), placeholder_);
  // With its only requester gone, the load itself is dropped as well.
  EXPECT_EQ(WebImageManager::sharedManager().loadCount(), 0u);

  // The same picture asked again arrives after the abandoned one would have.
  auto other = std::make_shared<UIView_WebCache>(Rect::make(0, 0, 60, 60));
  other->setImageWithURL(server_.url("/slow.png"));
  ASSERT_TRUE(runUntil([&] { return other->image() != nullptr; }));
  // By now the abandoned answer has had its time, and the first view still shows the placeholder.
  EXPECT_EQ(webView_->image(), placeholder_);
}

TEST_F(WebCacheViewTest, DrawsThePictureWithFivePointRoundedCorners) {
  // The picture is 30 pixels wide and the view 60 points, so drawing has to scale it up to fill
  // the bounds.
  webView_->setImage(solid(kRed, 30));
  const auto drawn = platform::ui::Renderer::snapshot(*webView_, 2);
  ASSERT_NE(drawn, nullptr);
  // 60 points at scale 2 make 120 pixels.
  ASSERT_EQ(drawn->pixelWidth(), 120);
  struct Case {
    int x, y;  // pixels at scale 2
    Rgba8 expected;
  };
  // The radius of 5 points is 10 pixels here, so the top left arc is centred on (10, 10). The
  // middle of pixel (1, 1) lies about 12.0 from it, outside the arc and clear; that of (4, 4) lies
  // about 7.8 away, inside and red. The middles of the edges are red because only the corners are
  // cut.
  const Case cases[] = {
      {0, 0, kClear},     {1, 1, kClear},   {119, 0, kClear}, {0, 119, kClear},
      {119, 119, kClear}, {60, 0, kRed},    {0, 60, kRed},    {119, 60, kRed},
      {4, 4, kRed},       {115, 115, kRed}, {60, 60, kRed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drawn->pixelAt(c.x, c.y), c.expected) << c.x << "," << c.y;
  }

  // Without a picture draw() returns before it touches the context, so even the centre stays
  // clear.
  webView_->setImage(nullptr);
  const auto empty = platform::ui::Renderer::snapshot(*webView_, 2);
  EXPECT_EQ(empty->pixelAt(60, 60), kClear);
}

}  // namespace
}  // namespace tidora
