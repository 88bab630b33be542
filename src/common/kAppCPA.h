// The activation ping: once per installation the app tells the maker's activation service that
// it has been started. Every regular launch sends one GET with the app's and the device's
// identity until one such request has been answered with status 200; from then on the user
// default "kAppCPA" holds 1 and no launch pings again. Any other answer, a redirect or an error
// page included, and any network failure leave the default unset, so the next launch retries.
#pragma once

#include <memory>
#include <string>

namespace tidora {

class CommomURL;
class ZNApp;

class kAppCPA : public std::enable_shared_from_this<kAppCPA> {
 public:
  // The fixed key the activation service knows the app by.
  static constexpr const char* kActivationKey = "6d2f9a0c4e1b7385d0a6f2c9e4b18357";
  // The user default that records the activation.
  static constexpr const char* kActivatedKey = "kAppCPA";

  // Pings for the process's app (ZNApp::sharedInstance, CommomURL::sharedMyURL) unless the
  // installation is already activated. Returns at once; the answer arrives on the main run
  // loop. Main thread.
  static void start();

  // A ping for `app` at the URL that `urls` gives; both must outlive the ping. The object keeps
  // itself alive from startPing() until the answer or the failure has been handled.
  static std::shared_ptr<kAppCPA> create(ZNApp& app, CommomURL& urls);
  kAppCPA(const kAppCPA&) = delete;
  kAppCPA& operator=(const kAppCPA&) = delete;

  // Sends the ping unless "kAppCPA" already holds a non-zero integer. On a 200 answer it stores
  // 1 under "kAppCPA" and saves the defaults. Main thread.
  void startPing();

  // The ping's URL: get_Start_Url() filled with the key, appId, deviceID (every "|" written as
  // "%7C"), pureWifiMacAddress, appInternalVersion, the machine's system version, its model,
  // its system version again (ZNApp::machineSystemVersion and machineModel, each escaped as one
  // URL component) and advertisingIdentifier. No other value is escaped.
  std::string pingUrl() const;

 private:
  kAppCPA(ZNApp& app, CommomURL& urls);

  ZNApp& app_;
  CommomURL& urls_;
};

}  // namespace tidora
