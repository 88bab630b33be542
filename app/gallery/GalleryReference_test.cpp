// A few gallery pages held against stored reference drawings, so that a change to a widget or to
// the renderer that alters what a person would see shows up as a failing test rather than only
// in the next look at the gallery.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "app/gallery/Gallery.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageComparison.h"

namespace tidora::app {
namespace {

namespace fs = std::filesystem;

// Anti-aliased edges and glyphs may move by a shade between library builds; a real change moves
// far more than this share of the pixels by far more than this.
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.002;

// One drawing: the registered page that writes it and the file it writes. The stored reference
// has the same name under testdata/. When a deliberate change alters a drawing, the failing test
// leaves the new one in a temporary folder and names it; look at it, then copy it over the
// reference.
struct Page {
  const char* page;
  const char* file;
};

const Page kPages[] = {
    {"progressRing", "progressRing-third.png"},
    {"navigation", "navigation-memory.png"},
    {"controls", "kSwitch-states.png"},
    {"mainButtons", "bottomTabs-badges.png"},
    {"tableCells", "tableCells-touched.png"},
    {"memoryScreen", "memoryScreen-ready.png"},
    {"memoryScreen", "memoryScreen-result.png"},
    {"memoryScreen", "memoryScreen-noNeed.png"},
    {"storageScreen", "storageScreen-ready-warning.png"},
    {"storageScreen", "storageScreen-countDown-red.png"},
    {"storageScreen", "storageScreen-result-MB.png"},
    {"sharePickers", "sharePop-568-3.png"},
    {"milestoneCard", "milestoneCard-storageStreak-zh-Hans.png"},
    {"milestoneCard", "milestoneCard-memoryTotal-en.png"},
    {"settings", "settings-zh-Hans.png"},
};

fs::path referencePath(std::string_view file) {
  return platform::testing::sourcePath("app/gallery/testdata") / fs::path(file);
}

const GalleryEntry* findEntry(std::string_view name) {
  const auto& entries = galleryEntries();
  const auto it = std::find_if(entries.begin(), entries.end(), [name](const GalleryEntry& e) {
    return std::string_view(e.name) == name;
  });
  return it == entries.end() ? nullptr : &*it;
}

// Names the drawing in failure messages instead of dumping the struct's bytes.
void PrintTo(const Page& page, std::ostream* out) {
  *out << page.file;
}

class GalleryReferenceTest : public ::testing::TestWithParam<Page> {
 protected:
  platform::testing::ScopedSandbox sandbox_;
};

TEST_P(GalleryReferenceTest, ThePageDrawsAsItsReference) {
  const Page& page = GetParam();
  const GalleryEntry* entry = findEntry(page.page);
  ASSERT_NE(entry, nullptr) << "no gallery page named " << page.page;

  platform::testing::ScopedTempDir temp;
  entry->render(temp.path());
  takeWrittenGalleryFiles();
  std::string error;
  const auto actual = platform::ui::Image::withContentsOfFile(temp / page.file, &error);
  ASSERT_TRUE(actual) << "the page " << page.page << " did not write " << page.file << ": "
                      << error;

  const fs::path reference = referencePath(page.file);
  error.clear();
  const auto expected = platform::ui::Image::withContentsOfFile(reference, &error);
  const bool matches = expected && platform::ui::imagesMatch(*actual, *expected, kChannelTolerance,
                                                             kMaxDifferingShare);
  if (!matches) {
    // Outside `temp`, which goes with the test: the drawing has to outlive it to be looked at.
    auto dir = platform::createTemporaryDirectory(fs::temp_directory_path(), "tidora-gallery-");
    ASSERT_TRUE(dir);
    actual->writePng(*dir / page.file);
    if (!expected) {
      FAIL() << "the reference cannot be read (" << error << "); the new drawing is "
             << (*dir / page.file);
    }
    const platform::ui::ImageDifference d =
        platform::ui::compareImages(*actual, *expected, kChannelTolerance);
    FAIL() << "the drawing differs from " << reference << " ("
           << (d.sameSize ? "" : "sizes differ; ") << d.differingPixels
           << " pixels, largest channel difference " << d.maxChannelDelta
           << "); the new drawing is " << (*dir / page.file);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, GalleryReferenceTest, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<Page>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace tidora::app
