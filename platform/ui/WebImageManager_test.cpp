// WebImageManager and its cache against a loopback FakeServer: one download per URL for all its
// requesters, memory and disk hits, cancelling one requester, answers that must not be cached,
// and the image view's setImageWithURL on the shared manager.
#include "platform/ui/WebImageManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace platform::ui {
namespace {

// The bound on each runUntil() below. The longest delay served is 0.3 seconds, so a wait that
// reaches it means an answer did not come.
constexpr double kWait = 10;

std::shared_ptr<Image> solid(Rgba8 colour, int width = 4, int height = 4) {
  // Packs alpha, red, green and blue from the highest byte down: kRed (220, 30, 40, 255) becomes
  // 0xFFDC1E28.
  const uint32_t pixel = (uint32_t{colour.a} << 24) | (uint32_t{colour.r} << 16) |
                         (uint32_t{colour.g} << 8) | colour.b;
  return Image::withPixels(width, height, std::vector<uint32_t>(width * height, pixel));
}

// PNG is lossless, so a picture that went through the server or the disk can be compared with its
// exact colour.
std::string pngOf(Rgba8 colour) {
  const Data png = solid(colour)->pngData();
  return std::string(png.begin(), png.end());
}

const Rgba8 kRed{220, 30, 40, 255};
const Rgba8 kBlue{20, 60, 200, 255};

// Records what the manager tells it, images and errors apart, so a test can check both the kind of
// answer and that it came exactly once.
class Requester : public WebImageManagerDelegate {
 public:
  void webImageManagerDidFinishWithImage(WebImageManager&,
                                         const std::shared_ptr<Image>& image) override {
    images.push_back(image);
  }
  void webImageManagerDidFailWithError(WebImageManager&, const std::string& error) override {
    errors.push_back(error);
  }
  // True for a failure too, so a wait for an image that failed ends at once and the checks after
  // it show what went wrong.
  bool answered() const { return !images.empty() || !errors.empty(); }

  std::vector<std::shared_ptr<Image>> images;
  std::vector<std::string> errors;
};

class WebImageTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a server.
  void SetUp() override { ASSERT_TRUE(server_.isRunning()); }

  // Answers GET `path` with `body` and `status`, `delay` real seconds late.
  void serve(const std::string& path, std::string body, int status = 200, double delay = 0) {
    // Captures by copy, since the route answers long after this call's arguments are gone.
    server_.route("GET", path, [=](const FakeRequest&) {
      FakeResponse response = FakeResponse::text(body, status);
      // The type claims a PNG even for HTML or plain text, so a refusal in these tests comes from
      // the status or the bytes, not from this header.
      response.contentType = "image/png";
      response.delaySeconds = delay;
      return response;
    });
  }

  // Counts what reached the server, which tells a download from a cache hit when the requester
  // sees the same image either way.
  size_t requestsFor(const std::string& path) const {
    size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path == path ? 1 : 0;
    return count;
  }

  bool runUntil(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, kWait); }

  // Destroyed from the bottom up: the manager stops its downloads before the client goes, and the
  // client before the server it talks to.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1.8e9};
  FakeServer server_;
  HttpClient client_;
  WebImageManager manager_{&client_};
};

TEST_F(WebImageTest, OneDownloadServesEveryRequesterAndLaterOnesFromMemory) {
  serve("/red.png", pngOf(kRed), 200, 0.05);
  const std::string url = server_.url("/red.png");
  auto first = std::make_shared<Requester>();
  auto second = std::make_shared<Requester>();
  manager_.downloadWithURL(url, first);
  // The loop has not turned since the first request, so its load is still waiting and this one
  // joins it.
  manager_.downloadWithURL(url, second);
  EXPECT_FALSE(first->answered()) << "nothing is cached yet: the answer comes later";
  EXPECT_EQ(manager_.loadCount(), 1u);

  ASSERT_TRUE(runUntil([&] { return first->answered() && second->answered(); }));
  ASSERT_EQ(first->images.size(), 1u);
  ASSERT_EQ(second->images.size(), 1u);
  // Compares pointers: both requesters share one decoded Image, not two equal copies.
  EXPECT_EQ(first->images[0], second->images[0]);
  EXPECT_EQ(first->images[0]->pixelAt(1, 1), kRed);
  EXPECT_EQ(requestsFor("/red.png"), 1u);
  EXPECT_EQ(manager_.loadCount(), 0u);

  auto later = std::make_shared<Requester>();
  manager_.downloadWithURL(url, later);
  ASSERT_EQ(later->images.size(), 1u) << "a memory hit is handed over before the call returns";
  EXPECT_EQ(later->images[0], first->images[0]);
  EXPECT_EQ(manager_.imageWithURL(url), first->images[0]);
  EXPECT_EQ(requestsFor("/red.png"), 1u);
}

TEST_F(WebImageTest, TheDiskCacheServesAManagerThatNeverSawTheImage) {
  serve("/red.png", pngOf(kRed));
  const std::string url = server_.url("/red.png");
  auto requester = std::make_shared<Requester>();
  manager_.downloadWithURL(url, requester);
  ASSERT_TRUE(runUntil([&] { return requester->answered(); }));
  // The requester can be told before the file is written, so the write is awaited before the disk
  // is examined or read by another manager.
  manager_.imageCache().waitForDiskWrites();
  const auto file = manager_.imageCache().diskPathForKey(url);
  EXPECT_EQ(file.parent_path(), sandbox_.path() / "Library/Caches/ImageCache");
  EXPECT_TRUE(fileExists(file));

  // What a restarted app sees: an empty memory, the same disk.
  WebImageManager restarted(&client_);
  const auto image = restarted.imageWithURL(url);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelAt(0, 0), kRed);

  // A third manager, because the read above may have left the image in the memory of the second;
  // this one has to take the asynchronous disk path.
  WebImageManager another(&client_);
  auto fromDisk = std::make_shared<Requester>();
  another.downloadWithURL(url, fromDisk);
  ASSERT_TRUE(runUntil([&] { return fromDisk->answered(); }));
  ASSERT_EQ(fromDisk->images.size(), 1u);
  EXPECT_EQ(fromDisk->images[0]->pixelAt(0, 0), kRed);
  // Still the first manager's request: neither of the other two went to the server.
  EXPECT_EQ(requestsFor("/red.png"), 1u);
}

TEST_F(WebImageTest, ADamagedDiskFileIsAMissAndTheDownloadReplacesIt) {
  serve("/red.png", pngOf(kRed));
  const std::string url = server_.url("/red.png");
  const auto file = manager_.imageCache().diskPathForKey(url);
  // Nothing has been stored yet, so the cache folder may not exist.
  ASSERT_TRUE(createDirectories(file.parent_path()));
  // The first half of a real PNG: the signature and header pass, the pixels are gone.
  const std::string png = pngOf(kBlue);
  ASSERT_TRUE(writeFileAtomically(file, std::string_view(png).substr(0, png.size() / 2)));

  EXPECT_EQ(manager_.imageWithURL(url), nullptr);
  auto requester = std::make_shared<Requester>();
  manager_.downloadWithURL(url, requester);
  ASSERT_TRUE(runUntil([&] { return requester->answered(); }));
  ASSERT_EQ(requester->images.size(), 1u);
  // The damaged file was cut from a blue picture, so red can only have come from the server.
  EXPECT_EQ(requester->images[0]->pixelAt(0, 0), kRed);
  EXPECT_EQ(requestsFor("/red.png"), 1u);

  manager_.imageCache().waitForDiskWrites();
  const auto stored = readFile(file);
  ASSERT_TRUE(stored);
  ASSERT_NE(Image::withData(*stored), nullptr);
}

TEST_F(WebImageTest, AnswersThatAreNotAnImageFailAndCacheNothing) {
  struct Case {
    const char* path;
    int status;
    std::string body;
  };
  const std::string png = pngOf(kRed);
  // The first two cases are refused for their status, the other three because their bytes do not
  // decode. The 404 carries a valid PNG, so only its status can make it fail.
  const Case cases[] = {
      {"/missing.png", 404, png},  // an error page that happens to be a picture
      {"/broken.png", 500, "server error"},
      {"/page.png", 200, "<html><body>moved</body></html>"},
      {"/empty.png", 200, ""},
      {"/cut.png", 200, png.substr(0, png.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    serve(c.path, c.body, c.status);
    const std::string url = server_.url(c.path);
    auto requester = std::make_shared<Requester>();
    manager_.downloadWithURL(url, requester);
    ASSERT_TRUE(runUntil([&] { return requester->answered(); }));
    EXPECT_TRUE(requester->images.empty());
    EXPECT_EQ(requester->errors.size(), 1u);
    manager_.imageCache().waitForDiskWrites();
    EXPECT_FALSE(fileExists(manager_.imageCache().diskPathForKey(url)));
    EXPECT_EQ(manager_.imageWithURL(url), nullptr);
  }
  // The cost covers the whole cache, so it would also show an image stored under some other key.
  EXPECT_EQ(manager_.imageCache().memoryCost(), 0u);
  const auto refused = std::make_shared<Requester>();
  // A URL that cannot be fetched must also end in one error, not leave its requester waiting.
  manager_.downloadWithURL(server_.baseUrl() + ":bad", refused);
  ASSERT_TRUE(runUntil([&] { return refused->answered(); }));
  EXPECT_EQ(refused->errors.size(), 1u);
}

TEST_F(WebImageTest, CancellingWithdrawsOnlyThatRequester) {
  serve("/red.png", pngOf(kRed), 200, 0.05);
  const std::string url = server_.url("/red.png");
  auto staying = std::make_shared<Requester>();
  auto leaving = std::make_shared<Requester>();
  manager_.downloadWithURL(url, leaving);
  manager_.downloadWithURL(url, staying);
  manager_.cancelForDelegate(leaving.get());

  ASSERT_TRUE(runUntil([&] { return staying->answered(); }));
  EXPECT_EQ(staying->images.size(), 1u);
  // Turns the loop on after the answer, giving a wrongly kept waiter the chance to be told before
  // the check.
  RunLoop::main().runFor(1);
  EXPECT_FALSE(leaving->answered());
  EXPECT_EQ(requestsFor("/red.png"), 1u);
}

TEST_F(WebImageTest, ALoadEveryRequesterLeftIsDroppedAndAskedAnew) {
  serve("/red.png", pngOf(kRed), 200, 0.3);
  const std::string url = server_.url("/red.png");
  auto requester = std::make_shared<Requester>();
  manager_.downloadWithURL(url, requester);
  // Waits until the server has the request, so the cancel meets a running download and not the
  // disk query; otherwise the final count of 2 would not hold.
  ASSERT_TRUE(runUntil([&] { return requestsFor("/red.png") == 1; }));
  manager_.cancelForDelegate(requester.get());
  // The load is gone as soon as the cancel returns, without a turn of the loop.
  EXPECT_EQ(manager_.loadCount(), 0u);

  // A new requester does not join the stopped download: it starts its own.
  auto again = std::make_shared<Requester>();
  manager_.downloadWithURL(url, again);
  ASSERT_TRUE(runUntil([&] { return again->answered(); }));
  EXPECT_EQ(again->images.size(), 1u);
  EXPECT_EQ(requestsFor("/red.png"), 2u);
  EXPECT_FALSE(requester->answered());
}

TEST_F(WebImageTest, ARequesterThatGoesAwayIsNotToldButTheImageIsStillCached) {
  serve("/red.png", pngOf(kRed), 200, 0.05);
  const std::string url = server_.url("/red.png");
  auto requester = std::make_shared<Requester>();
  manager_.downloadWithURL(url, requester);
  // Drops the last strong reference without cancelling. The waiter stays listed, so the download
  // goes on, and finish() skips it when the weak pointer no longer locks.
  requester.reset();
  // Nobody is left to be told, so the end of the load is what shows that the answer was handled.
  ASSERT_TRUE(runUntil([&] { return manager_.loadCount() == 0; }));
  EXPECT_NE(manager_.imageCache().imageFromMemory(url), nullptr);
}

TEST(WebImageCacheTest, MemoryKeepsTheMostRecentlyUsedWithinItsBound) {
  platform::testing::ScopedSandbox sandbox;
  const auto a = solid(kRed, 8, 8);
  const size_t cost = 8 * 8 * 4;
  // Each 8 by 8 picture costs 8 * 8 * 4 = 256 bytes, so the bound of 512 holds exactly two.
  WebImageCache cache(2 * cost);
  cache.storeImage(a, "a");
  cache.storeImage(solid(kBlue, 8, 8), "b");
  ASSERT_NE(cache.imageFromMemory("a"), nullptr);  // a is now used after b
  // A third picture would make 768 bytes, so one has to go: b, because the lookup above made a the
  // more recently used.
  cache.storeImage(solid(kBlue, 8, 8), "c");
  EXPECT_EQ(cache.imageFromMemory("a"), a);
  EXPECT_EQ(cache.imageFromMemory("b"), nullptr);
  EXPECT_NE(cache.imageFromMemory("c"), nullptr);
  EXPECT_EQ(cache.memoryCost(), 2 * cost);

  cache.storeImage(solid(kRed, 8, 8), "a");  // a replaced, not counted twice
  EXPECT_EQ(cache.memoryCost(), 2 * cost);
  // 16 * 16 * 4 = 1024 bytes, twice the bound: evicting everything else would still not make room.
  cache.storeImage(solid(kRed, 16, 16), "huge");
  EXPECT_EQ(cache.imageFromMemory("huge"), nullptr) << "larger than the whole bound";
  EXPECT_NE(cache.imageFromMemory("c"), nullptr) << "and it pushed nothing out";
}

// The image view asks the shared manager, which downloads through the shared client.
class ImageViewWebTest : public WebImageTest {
 protected:
  void SetUp() override {
    WebImageTest::SetUp();
    // The shared manager outlives each test, so images kept from an earlier one are dropped before
    // they can answer here.
    WebImageManager::sharedManager().imageCache().clearMemory();
    placeholder_ = solid(kBlue);
  }
  // The shared cache's writes go to this test's sandbox, before the sandbox is removed.
  void TearDown() override { WebImageManager::sharedManager().imageCache().waitForDiskWrites(); }

  std::shared_ptr<Image> placeholder_;
  std::shared_ptr<ImageView> view_ = std::make_shared<ImageView>(Rect::make(0, 0, 40, 40));
};

TEST_F(ImageViewWebTest, ShowsThePlaceholderUntilTheImageComes) {
  serve("/red.png", pngOf(kRed), 200, 0.05);
  view_->setImageWithURL(server_.url("/red.png"), placeholder_);
  EXPECT_EQ(view_->image(), placeholder_);
  // Compares pointers, so the wait ends when the view changes its image, whatever the new one
  // looks like.
  ASSERT_TRUE(runUntil([&] { return view_->image() != placeholder_; }));
  EXPECT_EQ(view_->image()->pixelAt(0, 0), kRed);
}

TEST_F(ImageViewWebTest, AFailedLoadLeavesThePlaceholder) {
  serve("/gone.png", "not here", 404);
  view_->setImageWithURL(server_.url("/gone.png"), placeholder_);
  // The view shows no sign of a failure, so the test waits for the shared manager to have no load
  // left.
  ASSERT_TRUE(runUntil([&] { return WebImageManager::sharedManager().loadCount() == 0; }));
  EXPECT_EQ(view_->image(), placeholder_);
}

TEST_F(ImageViewWebTest, ANewURLReplacesThePendingLoad) {
  serve("/slow.png", pngOf(kRed), 200, 0.3);
  serve("/fast.png", pngOf(kBlue));
  // A table cell reused for another row before its first picture arrived.
  view_->setImageWithURL(server_.url("/slow.png"), nullptr);
  // Makes sure the slow download is really under way before the view turns to another URL.
  ASSERT_TRUE(runUntil([&] { return requestsFor("/slow.png") == 1; }));
  view_->setImageWithURL(server_.url("/fast.png"), nullptr);
  // The view started with no image, so the first one to appear must already be the blue one.
  ASSERT_TRUE(runUntil([&] { return view_->image() != nullptr; }));
  EXPECT_EQ(view_->image()->pixelAt(0, 0), kBlue);
  // Another requester gets the slow picture; this view must not.
  auto other = std::make_shared<Requester>();
  WebImageManager::sharedManager().downloadWithURL(server_.url("/slow.png"), other);
  // Once this requester has the slow picture, the view would have had its chance to receive it
  // too, which gives the last check its meaning.
  ASSERT_TRUE(runUntil([&] { return other->answered(); }));
  EXPECT_EQ(view_->image()->pixelAt(0, 0), kBlue);
}

}  // namespace
}  // namespace platform::ui
