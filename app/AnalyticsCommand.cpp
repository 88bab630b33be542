// `tidora analytics`: the statistics' session analytics played through the app's life against
// a collector on 127.0.0.1, in this process. The facade starts the SDK with the app's key, the
// app launches, shows pages and records uses, leaves for the background, comes back and is
// terminated; after each step the bodies the collector took are printed as it decoded them, then
// the hit-analytics tracker's hits are dispatched to a hit collector beside it and the hits it
// took are printed.
// Nothing leaves the machine. The SDK keeps its files in the home as it does in the app, so the
// session ended here is sent again by the next run that starts the statistics.
#include <fmt/core.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "publish/QVStat/QVStat.h"
#include "sdk/analytics/MAI.h"
#include "sdk/wendle/WendleDataSender.h"
#include "sdk/wendle/WendleImpl.h"
#include "tools/peers/MarquoCollectorPeer.h"
#include "tools/peers/WendleCollectorPeer.h"

namespace tidora::app {
namespace {

// How long a step's uploads may take before the next step goes on without them.
constexpr double kUploadWaitSeconds = 20;

class Run {
 public:
  Run(platform::WendleCollectorPeer& collector, platform::MarquoCollectorPeer& hits)
      : collector_(collector), hits_(hits) {}

  // Plays `action` under `title`, then prints the bodies taken since the last step.
  void step(std::string_view title, const std::function<void()>& action) {
    platform::print("\n== {}\n", title);
    action();
    platform::RunLoop::main().runUntil(
        [] {
          WendleImpl::instance().waitUntilIdle();
          return WendleDataSender::uploadsInFlight() == 0;
        },
        kUploadWaitSeconds);
    const auto uploads = collector_.uploads();
    if (uploads.size() == printed_) platform::print("(no body sent)\n");
    for (; printed_ < uploads.size(); ++printed_) {
      const auto& upload = uploads[printed_];
      if (upload.answeredStatus != 200) refused_ = true;
      platform::print("Upload {} answered {}: {}", printed_ + 1, upload.answeredStatus,
                      platform::describeWendleUploadBody(upload.body));
    }
    dispatchHits();
    std::fflush(stdout);
  }
  bool refused() const { return refused_; }

 private:
  // Sends the hits the step stored (the app would wait for the dispatch period) and prints the
  // hits the collector took.
  void dispatchHits() {
    if (QVStat::sharedInstance() && QVStat::sharedInstance()->tracker()) {
      platform::RunLoop::main().runUntil([] { return !MAI::hasWorkInFlight(); },
                                         kUploadWaitSeconds);
      MAI::sharedInstance().dispatch();
      platform::RunLoop::main().runUntil([] { return !MAI::hasWorkInFlight(); },
                                         kUploadWaitSeconds);
    }
    const auto hits = hits_.hits();
    if (hits.size() == hitsPrinted_) platform::print("(no hit sent)\n");
    for (; hitsPrinted_ < hits.size(); ++hitsPrinted_) {
      const auto& hit = hits[hitsPrinted_];
      if (hit.answeredStatus < 200 || hit.answeredStatus >= 300) refused_ = true;
      platform::print("Hit {} {}", hitsPrinted_ + 1, platform::describeMarquoHit(hit));
    }
  }

  platform::WendleCollectorPeer& collector_;
  platform::MarquoCollectorPeer& hits_;
  size_t printed_ = 0;
  size_t hitsPrinted_ = 0;
  bool refused_ = false;
};

}  // namespace

int runAnalytics() {
  platform::WendleCollectorPeer collector;
  if (!collector.isRunning()) {
    platform::print(stderr, "tidora: the collector found no free port on 127.0.0.1\n");
    return kExitFailed;
  }
  platform::MarquoCollectorPeer hits;
  if (!hits.isRunning()) {
    platform::print(stderr, "tidora: the hit collector found no free port on 127.0.0.1\n");
    return kExitFailed;
  }
  collector.pointRoles(platform::HostRoles::shared());
  hits.pointRoles(platform::HostRoles::shared());
  platform::print("Collector at {}\n", platform::maskSecrets(collector.uploadUrl()));
  platform::print("Hit collector at {}\n", platform::maskSecrets(hits.harvestUrl()));

  Run run(collector, hits);
  platform::ui::AppDriver driver;
  std::shared_ptr<QVStat> stat;
  run.step("start: the statistics start the SDK with the app's key, the app launches", [&] {
    startAppServices();
    stat = QVStat::sharedInstance();
    driver.launch();
  });
  if (!stat) {
    platform::print(stderr, "tidora: the statistics did not start\n");
    return kExitFailed;
  }
  run.step("page views: home, then the memory boost screen", [&] {
    stat->trackPageview("home");
    stat->trackPageview("boost");
  });
  run.step("events: a boost, an ad click and the day's activity", [&] {
    stat->trackFuncUsing("boost", std::optional<std::string>("tap"));
    stat->trackAdViewClickWithID("ad7", "banner", "click");
    stat->trackUserActivity();
  });
  run.step("resign active: the app leaves for the background, the session pauses",
           [&] { driver.enterBackground(); });
  run.step("become active: back within the continue time, the session resumes", [&] {
    driver.enterForeground();
    stat->trackPageview("clean");
  });
  run.step("terminate: the session pauses and ends", [&] { driver.terminate(); });

  QVStat::releaseSharedInstance();
  MAI::closeStore();
  // Its tracker sends to this run's collector, which goes with the run.
  MAI::sharedInstance().reset();
  platform::HostRoles::shared().clearOverride(platform::HostRoles::kWendle);
  platform::HostRoles::shared().clearOverride(platform::HostRoles::kMarquo);
  if (run.refused()) {
    platform::print(stderr, "tidora: a collector refused a body or a hit (see its answer above)\n");
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace tidora::app
