// What the Lirra Microblog clients' tests share: a service on loopback whose JSON answer the
// test chooses, a screen that turns every way, and the check of a view's scale-and-turn
// transform. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>

#include "platform/net/FakeServer.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/ViewController.h"

namespace tidora::testing {

// A service that answers a POST to each of `paths` with the one reply the test chose last (at
// first "{}"), typed JSON; the server records every request.
class LirraMicroblogFakeService {
 public:
  explicit LirraMicroblogFakeService(std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
      server.route("POST", path, [this](const platform::FakeRequest&) {
        std::lock_guard lock(mutex_);
        return answer_;
      });
    }
  }
  void answer(std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    answer_ = platform::FakeResponse::text(std::move(body), status);
    answer_.contentType = "application/json";
  }

 private:
  std::mutex mutex_;
  platform::FakeResponse answer_ = platform::FakeResponse::text("{}");

 public:
  // Last, so that it goes first: its threads may be serving the answer until it has stopped.
  platform::FakeServer server;
};

// A screen that turns every way, so the status bar follows the device.
class LirraMicroblogTurningController : public platform::ui::ViewController {
 public:
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override {
    return true;
  }
};

// `transform` is `scale` after a turn by `radians`.
inline void expectScaledTurn(const platform::ui::AffineTransform& transform, double scale,
                             double radians) {
  using platform::ui::AffineTransform;
  const AffineTransform expected =
      AffineTransform::scale(scale, scale).concat(AffineTransform::rotation(radians));
  EXPECT_NEAR(transform.a, expected.a, 1e-9);
  EXPECT_NEAR(transform.b, expected.b, 1e-9);
  EXPECT_NEAR(transform.c, expected.c, 1e-9);
  EXPECT_NEAR(transform.d, expected.d, 1e-9);
}

}  // namespace tidora::testing
