// tidora-ads-peer: serves the ad server on 127.0.0.1 until interrupted, so the app's ads can be
// fetched locally. Prints its base URL first and, with --hosts FILE, adds its roles to the host
// table that TIDORA_HOSTS should name; then prints one line for each request it answers, with
// each request or click signal decoded, and each mediation ping with its fields. --script makes
// the core script fail in one of the ways a published script fails; --scenario plays a whole
// mediation pass on the app's own unit.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PrintedLine.h"
#include "platform/net/LoopbackFront.h"
#include "tools/peers/AdServerPeer.h"
#include "tools/peers/PeerCommandLine.h"
#include "tools/peers/PeerStopSignals.h"

namespace {

// The width of the names' column: the longest name of every list in the help.
size_t adsPeerNameWidth() {
  size_t width = 0;
  for (const auto& slot : platform::AdServerPeer::slots())
    width = std::max(width, slot.name.size());
  for (const auto& unit : platform::AdServerPeer::adapterUnits()) {
    width = std::max(width, unit.name.size());
  }
  for (const auto& mode : platform::AdServerPeer::coreScriptModes()) {
    width = std::max(width, mode.name.size());
  }
  for (const auto& scenario : platform::AdServerPeer::scenarios()) {
    width = std::max(width, scenario.name.size());
  }
  return width;
}

// "  NAME  DESCRIPTION" with the names in one column.
std::string adsPeerListLine(std::string_view name, std::string_view description) {
  std::string padded(name);
  padded.resize(std::max(padded.size(), adsPeerNameWidth()), ' ');
  return "  " + padded + "  " + std::string(description) + "\n";
}

std::string adsPeerSlotList() {
  std::string text = "Slots of /ad?slotname=NAME:\n";
  for (const platform::AdServerSlot& slot : platform::AdServerPeer::slots()) {
    text += adsPeerListLine(slot.name, slot.description);
  }
  text +=
      "Overlays: /overlay/NAME (empty, not-utf8 and 404 fail; a swipeable slot's NAME answers "
      "its drawn overlay, whose link sends the slot's command; any other NAME answers a plain "
      "overlay).\n"
      "Pings: /t/NAME and /c/NAME answer 200; NAME 204, 404, redirect-http or redirect-scheme "
      "answer so.\n"
      "Mediation pings: /imp, /clk and /nofill (the default templates) and /own/imp, /own/clk "
      "and /own/nofill (the configurations' own) answer 200; each line shows the ping's fields, "
      "the exit codes (xec) spelt out.\n"
      "Test adapters (PeerTestAdapter by its pubid, PeerCustomEvent by its parameter) ask\n"
      "/adapter-ad?unit=NAME (&refresh=1 for a refresh); unknown units answer 404:\n";
  for (const platform::AdServerSlot& unit : platform::AdServerPeer::adapterUnits()) {
    text += adsPeerListLine(unit.name, unit.description);
  }
  text += "Scenarios of --scenario:\n";
  for (const platform::AdServerScenarioName& scenario : platform::AdServerPeer::scenarios()) {
    text += adsPeerListLine(scenario.name, scenario.description);
  }
  text +=
      "Core script: /vz-base-v17.js, and the search script /srch/vz-base-v17.js, whose ads come\n"
      "from /srch/ad: a text ad for the query (\"q\") in the request's style (bgcolor,\n"
      "gradientfrom/gradientto, hcolor, dcolor, acolor, font, headersize, bcolor, btype,\n"
      "bthick). Both 304 when not modified, as --script says:\n";
  for (const platform::AdCoreScriptModeName& mode : platform::AdServerPeer::coreScriptModes()) {
    text += adsPeerListLine(mode.name, mode.description);
  }
  text +=
      "  Every text but ok's is dated a day older: a client that holds the good script keeps it,\n"
      "  one that holds another text takes the good one back. The script answers the slot\n"
      "  \"refused\" with \"errors\", gives \"swipe\" its overlay and a request without a\n"
      "  slot name \"invalidRequest\".\n"
      "Rich-media scripts:";
  for (const auto& script : platform::AdServerPeer::richMediaScripts()) {
    text += " " + std::string(script.path);
  }
  text += " (404 with --missing-rich-media).\n";
  return text;
}
}  // namespace

// Past the transport's 60-second limit is all a slow answer needs; an hour covers any run.
constexpr platform::NumberRange kSlowSeconds{.whole = false, .low = 0, .high = 3600};

int main(int argc, char** argv) {
  platform::holdStopSignals();
  platform::keepRecordsWithin(platform::kPeerProgramRecords);
  CLI::App app{"Serves the ad server on 127.0.0.1 for local runs of the app's ads."};
  app.footer(adsPeerSlotList());
  std::string hostsFile;
  app.add_option("--hosts", hostsFile, platform::kPeerHostsHelp)->type_name("FILE");
  double slowSeconds = platform::AdServerPeer::kDefaultSlowSeconds;
  app.add_option("--slow", slowSeconds,
                 "how long the \"slow\" slot waits, at most an hour (default: 75)")
      ->check(platform::peerNumber(kSlowSeconds, "a number of seconds from 0 to 3600", "0 to 3600"))
      ->type_name("SECONDS");
  int port = 0;
  app.add_option("--port", port,
                 "serve on this port of 127.0.0.1 (default: a free one); a peer started again on "
                 "its port keeps the clients' stored core script, kept by address")
      ->check(platform::peerNumber({.whole = true, .low = 0, .high = 65535},
                                   "a port number from 0 to 65535", "0 to 65535"))
      ->type_name("PORT");
  std::string scriptMode = "ok";
  std::vector<std::string> scriptModes;
  for (const auto& mode : platform::AdServerPeer::coreScriptModes()) {
    scriptModes.emplace_back(mode.name);
  }
  app.add_option("--script", scriptMode, "what the core script's address answers (default: ok)")
      ->check(CLI::IsMember(scriptModes))
      ->type_name("MODE");
  std::string scenarioName = "none";
  std::vector<std::string> scenarioNames;
  for (const auto& scenario : platform::AdServerPeer::scenarios()) {
    scenarioNames.emplace_back(scenario.name);
  }
  app.add_option("--scenario", scenarioName,
                 "what the app's own unit plays (default: none, its banner)")
      ->check(CLI::IsMember(scenarioNames))
      ->type_name("SCENARIO");
  bool missingRichMedia = false;
  app.add_flag("--missing-rich-media", missingRichMedia,
               "answer the rich-media scripts with 404, as a media host that lost them");
  if (const auto status = platform::parsePeerCommandLine(app, argc, argv, "tidora-ads-peer")) {
    return *status;
  }

  platform::AdServerPeer peer(port);
  if (!peer.isRunning()) {
    platform::printLine(stderr, port == 0 ? "tidora-ads-peer: no free port on 127.0.0.1"
                                          : "tidora-ads-peer: port " + std::to_string(port) +
                                                " of 127.0.0.1 is taken");
    return 1;
  }
  peer.setSlowSeconds(slowSeconds);
  peer.setRichMediaMissing(missingRichMedia);
  peer.setCoreScriptMode(*platform::AdServerPeer::coreScriptModeNamed(scriptMode));
  peer.setScenario(*platform::AdServerPeer::scenarioNamed(scenarioName));
  // Whoever reads the table or the address may call at once.
  peer.setLineSink([](const std::string& line) { platform::printLine(stdout, line); });
  platform::setRefusalSink([](int, const std::string& line) { platform::printLine(stdout, line); });
  if (!hostsFile.empty()) {
    std::string error;
    if (!peer.writeHostsPlist(hostsFile, &error)) {
      platform::printLine(stderr, "tidora-ads-peer: " + error);
      return 1;
    }
  }
  platform::sayReadyAndWaitForStopSignal(peer.baseUrl() + "\n");
  return 0;
}
