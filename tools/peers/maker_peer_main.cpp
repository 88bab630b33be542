// tidora-maker-peer: serves the maker's service and the statistics host on 127.0.0.1 until
// interrupted, so the app can run locally against them. Prints both base URLs and, with --hosts
// FILE, adds their roles to the host table that TIDORA_HOSTS should name; then prints one line
// for each request it answers, and each push registration form it receives, its device token
// cut to six characters as every line cuts a credential.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <climits>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>

#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/SecretMask.h"
#include "platform/net/LoopbackFront.h"
#include "tools/peers/LocalPeers.h"
#include "tools/peers/PeerCommandLine.h"
#include "tools/peers/PeerStopSignals.h"
#include "tools/peers/ShownField.h"

int main(int argc, char** argv) {
  platform::holdStopSignals();
  platform::keepRecordsWithin(platform::kPeerProgramRecords);
  CLI::App app{"Serves the maker's service on 127.0.0.1 for local runs of the app."};
  std::string hostsFile;
  app.add_option("--hosts", hostsFile, platform::kPeerHostsHelp)->type_name("FILE");
  bool secondUrlLibrary = false;
  app.add_flag("--second-url-library", secondUrlLibrary,
               "offer the second, newer URL-scheme library instead of the first");
  platform::OwnAdPage ownAd = platform::OwnAdPage::WithMeta;
  platform::addPeerChoice(app, "--own-ad", ownAd,
                          {
                              {"meta", platform::OwnAdPage::WithMeta},
                              {"no-meta", platform::OwnAdPage::WithoutMeta},
                              {"broken-meta-json", platform::OwnAdPage::BrokenMetaJson},
                              {"script-error", platform::OwnAdPage::ScriptError},
                              {"no-answer", platform::OwnAdPage::ScriptNeverAnswers},
                              {"oversized", platform::OwnAdPage::Oversized},
                          },
                          "the own ad page to serve (default: meta)")
      ->type_name("PAGE");
  int adKind = 1;
  app.add_option("--ad-kind", adKind,
                 "the ad configuration's kind \"t\": 1 the own ad page, 2 the ads library's "
                 "banner, any other number no ad (default: 1)")
      ->check(platform::peerNumber({.whole = true, .low = INT_MIN, .high = INT_MAX},
                                   "a whole number from -2147483648 to 2147483647", ""))
      ->type_name("N");
  std::string fault = "none";
  app.add_option("--fault", fault,
                 "answer every request this way: 500 (the statistics host too), 404, timeout "
                 "(no answer: each request held until its client gives up) or truncated "
                 "(default: none)")
      ->check(CLI::IsMember({"none", "500", "404", "timeout", "truncated"}))
      ->type_name("FAULT");
  if (const auto status = platform::parsePeerCommandLine(app, argc, argv, "tidora-maker-peer",
                                                         {platform::kFreePortsNote})) {
    return *status;
  }

  platform::LocalPeers peers;
  platform::MakerServicePeer& peer = peers.maker();
  peer.setOwnAdPage(ownAd);
  peer.setAdConfig(platform::Value::Dictionary{{"e", true}, {"t", adKind}});
  if (!peers.isRunning()) {
    platform::printLine(stderr, "tidora-maker-peer: no free port on 127.0.0.1");
    return 1;
  }
  if (secondUrlLibrary) peer.offerSecondUrlLibrary();
  const std::map<std::string, platform::PeerFault> faults = {
      {"none", platform::PeerFault::None},
      {"500", platform::PeerFault::ServerErrorJson},
      {"404", platform::PeerFault::NotFoundPage},
      {"timeout", platform::PeerFault::Timeout},
      {"truncated", platform::PeerFault::TruncatedBody},
  };
  peer.setFaultEverywhere(faults.at(fault));
  if (fault == "500") peers.statistics().setFault(platform::StatisticsPeerFault::StartServerError);
  // Requests are answered on several threads, from the moment the addresses are out (or the table
  // written): each printer is set before either, and prints its line or block in one piece.
  peers.setLineSink([](const std::string& line) { platform::printLine(stdout, line); });
  platform::setRefusalSink([](int, const std::string& line) { platform::printLine(stdout, line); });
  peer.setRequestObserver([](const platform::FakeRequest& request) {
    if (request.path != platform::MakerServicePeer::kPushDevice) return;
    std::string text = "push registration received:\n";
    for (const auto& [name, value] : request.form) {
      text += "  " + platform::shownField(name) + " = " +
              platform::shownField(platform::maskField(name, value)) + "\n";
    }
    platform::printLines(stdout, text);
  });
  if (!hostsFile.empty()) {
    std::string error;
    if (!peers.writeHostsPlist(hostsFile, &error)) {
      platform::printLine(stderr, "tidora-maker-peer: " + error);
      return 1;
    }
  }
  platform::sayReadyAndWaitForStopSignal(peer.baseUrl() + "\n" + peers.statistics().baseUrl() +
                                         "\n");
  return 0;
}
