// tidora-social-peer: serves the three social networks the app shares to on 127.0.0.1 until
// interrupted: the Lirra Microblog service (roles "lirra", "lirralogin" and "lirraredirect"), the
// Tuno platform ("tunooauth", "tunoapi", "tunoportal") and the Pennon platform ("pennon", with the
// maker's site "makersite" its logins are sent back to). Each takes the app's registration from
// the bundle's ShareRegistrations.plist, so the app's own logins and posts are taken. Prints each
// service's base URL first and, with --hosts FILE, adds their roles to the host table that
// TIDORA_HOSTS should name; then prints one line for each request a service answers ("lirra: ",
// "tuno: ", "pennon: " and the line the `tidora lirra|tuno|pennon` commands print, every
// credential cut short). The fault options make a service answer as a broken one would.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UntrustedFiles.h"
#include "platform/foundation/Value.h"
#include "platform/net/LoopbackFront.h"
#include "tools/peers/HostsTable.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/PeerCommandLine.h"
#include "tools/peers/PeerStopSignals.h"
#include "tools/peers/PennonPeer.h"
#include "tools/peers/TunoPeer.h"

namespace {

constexpr char kProgram[] = "tidora-social-peer";
constexpr char kRegistrationsFile[] = "ShareRegistrations.plist";

// The fault names of one service, for the option's check and its help.
template <class Fault, class NameOf>
std::vector<std::string> faultNames(const std::vector<Fault>& faults, NameOf nameOf) {
  std::vector<std::string> names;
  for (Fault fault : faults) names.emplace_back(nameOf(fault));
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The text of `key` in the network `network` of the registrations, or `fallback` without one.
std::string registrationText(const platform::Value& registrations, const char* network,
                             const char* key, const std::string& fallback) {
  const std::string* text = registrations[network][key].stringPtr();
  return text ? *text : fallback;
}

// The app's registrations in `file`; nullopt, with the reason in *why, when the file does not
// exist, cannot be read or holds none.
std::optional<platform::Value> readRegistrations(const std::filesystem::path& file,
                                                 std::string* why) {
  // A few apps' registrations are a few hundred bytes: a FIFO is not waited on, nor a device or
  // a huge file read whole.
  constexpr uint64_t kLargestRegistrations = 1 << 20;
  std::string readError;
  bool missing = false;
  const std::optional<platform::Data> bytes = platform::readRegularFile(
      file, kLargestRegistrations, &readError, &missing, platform::LinkAtPath::kFollow);
  if (!bytes) {
    *why = file.string() + (missing ? " does not exist" : " cannot be read (" + readError + ")");
    return std::nullopt;
  }
  std::string parseError;
  std::optional<platform::Value> registrations =
      platform::parsePropertyList(std::span<const uint8_t>(*bytes), &parseError);
  if (!registrations) {
    *why = file.string() + " holds no registrations (not a property list: " + parseError + ")";
  } else if (!registrations->isDictionary()) {
    *why = file.string() + " holds no registrations (no dictionary at its top)";
    registrations.reset();
  }
  return registrations;
}

// Reports a table that could not be written.
bool tableWritten(bool written, const std::string& error) {
  if (!written) platform::printLine(stderr, std::string(kProgram) + ": " + error);
  return written;
}
}  // namespace

int main(int argc, char** argv) {
  platform::holdStopSignals();
  platform::keepRecordsWithin(platform::kPeerProgramRecords);
  CLI::App app{
      "Serves the Lirra Microblog service and the Tuno and Pennon platforms on 127.0.0.1 for "
      "local runs of the app's shares."};
  std::string hostsFile;
  app.add_option("--hosts", hostsFile, platform::kPeerHostsHelp)->type_name("FILE");
  int port = 0;
  app.add_option("--port", port,
                 "serve Lirra on this port of 127.0.0.1, Tuno on the next and Pennon on the one "
                 "after (default: free ones)")
      ->check(platform::peerNumber({.whole = true, .low = 0, .high = 65533},
                                   "a port number from 0 to 65533", "0 to 65533"))
      ->type_name("PORT");
  std::string registrationsPath;
  app.add_option("--registrations", registrationsPath,
                 "the app's registrations with the networks (default: the bundle's "
                 "ShareRegistrations.plist)")
      ->type_name("FILE");
  const std::vector<std::string> lirraNames =
      faultNames(platform::lirraFaults(), platform::lirraFaultName);
  std::string lirraFault;
  app.add_option("--lirra-fault", lirraFault,
                 "answer every token grant, post and follow of Lirra with this fault: " +
                     joined(lirraNames))
      ->check(CLI::IsMember(lirraNames))
      ->type_name("FAULT");
  bool lirraExpired = false;
  app.add_flag("--lirra-expired-tokens", lirraExpired,
               "answer every API call of the web-login host with the expired-token error");
  const std::vector<std::string> tunoNames =
      faultNames(platform::tunoFaults(), platform::tunoFaultName);
  std::string tunoFault;
  app.add_option("--tuno-fault", tunoFault,
                 "answer every API call of Tuno with this fault: " + joined(tunoNames))
      ->check(CLI::IsMember(tunoNames))
      ->type_name("FAULT");
  const std::vector<std::string> pennonNames =
      faultNames(platform::pennonFaults(), platform::pennonFaultName);
  std::string pennonFault;
  app.add_option("--pennon-fault", pennonFault,
                 "answer every API call of Pennon with this fault: " + joined(pennonNames))
      ->check(CLI::IsMember(pennonNames))
      ->type_name("FAULT");
  if (const auto status = platform::parsePeerCommandLine(app, argc, argv, kProgram)) {
    return *status;
  }

  const std::filesystem::path registrationsFile =
      registrationsPath.empty() ? platform::Bundle::main().path() / kRegistrationsFile
                                : std::filesystem::path(registrationsPath);
  std::string why;
  const std::optional<platform::Value> registrations = readRegistrations(registrationsFile, &why);
  if (!registrations) {
    platform::printLine(stderr,
                        std::string(kProgram) + ": " + why + " (" +
                            (registrationsPath.empty()
                                 ? "set TIDORA_BUNDLE to the app's resources folder, or give "
                                   "--registrations FILE"
                                 : "give --registrations the app's ShareRegistrations.plist") +
                            ")");
    return 1;
  }

  platform::LirraPeer::Options lirraOptions;
  lirraOptions.appKey =
      registrationText(*registrations, "LirraMicroblog", "appKey", lirraOptions.appKey);
  lirraOptions.appSecret =
      registrationText(*registrations, "LirraMicroblog", "appSecret", lirraOptions.appSecret);
  lirraOptions.sourceKey =
      registrationText(*registrations, "LirraMicroblog", "sourceKey", lirraOptions.sourceKey);
  lirraOptions.port = port;
  platform::TunoPeer::Options tunoOptions;
  tunoOptions.appId = registrationText(*registrations, "TunoZone", "appId", tunoOptions.appId);
  tunoOptions.port = port == 0 ? 0 : port + 1;
  platform::PennonPeer::Options pennonOptions;
  pennonOptions.appKey =
      registrationText(*registrations, "PennonMicroblog", "appKey", pennonOptions.appKey);
  pennonOptions.port = port == 0 ? 0 : port + 2;

  platform::LirraPeer lirra(lirraOptions);
  platform::TunoPeer tuno(tunoOptions);
  platform::PennonPeer pennon(pennonOptions);
  if (!lirra.isRunning() || !tuno.isRunning() || !pennon.isRunning()) {
    platform::printLine(
        stderr, std::string(kProgram) + ": " +
                    (port == 0 ? "no free port on 127.0.0.1"
                               : "ports " + std::to_string(port) + " to " +
                                     std::to_string(port + 2) + " of 127.0.0.1 are not all free"));
    return 1;
  }
  if (!lirraFault.empty()) lirra.setFault(*platform::lirraFaultNamed(lirraFault));
  if (lirraExpired) lirra.expireTokens();
  if (!tunoFault.empty()) tuno.setFault(*platform::tunoFaultNamed(tunoFault));
  if (!pennonFault.empty()) pennon.setFault(*platform::pennonFaultNamed(pennonFault));

  // Whoever reads the table or the addresses may call at once: the lines are ready before either
  // is out. The services answer on threads of their own; each line is printed in one piece.
  const auto sinkFor = [](std::string label) {
    return [label = std::move(label)](const std::string& line) {
      platform::printLine(stdout, label + ": " + line);
    };
  };
  lirra.setLineSink(sinkFor("lirra"));
  tuno.setLineSink(sinkFor("tuno"));
  pennon.setLineSink(sinkFor("pennon"));
  platform::setRefusalSink([lirraUrl = lirra.baseUrl(), tunoUrl = tuno.baseUrl()](
                               int port, const std::string& line) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    const char* label = url == lirraUrl ? "lirra" : url == tunoUrl ? "tuno" : "pennon";
    platform::printLine(stdout, std::string(label) + ": " + line);
  });

  if (!hostsFile.empty()) {
    std::string error;
    if (!tableWritten(lirra.writeHostsPlist(hostsFile, &error), error) ||
        !tableWritten(tuno.writeHostsPlist(hostsFile, &error), error) ||
        !tableWritten(pennon.writeHostsPlist(hostsFile, &error), error)) {
      return 1;
    }
  }
  platform::sayReadyAndWaitForStopSignal("lirra " + lirra.baseUrl() + "\ntuno " + tuno.baseUrl() +
                                         "\npennon " + pennon.baseUrl() + "\n");
  lirra.setLineSink(nullptr);
  tuno.setLineSink(nullptr);
  pennon.setLineSink(nullptr);
  platform::setRefusalSink(nullptr);
  return 0;
}
