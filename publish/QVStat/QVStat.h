// The usage-statistics facade: the one object through which the app reports usage. Every
// tracking call becomes a record that the engine merges by its name's rule, saves and uploads,
// and the same call is mirrored to Wendle and to a Marquo Analytics tracker. The facade also
// supplies the 12 common infos that travel with every upload. It is started once at launch and
// reached afterwards through sharedInstance().
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "publish/QVStat/QVStatAnalytics.h"
#include "publish/QVStat/QVStatV5Base.h"

namespace tidora {

// The start arguments the app delegate builds once.
struct QVStatInitArgs {
  bool agreePrivacyAgreement = true;        // nothing reads it
  std::string fSessionId;                   // the Wendle API key; empty: Wendle is not started
  std::string gSessionId;                   // the Marquo Analytics tracking id; empty: no tracker
  platform::Value::Dictionary environment;  // string entries the common infos are read from

  static QVStatInitArgs argsWithWendleSessionId(std::string wendleSessionId,
                                                std::string marquoSessionTrackerSessionId,
                                                platform::Value::Dictionary environment);
};

// A record as it was given to the facade, before any merge.
struct QVStatRecord {
  std::string name;
  platform::Date date;
  platform::Value::Dictionary values;
};

class QVStat : public QVStatV5Base {
 public:
  // The most records records() remembers.
  static constexpr size_t kRecentRecordLimit = 1000;

  // The shared facade, or null before initSharedInstanceWithArgs(): callers skip their
  // statistics then. Any thread.
  static std::shared_ptr<QVStat> sharedInstance();
  // Drops the shared facade, saving the records it had not saved yet, then makes, starts and
  // shares a new one from `args` and returns it. Meant for the main thread at launch.
  static std::shared_ptr<QVStat> initSharedInstanceWithArgs(const QVStatInitArgs& args);
  // Drops the shared facade: sharedInstance() is null until the next start, an upload under way
  // is cut short and waited for (endUploads), and its pending save timer goes with it once no
  // caller holds it. Tests call it in their tear-down so that neither outlives their sandbox.
  static void releaseSharedInstance();

  // Starts Wendle (the app version "<appVersion>_<channel>" first, then the session) when
  // `args` has a Wendle key, asks Marquo Analytics for the tracker of the tracking id and gives
  // it the environment's "appId", and files the record rules. Timed work waits for start();
  // initSharedInstanceWithArgs() does both.
  explicit QVStat(QVStatInitArgs args);

  // Adds a record named `name` with `values` (or the one entry; none when `value` is empty),
  // dated now, through the merge rule of its name, and arms the save timer. Any thread.
  void addRecordWithName(const std::string& name, const platform::Value::Dictionary& values);
  void addRecordWithName(const std::string& name, const std::string& key,
                         std::optional<platform::Value> value);

  // The tracking calls: each adds its record, then mirrors the call to the tracker and to
  // Wendle. Any thread.

  // A page shown: {"page", "times": 1} per local day and page. Nothing for an empty name.
  void trackPageview(const std::string& page);
  // One use of `funcName`: {"func", "times": 1} with `params` merged over it, under
  // "iphone_tidora_func_using#with_args" when `params` is not empty; `action` ("using" when
  // empty) is the event's action. Nothing for an empty name.
  void trackFuncUsing(const std::string& funcName, const platform::Value::Dictionary& params,
                      const std::optional<std::string>& action);
  void trackFuncUsing(const std::string& funcName, const std::optional<std::string>& action);
  void trackFuncUsing(const std::string& funcName, const platform::Value::Dictionary& params);
  // Parameters written in braces, {{"key", value}, ...}: without this a one-entry list would
  // also read as a text action, {"key", count}.
  void trackFuncUsing(const std::string& funcName,
                      std::initializer_list<platform::Value::Dictionary::value_type> params);
  void trackFuncUsing(const std::string& funcName);
  // A click on the ad `adId` (none: no "adid") shown by function `funcName`. Nothing for an
  // empty name.
  void trackAdViewClickWithID(const std::optional<std::string>& adId, const std::string& funcName,
                              const std::string& action);
  // A reminder saved or found: a record named `action` with the time and interval texts.
  void trackAlarmFuncUsing(const std::string& time, const std::string& action,
                           const std::string& internal);
  // One per UTC day, summed.
  void trackUserActivity();
  void trackOpenTimes();
  // Holds timed saves back while files are being cleaned / lets the next record arm one again.
  void stopFileOperation() { setReadyToSave(true); }
  void startFileOperation() { setReadyToSave(false); }

  // The 12 common infos: "did" (the environment's "udid"), "systemVersion", "mac",
  // "appVersion", "appName", "appId", "channel", "deviceModel", "language", "deviceId", "isJB",
  // "idfa", each the environment's text or "" when it has none.
  std::optional<platform::Value::Dictionary> onGetCommonInfos() override;

  // The latest records given to this facade (at most kRecentRecordLimit), oldest first, as they
  // were given: names before any cut at '#', values without the reserved keys. For diagnostics;
  // the store holds the merged records. Any thread.
  std::vector<QVStatRecord> records() const;
  const QVStatInitArgs& args() const { return args_; }
  // The Marquo Analytics tracker, null when there is none.
  const std::shared_ptr<MAIClientTracker>& tracker() const { return gTracker_; }

 private:
  void _initActions();
  void _gTrackEventWithCategory(const std::optional<std::string>& category,
                                const std::optional<std::string>& action,
                                const std::optional<std::string>& label,
                                std::optional<platform::Value> value = std::nullopt);
  void _fLogEvent(const std::string& name);
  void _fLogEvent(const std::string& name, const platform::Value::Dictionary& parameters);
  void remember(const std::string& name, const platform::Value::Dictionary& values);

  const QVStatInitArgs args_;
  std::shared_ptr<MAIClientTracker> gTracker_;  // set in the constructor only
  mutable std::mutex recentMutex_;
  std::deque<QVStatRecord> recent_;
};

}  // namespace tidora
