// The peers a local run of the app talks to, in one process: the maker's service and the
// statistics host, each on a port of its own, one host table naming both, and one line for each
// request either of them answers.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/net/FakeServer.h"
#include "tools/peers/HostsTable.h"
#include "tools/peers/MakerServicePeer.h"
#include "tools/peers/StatisticsPeer.h"

namespace platform {

// "METHOD path status" ("held, never answered" for a request held without an answer), how long
// a held answer waits, and, where one helps, a short form of what was sent: the form fields,
// else the query, else the body when it is text (its size when it is not), every credential in
// it cut by maskSecrets; `detail` replaces that short form when not empty. One line, at most
// about 160 characters.
std::string describeRequest(const FakeRequest& request, const FakeResponse& answer,
                            std::string_view detail = {});

class LocalPeers {
 public:
  using LineSink = std::function<void(const std::string& line)>;

  // Starts both peers. When either could not bind a port, isRunning() is false.
  LocalPeers();
  LocalPeers(const LocalPeers&) = delete;
  LocalPeers& operator=(const LocalPeers&) = delete;

  bool isRunning() const { return maker_.isRunning() && statistics_.isRunning(); }
  MakerServicePeer& maker() { return maker_; }
  StatisticsPeer& statistics() { return statistics_; }

  // Adds to the host table at `path`, the one TIDORA_HOSTS should name, the maker's roles at the
  // maker's peer and the statistics role at the statistics peer, keeping the roles of other peers
  // there (HostsTable.h, which *found follows). False with a reason in *error when it cannot be
  // written.
  bool writeHostsPlist(const std::filesystem::path& path, std::string* error = nullptr,
                       HostsTableFound* found = nullptr) const;

  // Gets describeRequest's line for every request either peer answers, on the peers' threads,
  // one call at a time (a statistics upload's line tells its records); empty stops it. Any
  // thread.
  void setLineSink(LineSink sink);

 private:
  void emit(const FakeRequest& request, const FakeResponse& answer, std::string_view detail);

  std::mutex mutex_;
  LineSink sink_;
  // Last, so they are destroyed first: their threads call emit() until they stop.
  MakerServicePeer maker_;
  StatisticsPeer statistics_;
};

}  // namespace platform
