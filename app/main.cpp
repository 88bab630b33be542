// The tidora executable: the process entry point and its command line.
#include <CLI/CLI.hpp>
#include <fmt/core.h>

int main(int argc, char** argv) {
  CLI::App app{"tidora: memory boost, storage clean and device information"};
  app.set_version_flag("--version", std::string("tidora ") + TIDORA_VERSION);
  app.require_subcommand(0, 1);

  auto* status = app.add_subcommand("status", "Print the memory and disk figures of this machine");
  status->callback([] { fmt::print("status: not available yet\n"); });

  CLI11_PARSE(app, argc, argv);
  if (app.get_subcommands().empty()) fmt::print("{}", app.help());
  return 0;
}
