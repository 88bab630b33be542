// The request queue: how many requests it lets run at once, the order they get their turns,
// and what cancelling does to queued and running requests.
#include "src/common/NetworkQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"

namespace tidora {
namespace {

using platform::FakeRequest;
using platform::FakeResponse;

constexpr double kWait = 5.0;

// The server and its counters live in the fixture, so each test starts from zero even when an
// earlier one left requests without a matching "/done".
class NetworkQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    server_.route("GET", "/slow", [this](const FakeRequest& r) {
      {
        // Both handlers change the counters, so both take mutex_. The inner block releases it
        // before the answer is built, and the delay is only a field of the answer, not a sleep
        // under the lock.
        std::lock_guard lock(mutex_);
        // The count goes up first and the peak follows it: with one request in flight and a peak
        // of 1, a second arrival makes both 2.
        maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
      }
      FakeResponse answer = FakeResponse::text(r.queryValue("n"));
      answer.delaySeconds = 0.2;  // long enough for the next requests to arrive meanwhile
      return answer;
    });
    server_.route("GET", "/done", [this](const FakeRequest&) {
      std::lock_guard lock(mutex_);
      --inFlight_;
      return FakeResponse::text("");
    });
  }

  // Each request tells the server it is done once its answer is in, so the server can count
  // how many of them overlapped.
  void addCounted(NetworkQueue& queue, int n, std::vector<std::string>& order) {
    // `order` is captured by reference, so the caller's vector has to outlive every callback.
    queue.add(platform::HttpRequest::get(server_.url("/slow?n=" + std::to_string(n))), nullptr,
              [this, &order](platform::HttpResponse response) {
                // The synchronous "/done" brings the server's count down before the answer is
                // recorded. Once `order` holds all four entries, inFlight_ is therefore back at 0.
                platform::HttpClient::sendSync(platform::HttpRequest::get(server_.url("/done")));
                order.push_back(response.bodyString());
              });
  }

  platform::FakeServer server_;
  std::mutex mutex_;
  int inFlight_ = 0;
  int maxInFlight_ = 0;
};

TEST_F(NetworkQueueTest, RunsAtMostItsWidthAtOnceInTheOrderAdded) {
  for (int width : {1, 2}) {
    SCOPED_TRACE(width);
    // Only the peak needs a reset between widths, because the previous pass has already brought
    // inFlight_ back to 0.
    maxInFlight_ = 0;
    NetworkQueue queue(width);
    std::vector<std::string> order;
    for (int n = 1; n <= 4; ++n) addCounted(queue, n, order);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return order.size() == 4; }, kWait));
    // Equality checks both sides: a queue of width 2 that ran its requests one by one would peak
    // at 1 and fail too.
    EXPECT_EQ(maxInFlight_, width);
    // With two requests overlapping, either may finish first, so the order is fixed only for width
    // 1.
    if (width == 1) {
      EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4"}));
    }
    EXPECT_EQ(queue.operationCount(), 0u);
  }
}

TEST_F(NetworkQueueTest, CancelledRequestsEndAsCancelledAndFreeTheirPlace) {
  NetworkQueue queue(1);
  std::vector<std::string> ends;
  int started = 0;
  auto add = [&](const std::string& n) {
    return queue.add(
        platform::HttpRequest::get(server_.url("/slow?n=" + n)), [&] { ++started; },
        [&ends, n](platform::HttpResponse r) {
          // `n` is copied into the callback because the parameter refers to a temporary string
          // that is gone once add returns.
          ends.push_back(n + (r.error == platform::HttpError::Cancelled ? ":cancelled" : ":ok"));
        });
  };
  auto running = add("1");
  auto waiting = add("2");
  add("3");
  // Waiting for the first start puts request 1 in flight and leaves 2 and 3 queued, so the cancels
  // below hit one running and one waiting request.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return started == 1; }, kWait));
  running->cancel();
  waiting->cancel();
  waiting->cancel();  // a second cancel changes nothing
  // The queue has one place, so request 3 can only end if the cancelled ones gave theirs up.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ends.size() == 3; }, kWait));
  // A little more run time lets a surplus callback arrive, which would show up as a fourth entry
  // in `ends`.
  platform::RunLoop::main().runFor(0.01);
  EXPECT_EQ(ends, (std::vector<std::string>{"1:cancelled", "2:cancelled", "3:ok"}));
  // The two starts are requests 1 and 3.
  EXPECT_EQ(started, 2) << "the cancelled waiting request must never start";
  EXPECT_TRUE(waiting->isCancelled());
}

TEST_F(NetworkQueueTest, CancelAllEndsEveryRequestOnce) {
  NetworkQueue queue(2);
  int cancelled = 0;
  int other = 0;
  for (int n = 0; n < 5; ++n) {
    // Five requests on two places leave at least three waiting, so the cancel covers queued
    // requests as well as those that may have started.
    queue.add(platform::HttpRequest::get(server_.url("/slow")), nullptr,
              [&](platform::HttpResponse r) {
                (r.error == platform::HttpError::Cancelled ? cancelled : other)++;
              });
  }
  queue.cancelAllOperations();
  // Waiting on the sum ends the wait even if a request finishes some other way; the separate
  // counts then tell which it was.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return cancelled + other == 5; }, kWait));
  // A request reported twice would raise the sum past 5 during this extra time.
  platform::RunLoop::main().runFor(0.05);
  EXPECT_EQ(cancelled, 5);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(queue.operationCount(), 0u);
}

}  // namespace
}  // namespace tidora
