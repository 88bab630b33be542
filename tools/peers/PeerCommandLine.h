#pragma once
// How a peer program reads its command line: a line it does not take ends the program with one
// line that says what was wrong and where the options are told, and the usage code 2, as the
// app's commands do (the parser's own way prints two lines and exits with codes of its own).
// The values are checked here in words too: the parser's own checks print their tables raw (a
// choice's mapping, a range bound of three hundred digits) and take a choice's inner number for
// the choice.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/net/KeptRecords.h"

namespace platform {

// What a peer program keeps of the requests it served, in each of its record lists: the latest
// hundred, within a mebibyte. Nothing reads them but the program's lines, and a program serves
// for hours: every upload kept would pile up in its memory.
inline constexpr RecordsBound kPeerProgramRecords{.count = 100, .bytes = 1 << 20};

// What a peer program says of an option that others have and it has not: the option, and what
// the program does instead ({"--port", "it serves on free ports of its own and prints their
// addresses"}).
struct PeerOptionNote {
  std::string option;
  std::string instead;
};

// For a peer that serves on ports the system picks, where others may be given theirs.
inline const PeerOptionNote kFreePortsNote{
    "--port", "it serves on free ports of 127.0.0.1 of its own and prints their addresses"};

// The program's exit status when it should end now (--help, or a line it does not take);
// nothing when it goes on. An option the program does not have is named as such, with its note
// when `notes` has one, rather than in the parser's words, which list the option after the words
// that followed it ("The following arguments were not expected: abc --port").
inline std::optional<int> parsePeerCommandLine(CLI::App& app, int argc, char** argv,
                                               const char* program,
                                               const std::vector<PeerOptionNote>& notes = {}) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {
    return app.exit(done);  // --help
  } catch (const CLI::ParseError& error) {
    std::string reason = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      for (const std::string& extra : app.remaining()) {
        if (extra.size() < 2 || extra[0] != '-') continue;
        const std::string option = extra.substr(0, extra.find('='));
        reason = option + " is no option of this peer";
        for (const PeerOptionNote& note : notes) {
          if (note.option == option) reason += "; " + note.instead;
        }
        break;
      }
    }
    printLine(stderr, std::string(program) + ": " + reason + " (see " + program + " --help)");
    return 2;
  }
  return std::nullopt;
}

// What --hosts does, the same for every peer.
inline constexpr char kPeerHostsHelp[] =
    "add the peer's roles to the host table TIDORA_HOSTS names, in this file: a new or empty "
    "file, or a table, whose other roles stay (without it the peer serves and prints its "
    "addresses only)";

// A number of `range`, or the value's fault in words: "abc is not `words`" ("--port: abc is not
// a port number from 0 to 65533").
inline CLI::Validator peerNumber(const NumberRange& range, const std::string& words,
                                 const std::string& shown) {
  return CLI::Validator(
      [range, words](std::string& value) { return numberFault(value, range, words); }, shown);
}

// An option that takes one of the names of `choices` and sets `value` to its choice, refusing
// any other text with the names in the order given ("--fault: 418 not in {none,500,404}").
template <class T>
CLI::Option* addPeerChoice(CLI::App& app, const std::string& name, T& value,
                           std::vector<std::pair<std::string, T>> choices,
                           const std::string& description) {
  std::vector<std::string> names;
  for (const auto& choice : choices) names.push_back(choice.first);
  return app
      .add_option_function<std::string>(
          name,
          [&value, choices = std::move(choices)](const std::string& text) {
            for (const auto& [choiceName, choice] : choices) {
              if (choiceName == text) value = choice;
            }
          },
          description)
      ->check(CLI::IsMember(names));
}

}  // namespace platform
