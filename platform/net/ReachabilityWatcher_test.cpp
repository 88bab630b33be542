/*
 * Checks how reachability flags are worked out from addresses and routes, and how a started
 * watcher reports changes to them. The table test feeds hand-built NetworkState values to
 * flagsFor(), so it needs no network. The fixture tests steer the word through a static override
 * and then run the main loop with settle(), because reports are posted there and not made inside
 * the call that changed the word. The last two tests go without the override: one reads this
 * machine's loopback, the other forks a child that changes links in a network namespace of its
 * own.
 */
#include "platform/net/ReachabilityWatcher.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

using Bytes = std::vector<unsigned char>;
using Family = ReachabilityAddress::Family;
using F = ReachabilityFlags;
// The tests compare whole words, so a target that is this machine must carry all three bits and no
// others.
constexpr uint32_t kLocal = F::kReachable | F::kIsLocalAddress | F::kIsDirect;

ReachabilityAddress address(const char* interface, bool up, bool loopback, Family family,
                            Bytes bytes) {
  return ReachabilityAddress{interface, up, loopback, family, std::move(bytes)};
}

// Fills the middle with zeros: v6({0xFE, 0x80}, 7) is fe80::7. `head` may hold at most 16 bytes,
// as std::copy checks no bound, and a sixteenth would be overwritten by `last`.
Bytes v6(std::initializer_list<unsigned char> head, unsigned char last) {
  Bytes bytes(16, 0);
  std::copy(head.begin(), head.end(), bytes.begin());
  bytes[15] = last;
  return bytes;
}

const ReachabilityAddress kLo = address("lo", true, true, Family::IPv4, {127, 0, 0, 1});
// An interface that is up but carries no IP address in this record; alone it must not count as a
// way out.
const ReachabilityAddress kEthPacket = address("eth0", true, false, Family::None, {});
const ReachabilityAddress kEth4 = address("eth0", true, false, Family::IPv4, {192, 0, 2, 5});
const ReachabilityAddress kEthLinkLocal =
    address("eth0", true, false, Family::IPv6LinkLocal, v6({0xFE, 0x80}, 7));
const Route kDefault{{0, 0, 0, 0}, 0, "eth0", true, false, 0};
const Route kOwnLink{{192, 0, 2, 0}, 24, "eth0", false, false, 0};
const Route kLinkLocal6{v6({0xFE, 0x80}, 0), 64, "eth0", false, false, 256};
const Route kMulticast6{v6({0xFF}, 0), 8, "eth0", false, false, 256};
const Route kRefused{{203, 0, 113, 0}, 24, "eth0", false, true, 0};

// A wired machine with a router; the same machine with its cable out; one whose interface is up
// on its link only, with no address beyond the link-local one; one with nothing but loopback.
const NetworkState kWired{{kLo, kEthPacket, kEth4, kEthLinkLocal},
                          {kDefault, kOwnLink, kLinkLocal6, kMulticast6, kRefused}};
// The routes stay listed although eth0 is down, so flags taken from the routes alone would wrongly
// be non-zero here.
const NetworkState kUnplugged{{kLo, address("eth0", false, false, Family::IPv4, {192, 0, 2, 5})},
                              {kDefault, kOwnLink}};
const NetworkState kLinkOnly{{kLo, kEthPacket, kEthLinkLocal}, {kLinkLocal6, kMulticast6}};
const NetworkState kLoopbackOnly{{kLo}, {}};
// An IPv4 link-local address and no routes at all: the local link has to be recognised from the
// interface's address.
const NetworkState kZeroconf{{kLo, address("eth0", true, false, Family::IPv4, {169, 254, 3, 4})},
                             {}};

// A target holds either a name or address bytes; host() and at() each leave the other part empty.
ReachabilityWatcher::Target host(const char* name) {
  return {name, {}};
}
ReachabilityWatcher::Target at(Bytes bytes) {
  return {{}, std::move(bytes)};
}

TEST(ReachabilityWatcherTest, FlagsComeFromTheRoutesAndInterfacesWithoutResolving) {
  struct Case {
    const char* what;
    ReachabilityWatcher::Target target;
    const NetworkState* state;
    uint32_t flags;
  };
  const Case cases[] = {
      {"a name, with a way out", host("collector.invalid"), &kWired, F::kReachable},
      {"a name, cable out", host("collector.invalid"), &kUnplugged, 0},
      {"a name, link-local and multicast routes only", host("collector.invalid"), &kLinkOnly, 0},
      {"a name, loopback only", host("collector.invalid"), &kLoopbackOnly, 0},
      {"the network at large", at({0, 0, 0, 0}), &kWired, F::kReachable},
      {"the network at large, cable out", at({0, 0, 0, 0}), &kUnplugged, 0},
      {"localhost by name", host("LocalHost"), &kLoopbackOnly, kLocal},
      {"a numeric loopback name", host("127.0.0.1"), &kLoopbackOnly, kLocal},
      {"a bracketed IPv6 loopback", host("[::1]"), &kLoopbackOnly, kLocal},
      {"the machine's own address", at({192, 0, 2, 5}), &kWired, kLocal},
      {"a neighbour on the link", at({192, 0, 2, 77}), &kWired, F::kReachable | F::kIsDirect},
      {"a neighbour by numeric name", host("192.0.2.77"), &kWired, F::kReachable | F::kIsDirect},
      {"a host behind the router", at({198, 51, 100, 1}), &kWired, F::kReachable},
      {"a refused network", at({203, 0, 113, 9}), &kWired, 0},
      {"no route at all", at({198, 51, 100, 1}), &kLinkOnly, 0},
      {"the local link", at({169, 254, 0, 0}), &kLinkOnly, F::kReachable | F::kIsDirect},
      {"the local link, cable out", at({169, 254, 0, 0}), &kUnplugged, 0},
      {"the local link by an IPv4 link-local address", at({169, 254, 0, 0}), &kZeroconf,
       F::kReachable | F::kIsDirect},
      {"a name, zeroconf only", host("collector.invalid"), &kZeroconf, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReachabilityWatcher::flagsFor(c.target, *c.state), c.flags) << c.what;
  }
}

// Three bytes are neither an IPv4 address (4) nor an IPv6 one (16), so no watcher is made; sixteen
// zero bytes are a valid length and do make one. Creating a watcher does not start it.
TEST(ReachabilityWatcherTest, WatchersAreMadeOnlyForANameOrAnAddress) {
  EXPECT_EQ(ReachabilityWatcher::createWithHostName(""), nullptr);
  EXPECT_EQ(ReachabilityWatcher::createWithAddress({1, 2, 3}), nullptr);
  EXPECT_NE(ReachabilityWatcher::createWithAddress(Bytes(16, 0)), nullptr);
  const auto watcher = ReachabilityWatcher::createWithHostName("collector.invalid");
  ASSERT_NE(watcher, nullptr);
  EXPECT_EQ(watcher->target().hostName, "collector.invalid");
  EXPECT_FALSE(watcher->isActive());
}

// Pins the word to kReachable so that the real network cannot disturb a test. The override is
// static and outlives the fixture object, so TearDown() must clear it, or the machine test below
// would read the forced word instead of the real one.
class ReachabilityWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ReachabilityWatcher::setOverrideForTesting(F::kReachable); }
  void TearDown() override { ReachabilityWatcher::setOverrideForTesting(std::nullopt); }

  // Runs the main loop until what was posted has run.
  void settle() { RunLoop::main().runFor(0.01); }

  testing::ScopedVirtualClock clock_{1000};
};

TEST_F(ReachabilityWatchTest, ChangesReachTheCallbackOnTheMainLoopOnlyWhenTheWordChanges) {
  const auto watcher = ReachabilityWatcher::createWithHostName("collector.invalid");
  std::vector<uint32_t> seen;
  ASSERT_TRUE(watcher->start([&](uint32_t flags) {
    EXPECT_TRUE(isMainThread());
    seen.push_back(flags);
  }));
  EXPECT_TRUE(watcher->isActive());
  settle();
  EXPECT_TRUE(seen.empty()) << "the word at the start is not reported";

  // The watcher took kReachable as its starting word, so 0 is a change, but it may only be
  // delivered once the loop runs.
  ReachabilityWatcher::setOverrideForTesting(0);
  EXPECT_TRUE(seen.empty()) << "never inside the call that changed it";
  settle();
  // Setting 0 again and rechecking leave the word as it was and must add no report. Only the third
  // call changes it, hence exactly two entries in `seen`.
  ReachabilityWatcher::setOverrideForTesting(0);
  ReachabilityWatcher::recheckAll();
  ReachabilityWatcher::setOverrideForTesting(F::kReachable | F::kIsWWAN);
  settle();
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, F::kReachable | F::kIsWWAN}));
  EXPECT_EQ(watcher->flags(), F::kReachable | F::kIsWWAN);
}

TEST_F(ReachabilityWatchTest, AStoppedWatcherHearsNothingNotEvenWhatWasAlreadyPosted) {
  const auto watcher = ReachabilityWatcher::createWithHostName("collector.invalid");
  const auto other = ReachabilityWatcher::createWithAddress({0, 0, 0, 0});
  int calls = 0;
  int otherCalls = 0;
  watcher->start([&](uint32_t) { ++calls; });
  other->start([&](uint32_t) { ++otherCalls; });
  // Both watchers now have a report pending, and one is stopped before the loop runs. `other`
  // proves that the change really was posted, so calls == 0 means the pending report was dropped
  // at delivery.
  ReachabilityWatcher::setOverrideForTesting(0);
  watcher->stop();
  settle();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(otherCalls, 1);
  EXPECT_FALSE(watcher->isActive());

  // Started again, it takes the word as it is then.
  watcher->start([&](uint32_t) { ++calls; });
  // The word was already 0 at the restart, so this is no change; the move to kReachable below is
  // the first one to report.
  ReachabilityWatcher::setOverrideForTesting(0);
  settle();
  EXPECT_EQ(calls, 0);
  ReachabilityWatcher::setOverrideForTesting(F::kReachable);
  settle();
  EXPECT_EQ(calls, 1);
}

TEST_F(ReachabilityWatchTest, AWatcherGoneBeforeItsCallbackRanIsNotCalled) {
  int calls = 0;
  {
    // The watcher is destroyed with its report still pending and without a call to stop(). `calls`
    // lives outside the block, so a late callback would be counted and fail the test.
    const auto watcher = ReachabilityWatcher::createWithHostName("collector.invalid");
    watcher->start([&](uint32_t) { ++calls; });
    ReachabilityWatcher::setOverrideForTesting(0);
  }
  settle();
  EXPECT_EQ(calls, 0);
}

TEST_F(ReachabilityWatchTest, StartingFromAnotherThreadStillCallsBackOnTheMainLoop) {
  const auto watcher = ReachabilityWatcher::createWithHostName("collector.invalid");
  bool onMain = false;
  bool started = false;
  runInBackground([&] {
    // `started` is assigned before the override changes the word, so by the time the callback has
    // set `onMain`, it holds its final value.
    started = watcher->start([&](uint32_t) { onMain = isMainThread(); });
    ReachabilityWatcher::setOverrideForTesting(0);
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return onMain; }, 5));
  EXPECT_TRUE(started);
}

TEST(ReachabilityWatcherMachineTest, LoopbackIsReachableOnEveryMachineAndARecheckIsQuiet) {
  // Without an override the word comes from this machine; loopback is there in any sandbox.
  const auto watcher = ReachabilityWatcher::createWithHostName("127.0.0.1");
  EXPECT_EQ(watcher->flags(), kLocal);
  int calls = 0;
  watcher->start([&](uint32_t) { ++calls; });
  // Asking for a recheck outright still gives no callback while the word is unchanged.
  ReachabilityWatcher::recheckAll();
  RunLoop::main().runFor(0.01);
  EXPECT_EQ(calls, 0);
  watcher->stop();
}

// Runs in a child process inside a network namespace of its own, so the links it makes and takes
// down are nobody else's: a watcher for a name hears the kernel report the way out that a new
// link with a default route opens, and its closing when the link goes down. Exit status 77 means
// this machine gives no namespace (not root) or no virtual links to make.
int kernelScenario() {
  // Comes before the watcher is made, so that everything it reads belongs to the new namespace,
  // which starts with nothing but a loopback interface. The `ip` commands run as children of this
  // process and inherit the namespace.
  if (::unshare(CLONE_NEWNET) != 0) return 77;
  if (std::system("ip link add tdr0 type veth peer name tdr1 >/dev/null 2>&1") != 0) return 77;
  const auto watcher = ReachabilityWatcher::createWithHostName("collector.invalid");
  // The two virtual links exist but are down and have no routes, so the word must be 0; start()
  // then takes this as the word to compare with.
  if (watcher->flags() != 0u) return 1;
  std::vector<uint32_t> seen;
  watcher->start([&](uint32_t flags) { seen.push_back(flags); });
  if (std::system("ip link set tdr1 up && ip link set tdr0 up && "
                  "ip addr add 192.0.2.2/24 dev tdr0 && "
                  "ip route add default via 192.0.2.1 dev tdr0") != 0) {
    return 2;
  }
  if (!RunLoop::main().runUntil([&] { return !seen.empty(); }, 10)) return 3;
  // A name is expected to give kReachable alone, without kIsDirect, as in the table above.
  if (seen.back() != ReachabilityFlags::kReachable) return 4;
  // Taking the link down makes the kernel drop the routes through it, so the way out closes
  // without a command that deletes the route.
  if (std::system("ip link set tdr0 down") != 0) return 2;
  if (!RunLoop::main().runUntil([&] { return seen.back() == 0; }, 10)) return 5;
  return 0;
}

TEST(ReachabilityWatcherKernelTest, TheKernelsReportsOfALinkUpAndDownReachTheWatcher) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit() ends the child at once, so it neither goes on with the parent's remaining tests nor
  // flushes output buffers copied by fork().
  if (child == 0) ::_exit(kernelScenario());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status to read, so a crash fails here before the status
  // is compared.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace or virtual link here";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1 unreachable at first expected, 2 the links could not be set, 3 no report of the way "
         "out, 4 a wrong word, 5 no report of the link going down";
}

}  // namespace
}  // namespace platform
