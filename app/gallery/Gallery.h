// The gallery: pages that draw the app's widgets in their main states to PNG files, so that a
// person can look at them (`tidora screenshot --gallery DIR`).
//
// There is no shared list of pages to edit. Each widget's page lives in its own
// `app/gallery/<Widget>Gallery.cpp` (every .cpp in this folder is built into the executable) and
// registers itself at static initialization:
//
//   namespace {
//   void render(const std::filesystem::path& dir) {
//     auto window = tidora::app::galleryWindow(480);
//     ... add the widget in one state ...
//     tidora::app::writeGalleryPng(*window, dir, "myWidget-normal.png");
//   }
//   TIDORA_GALLERY_ENTRY(myWidget, render);
//   }  // namespace
//
// Pages run in name order, on the main thread, one after the other.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class View;
class Window;
}  // namespace platform::ui

namespace tidora::app {

// One gallery page: `render` writes the page's PNG files into the folder it is given (which
// exists). `name` is a string literal (static storage).
struct GalleryEntry {
  const char* name;
  void (*render)(const std::filesystem::path&);
};

// Every page registered so far. Filled during static initialization; read after main starts.
inline std::vector<GalleryEntry>& galleryEntries() {
  static std::vector<GalleryEntry> entries;
  return entries;
}

// Registers a page as it is constructed: one static object per page.
struct GalleryRegistrar {
  explicit GalleryRegistrar(GalleryEntry entry) { galleryEntries().push_back(entry); }
};

#define TIDORA_GALLERY_CONCAT_INNER(a, b) a##b
#define TIDORA_GALLERY_CONCAT(a, b) TIDORA_GALLERY_CONCAT_INNER(a, b)
// Registers `renderFunction` (void(const std::filesystem::path&)) under the page name `name`
// (an identifier, e.g. controls). Use at namespace scope, once per page.
#define TIDORA_GALLERY_ENTRY(name, renderFunction)                                              \
  static const ::tidora::app::GalleryRegistrar TIDORA_GALLERY_CONCAT(galleryRegistrar_, name) { \
    ::tidora::app::GalleryEntry {                                                               \
#name, renderFunction                                                                     \
    }                                                                                           \
  }

// A 320-point-wide window of `height` points (480 or 568) on a light grey background, for a page
// to put its widget in.
std::shared_ptr<platform::ui::Window> galleryWindow(double height = 480);

// Writes `view` (usually a gallery window) to `dir / fileName` at the screen scale, at its
// presentation values, and records the file for the command to print. False (and the reason
// printed to stderr) when the file cannot be written.
bool writeGalleryPng(platform::ui::View& view, const std::filesystem::path& dir,
                     std::string_view fileName);

// The files written by writeGalleryPng since the last call, in order; clears the record.
std::vector<std::filesystem::path> takeWrittenGalleryFiles();

// Closes the milestone card a screen's first run lays over `window` with the card's back button,
// as the user does, and lets it slide away, so that the screen under it shows in the picture.
// Nothing happens where no card is shown.
void closeGalleryMilestoneCard(platform::ui::Window& window);

// A temporary sandbox home with fresh user defaults for as long as it lives, so that a page that
// keeps state neither reads nor changes the user's own; the previous home comes back afterwards.
class GalleryScratchHome {
 public:
  GalleryScratchHome();
  ~GalleryScratchHome();
  GalleryScratchHome(const GalleryScratchHome&) = delete;
  GalleryScratchHome& operator=(const GalleryScratchHome&) = delete;

  // False when no temporary folder could be made (the home is then unchanged).
  bool ready() const { return !dir_.empty(); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace tidora::app
