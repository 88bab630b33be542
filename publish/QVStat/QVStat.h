// The usage-statistics facade. Until the statistics library keeps, merges and uploads its
// records, the facade holds the records it is given in memory, so that callers' events are
// observable; the calls and record names are the library's own.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace tidora {

struct QVStatInitArgs {
  std::string wendleSessionId;
  std::string marquoSessionTrackerSessionId;
  platform::Value::Dictionary environment;

  static QVStatInitArgs argsWithWendleSessionId(std::string wendleSessionId,
                                                std::string marquoSessionTrackerSessionId,
                                                platform::Value::Dictionary environment);
};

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

  // Adds a record named `name` with `values`, dated now. Any thread.
  void addRecordWithName(const std::string& name, platform::Value::Dictionary values);
  // Records one use of `funcName` with `params` merged into the record's values. Nothing for an
  // empty name.
  void trackFuncUsing(const std::string& funcName, const platform::Value::Dictionary& params);

  std::vector<QVStatRecord> records() const;
  const QVStatInitArgs& args() const { return args_; }

 private:
  QVStatInitArgs args_;
  mutable std::mutex mutex_;
  std::vector<QVStatRecord> records_;
};

}  // namespace tidora
