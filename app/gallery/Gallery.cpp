// The gallery command: runs every registered page into one folder and prints each file written.
#include "app/gallery/Gallery.h"

#include <fmt/core.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>

#include "app/Commands.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "publish/ZNShare/ForceShareView.h"

namespace tidora::app {
namespace {

// The record shared by writeGalleryPng, which appends, and takeWrittenGalleryFiles, which empties
// it. It has no lock, so both belong on the thread that runs the pages.
std::vector<std::filesystem::path>& writtenFiles() {
  static std::vector<std::filesystem::path> files;
  return files;
}

// The regular files in `dir` with their write times, to find what a page wrote without the
// helper.
std::set<std::pair<std::filesystem::path, std::filesystem::file_time_type>> listing(
    const std::filesystem::path& dir) {
  std::set<std::pair<std::filesystem::path, std::filesystem::file_time_type>> files;
  // With an error code, a folder that cannot be opened gives an empty set instead of an exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code timeError;
    if (!entry.is_regular_file(timeError)) continue;
    // Path and time are kept as a pair, so a file rewritten under its old name counts as a
    // different entry once its time changes.
    files.emplace(entry.path(), entry.last_write_time(timeError));
  }
  return files;
}

}  // namespace

std::shared_ptr<platform::ui::Window> galleryWindow(double height) {
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, height));
  window->setBackgroundColor(platform::ui::Color::rgb(238, 240, 243));
  return window;
}

bool writeGalleryPng(platform::ui::View& view, const std::filesystem::path& dir,
                     std::string_view fileName) {
  const auto path = dir / std::filesystem::path(fileName);
  std::string error;
  if (!platform::ui::Renderer::renderToPng(view, path, platform::ui::Renderer::kScreenScale,
                                           &error)) {
    platform::print(stderr, "tidora: the gallery page {} cannot be written: {}\n", path.string(),
                    error);
    // Returns before the file is recorded, so a failed drawing is neither listed nor counted.
    return false;
  }
  writtenFiles().push_back(path);
  return true;
}

std::vector<std::filesystem::path> takeWrittenGalleryFiles() {
  std::vector<std::filesystem::path> files;
  // The swap hands the list over and leaves the record empty: a second call with no drawing in
  // between returns nothing.
  files.swap(writtenFiles());
  return files;
}

int runGallery(const std::string& dirText) {
  const std::filesystem::path dir(dirText);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // This check decides, not the error from the call above, so a folder that already exists is
  // accepted. A path below a regular file ends here with status 1.
  if (!std::filesystem::is_directory(dir, ec)) {
    platform::print(stderr, "tidora: the gallery folder {} cannot be made\n", dirText);
    return 1;
  }
  // A copy is sorted, so the registry keeps its own order. Registration order across source files
  // is not fixed, and sorting makes each run alike.
  std::vector<GalleryEntry> entries = galleryEntries();
  std::sort(entries.begin(), entries.end(), [](const GalleryEntry& a, const GalleryEntry& b) {
    // Compares the text; comparing the bare pointers would order the pages by address.
    return std::string_view(a.name) < std::string_view(b.name);
  });
  size_t total = 0;
  for (const auto& entry : entries) {
    // The snapshot and the emptied record both come before the page draws, so what is found
    // afterwards is this page's own work.
    const auto before = listing(dir);
    takeWrittenGalleryFiles();
    entry.render(dir);
    auto files = takeWrittenGalleryFiles();
    // A page that wrote its files itself: whatever is new or rewritten in the folder.
    for (const auto& file : listing(dir)) {
      // A file written through the helper is new in the folder too, so the second test keeps it
      // from being listed twice. A file the page wrote itself passes both tests and is added.
      if (before.count(file) == 0 &&
          std::find(files.begin(), files.end(), file.first) == files.end()) {
        files.push_back(file.first);
      }
    }
    for (const auto& file : files) platform::print("{}: {}\n", entry.name, file.string());
    total += files.size();
  }
  platform::print("Wrote {} gallery images from {} pages to {}\n", total, entries.size(), dirText);
  return 0;
}

void closeGalleryMilestoneCard(platform::ui::Window& window) {
  auto card =
      std::dynamic_pointer_cast<ForceShareView>(window.viewWithTag(ForceSharePresenter::kCardTag));
  // Reached with null both when no view has the tag and when the tagged view is of another type.
  if (!card) return;
  card->backButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  // The extra tenth of a second carries the run past the end of the slide.
  platform::RunLoop::main().runFor(ForceShareView::kBackDuration + 0.1);
}

GalleryScratchHome::GalleryScratchHome() : previous_(platform::Sandbox::home()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tidora-gallery-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer. On failure
  // dir_ stays empty, which ready() reports and the destructor takes as nothing to undo.
  if (!mkdtemp(pattern.data())) return;
  dir_ = pattern;
  platform::Sandbox::setHome(dir_);
  // Comes after the home has moved, so defaults loaded from here on belong to the scratch home.
  platform::UserDefaults::resetStandardForTesting();
}

GalleryScratchHome::~GalleryScratchHome() {
  if (dir_.empty()) return;
  platform::UserDefaults::resetStandardForTesting();
  platform::Sandbox::setHome(previous_);
  std::error_code ec;
  // Deleted last, once the home no longer points into it. The error code keeps a failed removal
  // from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace tidora::app
