// The tidora executable: the process entry point and its command line.
#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "app/Commands.h"

int main(int argc, char** argv) {
  CLI::App app{"tidora: memory boost, storage clean and device information"};
  app.set_version_flag("--version", std::string("tidora ") + TIDORA_VERSION);
  app.require_subcommand(0, 1);

  int status = 0;
  app.add_subcommand("status", "Print the memory and disk figures of this machine")
      ->callback([&] { status = tidora::app::runStatus(); });
  app.add_subcommand("boost", "Boost memory: claim most of the free memory for a moment")
      ->callback([&] { status = tidora::app::runBoost(); });
  app.add_subcommand("clean", "Clean storage: fill the free disk space for a few seconds")
      ->callback([&] { status = tidora::app::runClean(); });

  CLI11_PARSE(app, argc, argv);
  if (app.get_subcommands().empty()) fmt::print("{}", app.help());
  return status;
}
