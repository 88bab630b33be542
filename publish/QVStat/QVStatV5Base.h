// The statistics engine: it files the merge rule of each record name, makes records, hands them
// to the recorder, saves the record cache 30 seconds after a record arrives (and when the app
// goes to the background or is about to end), and at most once an hour uploads every waiting
// record on a thread of its own, removing exactly the records the host took. Whoever lets the
// engine go, and the process's end, end an upload under way (endUploads) rather than leave its
// thread running into a torn-down process. The facade QVStat is its one subclass; it supplies
// the common infos that travel with every upload.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "publish/QVStat/QVStatV5Record.h"
#include "publish/QVStat/QVStatV5RecordStore.h"
#include "publish/QVStat/QVStatV5RecordUploader.h"

namespace tidora {

class QVStatV5Base;
class QVStatV5UploadPasses;

// Told before every upload pass; the one method is optional.
class QVStatV5Delegate {
 public:
  virtual ~QVStatV5Delegate() = default;
  // Called on the upload thread, before the records are taken.
  virtual void v5_onBeforeUpload(QVStatV5Base& engine) {}
};

class QVStatV5Base : public std::enable_shared_from_this<QVStatV5Base> {
 public:
  // The names of the application's notifications on which the engine saves at once, so that
  // records younger than the save timer survive the process.
  static constexpr char kDidEnterBackgroundNotification[] =
      "UIApplicationDidEnterBackgroundNotification";
  static constexpr char kWillTerminateNotification[] = "UIApplicationWillTerminateNotification";
  // Seconds from a record to the save that writes it, and between upload passes at least.
  static constexpr double kSaveDelay = 30.0;
  static constexpr double kUploadInterval = 3600.0;
  // Real seconds the process's end lets an upload pass under way finish before cutting it short
  // (see endUploads), and the real seconds anyone waits for a pass cut short to end: libcurl
  // notices within about a second.
  static constexpr double kExitGrace = 3.0;
  static constexpr double kCancelWait = 2.0;

  // Makes an engine of type `Engine` (this class or a subclass) and start()s it. Any thread.
  template <class Engine, class... Args>
  static std::shared_ptr<Engine> create(Args&&... args) {
    auto engine = std::make_shared<Engine>(std::forward<Args>(args)...);
    engine->start();
    return engine;
  }

  // An engine whose records start with the values of `recordPrototype` (none when null). The
  // upload gate starts 3595 seconds in the past, so the first tick uploads what earlier runs
  // left in the cache. It does nothing timed until start(); create() makes and starts one.
  explicit QVStatV5Base(std::shared_ptr<QVStatV5Record> recordPrototype = nullptr);
  // Drops a pending save timer and stops observing the application. Records not saved yet stay
  // unsaved: the engine lives as long as the process in the app. An upload pass holds its
  // engine, so the engine never ends under one.
  virtual ~QVStatV5Base();
  QVStatV5Base(const QVStatV5Base&) = delete;
  QVStatV5Base& operator=(const QVStatV5Base&) = delete;

  // Arms the first save timer and starts saving on the application's background and terminate
  // notifications. Call once, when the engine is owned by a std::shared_ptr (timers and upload
  // threads hold it through it). Any thread.
  void start();

  // --- Rules: each files a rule under the record name (cut before '#') and the type "ADD". Any
  // thread; meant for start-up.
  void addAction(std::shared_ptr<QVStatV5RecordAction> action, const std::string& actionType,
                 const std::string& recordName);
  void _addAction(std::shared_ptr<QVStatV5RecordAddAction> action, const std::string& name);
  // Keep only the latest record.
  void addOnlyOneActionForName(const std::string& name);
  // Sum `accuField` per UTC day.
  void addAccumulationActionForName(const std::string& name, const std::string& accuField);
  // Sum every field ending in "_times" per UTC day, whatever `suffix` says, as the app always
  // did.
  void addAccumulationActionForNameWithSuffix(const std::string& name, const std::string& suffix);
  // Sum `accuField` per local day and per value of the key field(s).
  void addAccumulationActionForName(const std::string& name, const std::string& accuField,
                                    const std::string& groupByField);
  void addAccumulationActionForName(const std::string& name, const std::string& accuField,
                                    const std::string& groupByField, const std::string& andField);
  void addAccumulationActionForName(const std::string& name, const std::string& accuField,
                                    std::vector<std::string> groupByFields);
  // Append every record.
  void addDefaultActionForName(const std::string& name);
  // Keep the largest `accuField` per local day and value of `groupByField` / per local day.
  void addMaxOneActionForName(const std::string& name, const std::string& accuField,
                              const std::string& groupByField);
  void addMaxOneActionForName(const std::string& name, const std::string& accuField);
  // Whether a rule is filed under exactly `name` (not cut at '#'). Any thread.
  bool hasActionOfName(const std::string& name) const;

  // --- Records. Any thread.

  // A new record: the prototype's values, `name`, the current time; then `values` / the one
  // entry (none when `value` is empty).
  std::shared_ptr<QVStatV5Record> createRecordWithName(const std::string& name) const;
  std::shared_ptr<QVStatV5Record> createRecordWithName(
      const std::string& name, const platform::Value::Dictionary& values) const;
  std::shared_ptr<QVStatV5Record> createRecordWithName(const std::string& name,
                                                       const std::string& key,
                                                       std::optional<platform::Value> value) const;
  // Adds `record` through its name's rule and arms the save timer. Null is ignored.
  void record(const std::shared_ptr<QVStatV5Record>& record);
  // Creates the record and record()s it.
  void addRecordWithName(const std::string& name, const platform::Value::Dictionary& values);
  void addRecordWithName(const std::string& name, const std::string& key,
                         std::optional<platform::Value> value);
  // Files the append / keep-latest / keyed summing rule when none is filed under exactly
  // `name`, then adds the record.
  void trackWithName(const std::string& name, const platform::Value::Dictionary& values);
  void trackOnlyOneWithName(const std::string& name, const platform::Value::Dictionary& values);
  void trackWithName(const std::string& name, const platform::Value::Dictionary& values,
                     const std::string& accuField, std::vector<std::string> groupByFields);
  void trackWithName(const std::string& name, const platform::Value::Dictionary& values,
                     const std::string& accuField, const std::string& groupByField);

  // --- Saving and uploading.

  // Set: no new save timer is armed (a pending one still runs, and clears the flag). Cleared:
  // the next record arms one. Any thread.
  void setReadyToSave(bool readyToSave) { readyToSave_.store(readyToSave); }
  bool readyToSave() const { return readyToSave_.load(); }
  // Writes the modified collections to the record cache now. A failed write is retried at the
  // next save. Any thread.
  void save();
  // Removes every record, in memory and on disk. Any thread.
  void clear();
  // One upload pass: the delegates and onBeforeUpload(), then every waiting record to the host
  // with the common infos; exactly the records sent are removed when the host took them. True
  // when no record waits afterwards; false, doing nothing, once the uploader is cancelled (see
  // endUploads). Blocks on the network; call it off the main thread.
  bool _uploadRecords();

  // Ends uploading for good, for an engine that is let go or a process that ends: no pass starts
  // any more, and a pass under way gets up to `finishSeconds` of real time to finish. Then the
  // uploader is cancelled: a pass that has not taken its records yet takes none, a request in
  // flight is cut short, and the caller waits up to kCancelWait more for the pass to end.
  // Records the host has not confirmed stay in the store, and reach the cache at the next save.
  // True when no pass runs any more. A process that ends while a pass runs does the same by
  // itself (with kExitGrace) before the statics the pass uses go. Any thread but a pass's own,
  // where it waits out the time for nothing.
  bool endUploads(double finishSeconds);
  // True while an upload pass runs on its thread. Any thread.
  bool uploadInFlight() const;

  // Delegates are not owned; an expired one is skipped. Adding one twice keeps one. Any thread.
  void addDelegate(const std::weak_ptr<QVStatV5Delegate>& delegate);
  void removeDelegate(const std::weak_ptr<QVStatV5Delegate>& delegate);

  // The uploader; set its address before the first upload. Not thread-safe against an upload in
  // flight.
  QVStatV5RecordUploader& uploader() { return uploader_; }
  // The store, for readers such as `tidora stats`.
  QVStatV5Recorder& recorder() { return *recorder_; }

 protected:
  // Called on the upload thread before the records are taken; nothing here.
  virtual void onBeforeUpload() {}
  // The infos sent with every upload; asked for once, at the first upload with records, and
  // kept. nullopt (here) sends none and asks again next time. Called on the upload thread.
  virtual std::optional<platform::Value::Dictionary> onGetCommonInfos() { return std::nullopt; }

  // The save timer: armed unless the flag is set; it saves, opens the hourly upload gate and
  // clears the flag. Main thread for the tick.
  void _startScheduledTimer();
  void _onTimerScheduled();
  void _executeDelegate();

 private:
  const std::shared_ptr<QVStatV5Record> recordPrototype_;
  const std::shared_ptr<QVStatV5RecordActionManager> actionManager_;
  const std::unique_ptr<QVStatV5Recorder> recorder_;
  QVStatV5RecordUploader uploader_;
  std::optional<platform::Date> lastUploadTime_;  // main thread
  std::atomic<bool> readyToSave_{false};

  std::mutex uploadMutex_;  // one upload pass at a time; guards commonInfos_
  std::optional<platform::Value::Dictionary> commonInfos_;
  // Shared with each pass's thread, which tells its end there after letting the engine go.
  const std::shared_ptr<QVStatV5UploadPasses> passes_;

  mutable std::mutex delegatesMutex_;
  std::vector<std::weak_ptr<QVStatV5Delegate>> delegates_;

  platform::ObserverToken backgroundObserver_;
  platform::ObserverToken terminateObserver_;
};

}  // namespace tidora
