#include "app/gallery/Gallery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Color.h"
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
  platform::testing::ScopedTempDir temp;
  std::ofstream(temp.path() / "file") << "x";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runGallery((temp.path() / "file" / "below").string()), 1);
  ::testing::internal::GetCapturedStderr();
}

TEST(GalleryTest, AFileThatCannotBeWrittenIsNotRecorded) {
  platform::testing::ScopedTempDir temp;
  auto window = galleryWindow(480);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(writeGalleryPng(*window, temp.path() / "missing", "x.png"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(takeWrittenGalleryFiles().empty());
}

}  // namespace
}  // namespace tidora::app
