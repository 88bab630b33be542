/*
 * Works out a reachability word for a target from the interface addresses and routes, and tells
 * started watchers when their word changes. Started watchers sit in a registry whose one lock also
 * guards their callback, last word and generation. While any is started, a netlink socket on the
 * main loop triggers recheckAll, which reads the machine's state once and compares each watcher's
 * word with its last. A changed word is posted to the main loop, where the task checks that the
 * same watch is still running before it calls back. The lock is not recursive, so state is read,
 * the monitor synced and callbacks run with it released.
 */
#include "platform/net/ReachabilityWatcher.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"

namespace platform {
namespace {

using Bytes = std::vector<unsigned char>;
// 0x2, 0x10000 and 0x20000 together: 0x30002, the word for a target that is this machine itself.
constexpr uint32_t kLocalFlags = ReachabilityFlags::kReachable |
                                 ReachabilityFlags::kIsLocalAddress | ReachabilityFlags::kIsDirect;

// Started watchers and the override, under one lock.
struct Registry {
  std::mutex mutex;
  // Plain pointers that own nothing: a watcher's destructor takes itself out under the lock, so an
  // entry seen with the lock held is still alive.
  std::vector<ReachabilityWatcher*> active;
  std::optional<uint32_t> override;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives watchers destroyed at exit
  return *r;
}

bool isIpv4LinkLocal(const Bytes& a) {
  return a.size() == 4 && a[0] == 169 && a[1] == 254;
}
bool isIpv6LinkLocal(const Bytes& a) {
  // The range is fe80::/10, so only the top two bits of the second byte count: 0xBF & 0xC0 is 0x80
  // and matches, 0xC0 does not.
  return a.size() == 16 && a[0] == 0xFE && (a[1] & 0xC0) == 0x80;
}
bool isMulticast(const Bytes& a) {
  // IPv4 multicast is 224 to 239: 239 is 0xEF, whose high half is 0xE0, while 240 is 0xF0 and
  // falls outside.
  return (a.size() == 4 && (a[0] & 0xF0) == 0xE0) || (a.size() == 16 && a[0] == 0xFF);
}
bool isLoopback(const Bytes& a) {
  if (a.size() == 4) return a[0] == 127;
  return a.size() == 16 &&
         std::all_of(a.begin(), a.end() - 1, [](unsigned char b) { return !b; }) && a.back() == 1;
}
bool isZero(const Bytes& a) {
  // Also true for an empty vector, so a caller that means an address must check the length itself.
  return std::all_of(a.begin(), a.end(), [](unsigned char b) { return b == 0; });
}

bool upOutward(const NetworkState& state, const std::string& interface) {
  return std::any_of(state.addresses.begin(), state.addresses.end(),
                     [&](const ReachabilityAddress& a) {
                       return a.interface == interface && a.up && !a.loopback;
                     });
}

bool upLoopback(const NetworkState& state, const std::string& interface) {
  return std::any_of(
      state.addresses.begin(), state.addresses.end(),
      [&](const ReachabilityAddress& a) { return a.interface == interface && a.up && a.loopback; });
}

// Whether some route that is not merely the link's own or a multicast one leaves through an
// interface that is up: the network at large, as far as can be told without sending anything.
uint32_t anyRouteOut(const NetworkState& state) {
  for (const Route& route : state.routes) {
    const Bytes& to = route.destination;
    // A link-local or multicast route can exist on a link that leads nowhere else, and a reject
    // route refuses its traffic, so none of them shows a way out.
    if (route.reject || isIpv4LinkLocal(to) || isIpv6LinkLocal(to) || isMulticast(to)) continue;
    if (upOutward(state, route.interface)) return ReachabilityFlags::kReachable;
  }
  return 0;
}

uint32_t localLink(const NetworkState& state) {
  for (const ReachabilityAddress& a : state.addresses) {
    if (!a.up || a.loopback) continue;
    if (isIpv4LinkLocal(a.bytes) || isIpv6LinkLocal(a.bytes)) {
      return ReachabilityFlags::kReachable | ReachabilityFlags::kIsDirect;
    }
  }
  return 0;
}

// The order of the tests matters. The zero address and IPv4 link-local ones stand for something
// wider than a single host and are answered before any lookup; the machine's own addresses come
// before the routes, so that they get the local word rather than that of the network they belong
// to. The IPv6 zero address has no special meaning here and goes on to the later tests.
uint32_t flagsForAddress(const Bytes& address, const NetworkState& state) {
  if (address.size() == 4 && isZero(address)) return anyRouteOut(state);
  if (isIpv4LinkLocal(address)) return localLink(state);
  if (isLoopback(address)) return kLocalFlags;
  for (const ReachabilityAddress& own : state.addresses) {
    if (own.bytes == address) return kLocalFlags;
  }
  const Route* route = routeFor(state.routes, address);
  if (!route || route->reject) return 0;
  // A route that leaves through loopback leads back to this machine, even when the address is not
  // in the interface list.
  if (upLoopback(state, route->interface)) return kLocalFlags;
  if (!upOutward(state, route->interface)) return 0;
  // Through a gateway the word is 0x2; on the attached network, with no gateway between, it is
  // 0x20002.
  return ReachabilityFlags::kReachable | (route->viaGateway ? 0 : ReachabilityFlags::kIsDirect);
}

std::optional<Bytes> numericAddress(std::string name) {
  // Strips the brackets IPv6 addresses wear in URLs: "[::1]" becomes "::1". A bare "[]" is left as
  // it is and fails both parses.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  unsigned char buffer[16];
  // inet_pton takes only the full dotted form, so "127.1" is no address here and is treated as a
  // host name.
  if (inet_pton(AF_INET, name.c_str(), buffer) == 1) return Bytes(buffer, buffer + 4);
  if (inet_pton(AF_INET6, name.c_str(), buffer) == 1) return Bytes(buffer, buffer + 16);
  return std::nullopt;
}

// The kernel's reports of link, address and route changes, read on the main loop beside its own
// work. Each batch of reports makes every started watcher read its word again.
class KernelChangeMonitor : public PollSource {
 public:
  static KernelChangeMonitor* open() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return nullptr;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                      RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return nullptr;
    }
    return new KernelChangeMonitor(fd);
  }
  ~KernelChangeMonitor() override { ::close(fd_); }

  double prepare(std::vector<pollfd>& fds) override {
    fds.push_back(pollfd{fd_, POLLIN, 0});
    return -1;
  }

  void dispatch(const std::vector<pollfd>& fds) override {
    // An overflow of the socket's queue shows as POLLERR, so that wakes the drain as well as
    // POLLIN.
    if (fds.empty() || !(fds.front().revents & (POLLIN | POLLERR))) return;
    // What changed does not matter, only that something did: drain the reports (an overflow,
    // ENOBUFS, means some were lost, which needs the same re-read) and read the words once.
    char buffer[8192];
    for (;;) {
      // A report longer than the buffer is cut short, which does no harm as the contents are never
      // looked at. The loop ends when the queue is empty and recv fails with EAGAIN.
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got >= 0 || errno == EINTR || errno == ENOBUFS) continue;
      break;
    }
    ReachabilityWatcher::recheckAll();
  }

 private:
  explicit KernelChangeMonitor(int fd) : fd_(fd) {}
  const int fd_;
};

// Main thread only: the monitor is on the main loop exactly while some watcher is started.
KernelChangeMonitor* g_monitor = nullptr;

void syncMonitorOnMain() {
  bool wanted;
  {
    // Asks the registry afresh instead of being told what to do: when a start and a stop on
    // different threads cross, whichever sync runs last still settles on the state that holds
    // then.
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    wanted = !r.active.empty();
  }
  if (wanted && !g_monitor) {
    g_monitor = KernelChangeMonitor::open();
    if (g_monitor) RunLoop::main().addPollSource(g_monitor);
  } else if (!wanted && g_monitor) {
    // Taken off the loop before it is deleted, so that the loop is not left with a pointer to a
    // destroyed source.
    RunLoop::main().removePollSource(g_monitor);
    delete g_monitor;
    g_monitor = nullptr;
  }
}

void syncMonitor() {
  if (isMainThread()) {
    syncMonitorOnMain();
  } else {
    runOnMain(syncMonitorOnMain);
  }
}

}  // namespace

std::optional<NetworkState> NetworkState::read() {
  NetworkState state;
  state.addresses = Reachability::interfaceAddresses();
  if (state.addresses.empty()) return std::nullopt;  // not even loopback: the list failed
  state.routes = readRoutes();
  return state;
}

std::shared_ptr<ReachabilityWatcher> ReachabilityWatcher::createWithHostName(
    std::string_view hostName) {
  if (hostName.empty()) return nullptr;
  // The constructor is private, which rules out make_shared. The watcher keeps only a weak
  // reference to itself, for posted tasks to carry; a strong one would keep it alive for good.
  std::shared_ptr<ReachabilityWatcher> watcher(
      new ReachabilityWatcher(Target{std::string(hostName), {}}));
  watcher->self_ = watcher;
  return watcher;
}

std::shared_ptr<ReachabilityWatcher> ReachabilityWatcher::createWithAddress(Bytes address) {
  if (address.size() != 4 && address.size() != 16) return nullptr;
  std::shared_ptr<ReachabilityWatcher> watcher(
      new ReachabilityWatcher(Target{{}, std::move(address)}));
  watcher->self_ = watcher;
  return watcher;
}

ReachabilityWatcher::ReachabilityWatcher(Target target) : target_(std::move(target)) {}

ReachabilityWatcher::~ReachabilityWatcher() {
  stop();
}

uint32_t ReachabilityWatcher::flagsFor(const Target& target, const NetworkState& state) {
  // An empty host name marks an address target, which is why createWithHostName turns empty names
  // away.
  if (target.hostName.empty()) return flagsForAddress(target.address, state);
  if (toLower(target.hostName) == "localhost") return kLocalFlags;
  if (auto address = numericAddress(target.hostName)) return flagsForAddress(*address, state);
  return anyRouteOut(state);
}

std::optional<uint32_t> ReachabilityWatcher::flags() const {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.override) return r.override;
  }
  auto state = NetworkState::read();
  if (!state) return std::nullopt;
  return flagsFor(target_, *state);
}

bool ReachabilityWatcher::start(Callback callback) {
  // Read before the lock is taken, because flags() takes the same lock. A state that cannot be
  // read counts as 0, so a later non-zero word is reported as a change.
  const uint32_t now = flags().value_or(0);
  bool first;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    callback_ = std::move(callback);
    // On a started watcher only the callback changes. The generation and last word stay, so a
    // change already posted reaches the new callback.
    if (active_) return true;
    active_ = true;
    ++generation_;
    // The override is looked at again under the lock, as it may have been set since flags() ran.
    lastFlags_ = r.override.value_or(now);
    first = r.active.empty();
    r.active.push_back(this);
  }
  if (first) syncMonitor();
  return true;
}

void ReachabilityWatcher::stop() {
  // Declared outside the locked block so that the callback, and whatever it captured, is destroyed
  // after the lock is released; a captured object's destructor may itself stop a watcher.
  Callback released;
  bool last;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!active_) return;
    active_ = false;
    ++generation_;
    released = std::move(callback_);
    std::erase(r.active, this);
    last = r.active.empty();
  }
  if (last) syncMonitor();
}

bool ReachabilityWatcher::isActive() const {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return active_;
}

void ReachabilityWatcher::setOverrideForTesting(std::optional<uint32_t> flags) {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.override = flags;
  }
  recheckAll();
}

void ReachabilityWatcher::recheckAll() {
  Registry& r = registry();
  bool overridden;
  {
    std::lock_guard lock(r.mutex);
    // With an override the machine need not be read. Should the override be cleared before the
    // second lock, the watchers have neither word nor state and keep their last one, and the call
    // that cleared it then runs a recheck of its own.
    overridden = r.override.has_value();
  }
  const std::optional<NetworkState> state = overridden ? std::nullopt : NetworkState::read();
  std::lock_guard lock(r.mutex);
  for (ReachabilityWatcher* watcher : r.active) watcher->recheck(state);
}

// The registry's lock is held.
void ReachabilityWatcher::recheck(const std::optional<NetworkState>& state) {
  std::optional<uint32_t> now = registry().override;
  if (!now && state) now = flagsFor(target_, *state);
  // An unreadable state leaves the last word standing rather than reporting a loss.
  if (!now || *now == lastFlags_) return;
  // Updated when the change is posted, not when it is delivered, so a second report of the same
  // word posts nothing. Going from 0x2 to 0 and back posts two tasks, each carrying its own word.
  lastFlags_ = *now;
  runOnMain([weak = self_, generation = generation_, flags = *now] {
    const std::shared_ptr<ReachabilityWatcher> watcher = weak.lock();
    if (!watcher) return;
    Callback callback;
    {
      std::lock_guard lock(registry().mutex);
      // Being active is not enough: a first start makes the generation 1, a stop 2 and a new start
      // 3, so a task posted under 1 is dropped although the watcher is active again.
      if (!watcher->active_ || watcher->generation_ != generation) return;
      callback = watcher->callback_;
    }
    // Runs on a copy with the lock released, so the callback may itself call start, stop or flags.
    // The shared pointer held above keeps the watcher alive meanwhile.
    if (callback) callback(flags);
  });
}

}  // namespace platform
