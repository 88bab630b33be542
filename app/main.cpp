// The tidora executable: the process entry point and its command line.
#include <fmt/core.h>

#include <CLI/CLI.hpp>

#include "app/Commands.h"
#include "src/clean/StorageHelper.h"

int main(int argc, char** argv) {
  CLI::App app{"tidora: memory boost, storage clean and device information"};
  app.set_version_flag("--version", std::string("tidora ") + TIDORA_VERSION);
  app.require_subcommand(0, 1);

  int status = 0;
  auto command = [&status](int (*run)()) {
    return [&status, run] {
      // A fill file that an interrupted clean left behind goes at every start.
      tidora::StorageHelper::removeTempFile();
      status = run();
    };
  };
  app.add_subcommand("status", "Print the memory and disk figures of this machine")
      ->callback(command(tidora::app::runStatus));
  app.add_subcommand("boost", "Boost memory: claim most of the free memory for a moment")
      ->callback(command(tidora::app::runBoost));
  app.add_subcommand("clean", "Clean storage: fill the free disk space for a few seconds")
      ->callback(command(tidora::app::runClean));
  std::string screenshotPath;
  int screenHeight = 0;
  auto* screenshot =
      app.add_subcommand("screenshot", "Draw a sample screen of the UI toolkit to a PNG file");
  std::string galleryDir;
  auto* outOption = screenshot->add_option("--out", screenshotPath, "The PNG file to write");
  screenshot
      ->add_option("--gallery", galleryDir,
                   "Draw every widget's gallery page into this folder instead (one PNG per state)")
      ->excludes(outOption);
  screenshot
      ->add_option("--size", screenHeight,
                   "Screen height in points: 480 or 568 (default: the device profile's)")
      ->check(CLI::IsMember({480, 568}));
  screenshot->callback([&] {
    tidora::StorageHelper::removeTempFile();
    if (!galleryDir.empty()) {
      status = tidora::app::runGallery(galleryDir);
    } else if (screenshotPath.empty()) {
      throw CLI::RequiredError("--out or --gallery");
    } else {
      status = tidora::app::runScreenshot(screenshotPath, screenHeight);
    }
  });

  app.add_subcommand("stats", "Print the statistics records waiting for their upload")
      ->callback(command(tidora::app::runStats));
  app.add_subcommand("history", "Print the history of memory boosts and storage cleans")
      ->callback(command(tidora::app::runHistory));
  std::string launchUrl;
  std::string launchScreenshotDir;
  auto* launch = app.add_subcommand("launch", "Launch the app headless, opened by a URL");
  launch->add_option("--url", launchUrl, "The URL that opens the app")->required();
  launch->add_option("--screenshot", launchScreenshotDir,
                     "Save a PNG of each step of the screen into this folder");
  launch->callback([&] {
    tidora::StorageHelper::removeTempFile();
    status = tidora::app::runLaunch(launchUrl, launchScreenshotDir);
  });

  CLI11_PARSE(app, argc, argv);
  if (app.get_subcommands().empty()) fmt::print("{}", app.help());
  return status;
}
