// The usage-statistics facade. Until the statistics library keeps, merges and uploads its
// records, the facade holds the records it is given in memory, so that callers' events are
// observable; the calls and record names are the library's own.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

// The start arguments the app delegate builds once.
struct QVStatInitArgs {
  bool agreePrivacyAgreement = true;    // nothing reads it
  std::string fSessionId;               // the Wendle API key; empty: Wendle is not started
  std::string gSessionId;               // the Marquo Analytics tracking id; empty: no tracker
  platform::Value::Dictionary environment;  // string entries the common infos are read from

  static QVStatInitArgs argsWithWendleSessionId(std::string wendleSessionId,
                                                std::string marquoSessionTrackerSessionId,
                                                platform::Value::Dictionary environment);
};

// A record as it was given to the facade.
struct QVStatRecord {
  std::string name;
  platform::Date date;
  platform::Value::Dictionary values;
};

class QVStat {
 public:
  // The shared facade, or null before initSharedInstanceWithArgs(): callers skip their
  // statistics then. Any thread.
  static std::shared_ptr<QVStat> sharedInstance();
  // Replaces the shared facade with a new one made from `args` and returns it.
  static std::shared_ptr<QVStat> initSharedInstanceWithArgs(const QVStatInitArgs& args);

  explicit QVStat(QVStatInitArgs args) : args_(std::move(args)) {}
  QVStat(const QVStat&) = delete;
  QVStat& operator=(const QVStat&) = delete;

  // Adds a record named `name` with `values`, dated now, through the merge rule of its name.
  // Any thread.
  void addRecordWithName(const std::string& name, const platform::Value::Dictionary& values);
  // The same with one entry; no entry when `value` is empty.
  void addRecordWithName(const std::string& name, const std::string& key,
                         std::optional<platform::Value> value);

  // The tracking calls: each adds its record and mirrors the call to the analytics clients.
  // Any thread.

  // A page shown; nothing for an empty name.
  void trackPageview(const std::string& page);
  // One use of `funcName`, with `params` merged into the record and `action` ("using" when
  // empty) as the event's action. Nothing for an empty name.
  void trackFuncUsing(const std::string& funcName, const platform::Value::Dictionary& params,
                      const std::optional<std::string>& action);
  void trackFuncUsing(const std::string& funcName, const std::optional<std::string>& action);
  void trackFuncUsing(const std::string& funcName, const platform::Value::Dictionary& params);
  void trackFuncUsing(const std::string& funcName);
  // A click on an ad of `adId` (may be empty) in function `funcName`; nothing for an empty name.
  void trackAdViewClickWithID(const std::optional<std::string>& adId, const std::string& funcName,
                              const std::string& action);
  // A reminder saved or found: the record is named `action`.
  void trackAlarmFuncUsing(const std::string& time, const std::string& action,
                           const std::string& internal);
  void trackUserActivity();
  void trackOpenTimes();
  // Holds timed saves back while files are being cleaned / lets them run again.
  void stopFileOperation();
  void startFileOperation();

  // The records given to this facade, in order of arrival, as given.
  std::vector<QVStatRecord> records() const;
  const QVStatInitArgs& args() const { return args_; }

 private:
  QVStatInitArgs args_;
  mutable std::mutex mutex_;
  std::vector<QVStatRecord> records_;
};

}  // namespace tidora
