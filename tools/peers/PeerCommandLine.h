#pragma once
// How a peer program reads its command line: a line it does not take ends the program with one
// line that says what was wrong and where the options are told, and the usage code 2, as the
// app's commands do (the parser's own way prints two lines and exits with codes of its own).

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>

namespace platform {

// The program's exit status when it should end now (--help, or a line it does not take);
// nothing when it goes on.
inline std::optional<int> parsePeerCommandLine(CLI::App& app, int argc, char** argv,
                                               const char* program) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {
    return app.exit(done);  // --help
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program, error.what(), program);
    return 2;
  }
  return std::nullopt;
}

}  // namespace platform
