#include "app/gallery/Gallery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/Commands.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace tidora::app {
namespace {

std::vector<std::string>& runOrder() {
  static std::vector<std::string> order;
  return order;
}

// Registered out of name order on purpose.
void zebraPage(const std::filesystem::path& dir) {
  runOrder().push_back("zebra");
  auto window = galleryWindow(480);
  window->setBackgroundColor(platform::ui::Color::rgb(200, 0, 0));
  writeGalleryPng(*window, dir, "zebra-red.png");
}
TIDORA_GALLERY_ENTRY(zebra, zebraPage);

// Writes its file without the helper, as a page may.
void applePage(const std::filesystem::path& dir) {
  runOrder().push_back("apple");
  std::ofstream(dir / "apple-plain.png") << "not really a png";
}
TIDORA_GALLERY_ENTRY(apple, applePage);

TEST(GalleryTest, RunsEveryPageInNameOrderAndPrintsEachFile) {
  const platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedTempDir temp;
  const auto dir = temp.path() / "made" / "here";
  runOrder().clear();
  ::testing::internal::CaptureStdout();
  const int status = runGallery(dir.string());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(runOrder(), (std::vector<std::string>{"apple", "zebra"}));
  EXPECT_NE(out.find("apple: " + (dir / "apple-plain.png").string()), std::string::npos) << out;
  EXPECT_NE(out.find("zebra: " + (dir / "zebra-red.png").string()), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "zebra-red.png"));
  // The helper's record is emptied by each page: nothing is left over for the next run.
  EXPECT_TRUE(takeWrittenGalleryFiles().empty());
}

TEST(GalleryTest, AFolderThatCannotBeMadeFails) {
  const platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedTempDir temp;
  std::ofstream(temp.path() / "file") << "x";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runGallery((temp.path() / "file" / "below").string()), 1);
  ::testing::internal::GetCapturedStderr();
}

TEST(GalleryTest, AFileThatCannotBeWrittenIsNotRecorded) {
  const platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedTempDir temp;
  auto window = galleryWindow(480);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(writeGalleryPng(*window, temp.path() / "missing", "x.png"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(takeWrittenGalleryFiles().empty());
}

// The storage screen's action button is the top of a disc standing on the screen's bottom edge
// over the middle of the tab bar. Drawn any higher, its flat lower edge shows as a straight cut
// through the disc and its ring, with the blue screen between it and the bar.
TEST(GalleryTest, TheStorageActionButtonReachesDownIntoTheTabBar) {
  const platform::testing::ScopedSandbox sandbox;
  const auto& entries = galleryEntries();
  const auto page = std::find_if(entries.begin(), entries.end(), [](const GalleryEntry& e) {
    return std::string_view(e.name) == "mainButtons";
  });
  ASSERT_NE(page, entries.end());
  platform::testing::ScopedTempDir temp;
  page->render(temp.path());
  takeWrittenGalleryFiles();

  // The screen's blue, and a row a little above the 49-point tab bar (and its top line) of the
  // 480-point screen.
  constexpr int kBlue[] = {0x15, 0x65, 0xC0};
  constexpr double kRowAboveBar = 480 - 49 - 6;
  for (const char* file :
       {"dazzlingButton-storageReady.png", "dazzlingButton-storageCleaning.png"}) {
    SCOPED_TRACE(file);
    const auto image = platform::ui::Image::withContentsOfFile(temp.path() / file);
    ASSERT_NE(image, nullptr);
    const double scale = image->pixelWidth() / 320.0;
    const int y = static_cast<int>((kRowAboveBar + 0.5) * scale);
    int blue = 0;
    // The middle of the 108-point button, centred on the screen.
    for (int x = static_cast<int>(130 * scale); x < static_cast<int>(190 * scale); ++x) {
      const auto pixel = image->pixelAt(x, y);
      if (std::abs(pixel.r - kBlue[0]) <= 2 && std::abs(pixel.g - kBlue[1]) <= 2 &&
          std::abs(pixel.b - kBlue[2]) <= 2) {
        ++blue;
      }
    }
    EXPECT_EQ(blue, 0) << "the screen shows under the button, above the tab bar";
  }
}

}  // namespace
}  // namespace tidora::app
