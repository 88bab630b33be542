// For tests of anything that reports through SDKUtility: records every
// "kDailyAppSharePageNotificationForMicroblog" posted while it lives, with the error a failed
// post carried copied out of the notification. Header-only; tests only. Main thread.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "publish/ZNShare/SDKUtility.h"

namespace tidora::testing {

struct SDKReport {
  int kind = 0;  // SDKUtility::kClassLogin or kClassPost; 0 when the key was missing
  bool success = false;
  bool hasObject = false;  // a post's error object (a login's reporter is not counted)
  std::optional<platform::Error> error;

  friend bool operator==(const SDKReport&, const SDKReport&) = default;
  friend std::ostream& operator<<(std::ostream& out, const SDKReport& r) {
    return out << "{class " << r.kind << ", " << (r.success ? "YES" : "NO")
               << (r.hasObject ? ", object " : "") << platform::description(r.error) << "}";
  }
};

// The reports the share framework expects, for comparisons.
inline SDKReport loginReport(bool success) {
  return {SDKUtility::kClassLogin, success, false, std::nullopt};
}
inline SDKReport postReport(bool success, std::optional<platform::Error> error = std::nullopt) {
  return {SDKUtility::kClassPost, success, error.has_value(), std::move(error)};
}

class SDKReportRecorder {
 public:
  SDKReportRecorder()
      : token_(platform::NotificationCenter::defaultCenter().addObserver(
            std::string(SDKUtility::kNotification), nullptr,
            [this](const platform::Notification& n) {
              SDKReport report;
              report.kind =
                  static_cast<int>(n.userInfo[SDKUtility::kClassKey].asInteger().value_or(0));
              report.success = n.userInfo[SDKUtility::kStatusKey].asBool().value_or(false);
              report.hasObject = report.kind != SDKUtility::kClassLogin && n.object != nullptr;
              if (const platform::Error* error = SDKUtility::errorOf(n)) report.error = *error;
              reports_.push_back(std::move(report));
            })) {}
  SDKReportRecorder(const SDKReportRecorder&) = delete;
  SDKReportRecorder& operator=(const SDKReportRecorder&) = delete;

  const std::vector<SDKReport>& reports() const { return reports_; }
  size_t count() const { return reports_.size(); }
  void clear() { reports_.clear(); }

 private:
  std::vector<SDKReport> reports_;
  platform::ObserverToken token_;
};

}  // namespace tidora::testing
