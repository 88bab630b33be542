// The statistics engine of the older generation. It files merge rules, makes V5Records and adds
// them to the shared record store, and every 10 seconds, on a timer re-armed after each tick
// until the engine is disposed, saves what changed; at most once an hour a tick uploads every
// waiting record on a thread of its own with V5RecordUploader, removing exactly the records the
// host took. The first tick already uploads: the gate starts 3585 minutes in the past.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "publish/QVStat/V5Record.h"
#include "publish/QVStat/V5RecordStore.h"
#include "publish/QVStat/V5RecordUploader.h"
#include "publish/ZNCommon/ZNDisposableObject.h"

namespace tidora {

class V5Base;

// Told before every upload pass.
class V5Delegate {
 public:
  virtual ~V5Delegate() = default;
  // Called on the upload thread before the records are taken; nothing by default.
  virtual void v5_onBeforeUpload(V5Base& engine) {}
};

class V5Base : public ZNDisposableObject, public std::enable_shared_from_this<V5Base> {
 public:
  // Seconds between ticks, and at least between two upload passes.
  static constexpr double kTickInterval = 10.0;
  static constexpr double kUploadInterval = 3600.0;
  // How far in the past the upload gate starts, in minutes.
  static constexpr double kFirstGateMinutes = 3585.0;

  // Makes an engine of type `Engine` (this class or a subclass) from `args` and start()s it.
  // Any thread.
  template <class Engine = V5Base, class... Args>
  static std::shared_ptr<Engine> create(Args&&... args) {
    auto engine = std::make_shared<Engine>(std::forward<Args>(args)...);
    engine->start();
    return engine;
  }

  // An engine whose records start with the values of `recordPrototype` (none when null), with
  // its uploader and the gate 3585 minutes in the past. Nothing runs until start().
  explicit V5Base(std::shared_ptr<QVStatV5Record> recordPrototype = nullptr);
  V5Base(const V5Base&) = delete;
  V5Base& operator=(const V5Base&) = delete;

  // Makes the registry (onCreateActionManager()) and the recorder and arms the first tick. Call
  // once, on an engine owned by a std::shared_ptr: the pending timer and an upload in flight
  // keep the engine alive through it. Any thread.
  void start();

  // Stops the ticks: the pending timer is dropped and what changed since the last tick is saved
  // now, so disposing loses no record. An upload in flight finishes. Any thread.
  void dispose() override;

  // Files `action` in the registry under `recordName` and `actionType` (the recorder asks for
  // "ADD"). Nothing before start(). Any thread.
  void addAction(std::shared_ptr<V5RecordAction> action, const std::string& actionType,
                 const std::string& recordName);
  // Whether the registry holds an entry under exactly `recordName`. Any thread.
  bool hasActionOfRecordName(const std::string& recordName) const;

  // Adds `record` through its name's rule; it arms nothing, the running ticks save it. Null,
  // and any record before start(), are ignored. Any thread.
  void record(const std::shared_ptr<QVStatV5Record>& record);
  // A new record: the prototype's values, `name` as given, the current time; then `values` /
  // the one entry (none when `value` is empty). Any thread.
  std::shared_ptr<V5Record> createRecord(const std::string& name) const;
  std::shared_ptr<V5Record> createRecord(const std::string& name,
                                         const platform::Value::Dictionary& values) const;
  std::shared_ptr<V5Record> createRecordWithKeyValue(const std::string& name,
                                                     const std::string& key,
                                                     std::optional<platform::Value> value) const;

  // One upload pass: the delegate's v5_onBeforeUpload(), onBeforeUpload(), then every waiting
  // record to the host with onGetCommonInfos() (asked anew each pass). True when there was
  // nothing to send or the host took the records, which are then removed (records added
  // meanwhile stay for the next pass); false when the upload failed, leaving every record in
  // place. Blocks on the network: call it off the main thread.
  bool _uploadRecords();

  // The delegate is retained. Any thread.
  std::shared_ptr<V5Delegate> delegate() const;
  void setDelegate(std::shared_ptr<V5Delegate> delegate);

  // The store, null before start().
  const std::shared_ptr<V5Recorder>& recorder() const { return recorder_; }

 protected:
  // The registry start() uses; a new empty one here.
  virtual std::shared_ptr<V5RecordActionManager> onCreateActionManager();
  // Called on the upload thread before the records are taken; nothing here.
  virtual void onBeforeUpload() {}
  // The common infos of each upload; none here. Called on the upload thread.
  virtual std::optional<platform::Value::Dictionary> onGetCommonInfos() { return std::nullopt; }

 private:
  void _startScheduledTimer();
  // The tick, on the main loop: save, then upload on a new thread when the gate opens.
  void _onTimerScheduled();
  void _continueOnTimerScheduled(bool upload);
  void saveIfModified();
  bool stopped() const;

  const std::shared_ptr<QVStatV5Record> recordPrototype_;
  V5RecordUploader uploader_;
  std::optional<platform::Date> lastUploadTime_;  // read and moved by ticks only
  // Set once by start(), before any tick or record may use them.
  std::shared_ptr<V5RecordActionManager> actionManager_;
  std::shared_ptr<V5Recorder> recorder_;

  mutable std::mutex mutex_;  // guards the three fields below
  std::shared_ptr<V5Delegate> delegate_;
  std::shared_ptr<platform::Timer> timer_;
  bool stopped_ = false;  // dispose() ran: no timer is armed again
};

}  // namespace tidora
