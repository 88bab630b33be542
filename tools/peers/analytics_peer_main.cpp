// tidora-analytics-peer: serves the session-analytics collection service and the hit-analytics
// collector ("/harvest", on a port of its own) on 127.0.0.1 until interrupted, printing every
// upload body and every hit it takes, decoded. Prints the base URLs first and, with --hosts FILE,
// adds their roles to the host table that TIDORA_HOSTS should name.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/foundation/PrintedLine.h"
#include "platform/net/LoopbackFront.h"
#include "tools/peers/MarquoCollectorPeer.h"
#include "tools/peers/PeerCommandLine.h"
#include "tools/peers/PeerStopSignals.h"
#include "tools/peers/WendleCollectorPeer.h"

int main(int argc, char** argv) {
  platform::holdStopSignals();
  platform::keepRecordsWithin(platform::kPeerProgramRecords);
  CLI::App app{"Serves the session-analytics collection service on 127.0.0.1 for local runs."};
  std::string hostsFile;
  app.add_option("--hosts", hostsFile, platform::kPeerHostsHelp)->type_name("FILE");
  platform::WendleCollectorFault fault = platform::WendleCollectorFault::None;
  platform::addPeerChoice(app, "--fault", fault,
                          {
                              {"none", platform::WendleCollectorFault::None},
                              {"500", platform::WendleCollectorFault::ServerError},
                              {"404", platform::WendleCollectorFault::NotFound},
                              {"redirect", platform::WendleCollectorFault::Redirect},
                              {"timeout", platform::WendleCollectorFault::Timeout},
                              {"hang-up", platform::WendleCollectorFault::HangUp},
                          },
                          "answer every upload this way (default: none, 200)")
      ->type_name("FAULT");
  if (const auto status = platform::parsePeerCommandLine(app, argc, argv, "tidora-analytics-peer",
                                                         {platform::kFreePortsNote})) {
    return *status;
  }

  platform::WendleCollectorPeer peer;
  platform::MarquoCollectorPeer hits;
  if (!peer.isRunning() || !hits.isRunning()) {
    platform::printLine(stderr, "tidora-analytics-peer: no free port on 127.0.0.1");
    return 1;
  }
  peer.setFault(fault);
  // Whoever reads the table or the addresses may call at once.
  peer.setObserver([](const platform::WendleCollectedUpload& upload) {
    platform::printLines(stdout, "upload answered " + std::to_string(upload.answeredStatus) + ", " +
                                     platform::describeWendleUploadBody(upload.body));
  });
  platform::setRefusalSink([](int, const std::string& line) { platform::printLine(stdout, line); });
  hits.setObserver([](const platform::MarquoCollectedHit& hit) {
    platform::printLines(stdout, platform::describeMarquoHit(hit));
  });
  if (!hostsFile.empty()) {
    std::string error;
    if (!hits.writeHostsPlist(hostsFile, &error,
                              {{std::string(platform::HostRoles::kWendle), peer.baseUrl()}})) {
      platform::printLine(stderr, "tidora-analytics-peer: " + error);
      return 1;
    }
  }
  platform::sayReadyAndWaitForStopSignal(peer.baseUrl() + "\n" + hits.baseUrl() + "\n");
  return 0;
}
