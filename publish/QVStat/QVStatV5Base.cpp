#include "publish/QVStat/QVStatV5Base.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "publish/QVStat/NSDate+QVStat.h"
#include "publish/QVStat/QVStatV5RecordAddActions.h"

namespace tidora {

// The upload passes of one engine: how many run, and whether uploading has ended. Each pass's
// thread holds it beside the engine, so that it can tell its end after letting the engine go.
class QVStatV5UploadPasses {
 public:
  // Counts a pass about to start; false once ended.
  bool enter() {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    ++running_;
    return true;
  }
  void leave() {
    std::lock_guard lock(mutex_);
    --running_;
    left_.notify_all();
  }
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  bool running() const {
    std::lock_guard lock(mutex_);
    return running_ > 0;
  }
  // Waits up to `seconds` of real time, whatever clock the app has installed, for the passes to
  // end; true when none runs.
  bool waitForNone(double seconds) {
    std::unique_lock lock(mutex_);
    return left_.wait_for(lock, std::chrono::duration<double>(seconds > 0 ? seconds : 0),
                          [this] { return running_ == 0; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable left_;
  int running_ = 0;
  bool ended_ = false;
};

namespace {

// Every engine that ever started a pass, for the process's end. Never destroyed: it is read by
// an exit handler.
struct ExitWatch {
  std::mutex mutex;
  std::vector<std::pair<std::weak_ptr<QVStatV5Base>, std::weak_ptr<QVStatV5UploadPasses>>> engines;
};

ExitWatch& exitWatch() {
  static ExitWatch* const watch = new ExitWatch();
  return *watch;
}

// Runs when the process ends (exit, or a return from main). A pass left running would go on
// using what the end tears down (the sandbox's paths, the clock, the host table, the network
// library), so each is let finish for a moment, then cut short, and waited for. The handler is
// registered when the first pass starts, so it runs before the destructors of everything made
// before that moment.
void endUploadsAtExit() {
  std::vector<std::pair<std::weak_ptr<QVStatV5Base>, std::weak_ptr<QVStatV5UploadPasses>>> engines;
  {
    std::lock_guard lock(exitWatch().mutex);
    engines.swap(exitWatch().engines);
  }
  for (const auto& [weakEngine, weakPasses] : engines) {
    if (auto engine = weakEngine.lock()) {
      engine->endUploads(QVStatV5Base::kExitGrace);
    } else if (auto passes = weakPasses.lock()) {
      // The engine is ending on its pass's thread, which tells its end right after.
      passes->waitForNone(QVStatV5Base::kCancelWait);
    }
  }
}

void watchAtExit(const std::shared_ptr<QVStatV5Base>& engine,
                 const std::shared_ptr<QVStatV5UploadPasses>& passes) {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(endUploadsAtExit); });
  std::lock_guard lock(exitWatch().mutex);
  auto& engines = exitWatch().engines;
  std::erase_if(engines, [](const auto& entry) { return entry.second.expired(); });
  for (const auto& entry : engines) {
    if (!entry.second.owner_before(passes) && !passes.owner_before(entry.second)) return;
  }
  engines.emplace_back(engine, passes);
}

bool sameDelegate(const std::weak_ptr<QVStatV5Delegate>& a,
                  const std::weak_ptr<QVStatV5Delegate>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

QVStatV5Base::QVStatV5Base(std::shared_ptr<QVStatV5Record> recordPrototype)
    : recordPrototype_(std::move(recordPrototype)),
      actionManager_(std::make_shared<QVStatV5RecordActionManager>()),
      recorder_(std::make_unique<QVStatV5Recorder>(actionManager_)),
      lastUploadTime_(platform::Clock::now().addingTimeInterval(5.0 - kUploadInterval)),
      passes_(std::make_shared<QVStatV5UploadPasses>()) {}

QVStatV5Base::~QVStatV5Base() {
  platform::cancelPerformRequests(this);
}

void QVStatV5Base::start() {
  std::weak_ptr<QVStatV5Base> weak = weak_from_this();
  auto saveNow = [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->save();
  };
  auto& center = platform::NotificationCenter::defaultCenter();
  backgroundObserver_ = center.addObserver(kDidEnterBackgroundNotification, nullptr, saveNow);
  terminateObserver_ = center.addObserver(kWillTerminateNotification, nullptr, saveNow);
  _startScheduledTimer();
}

// --- Rules ---------------------------------------------------------------------------------------

void QVStatV5Base::addAction(std::shared_ptr<QVStatV5RecordAction> action,
                             const std::string& actionType, const std::string& recordName) {
  actionManager_->addAction(std::move(action), actionType, recordName);
}

void QVStatV5Base::_addAction(std::shared_ptr<QVStatV5RecordAddAction> action,
                              const std::string& name) {
  addAction(std::move(action), kQVStatV5AddActionType, name);
}

void QVStatV5Base::addOnlyOneActionForName(const std::string& name) {
  _addAction(QVStatOnlyOneV5RecordAddAction::action(), name);
}

void QVStatV5Base::addAccumulationActionForName(const std::string& name,
                                                const std::string& accuField) {
  _addAction(QVStatAccumulationV5RecordAddAction::actionWithAccumulationName(accuField), name);
}

void QVStatV5Base::addAccumulationActionForNameWithSuffix(const std::string& name,
                                                          const std::string& /*suffix*/) {
  _addAction(QVStatAccumulationV5RecordAddAction::actionWithSuffix("_times"), name);
}

void QVStatV5Base::addAccumulationActionForName(const std::string& name,
                                                const std::string& accuField,
                                                const std::string& groupByField) {
  _addAction(QVStatAccumulationV5RecordAddActionEx::actionWithKeyField(groupByField, accuField),
             name);
}

void QVStatV5Base::addAccumulationActionForName(const std::string& name,
                                                const std::string& accuField,
                                                const std::string& groupByField,
                                                const std::string& andField) {
  addAccumulationActionForName(name, accuField, std::vector<std::string>{groupByField, andField});
}

void QVStatV5Base::addAccumulationActionForName(const std::string& name,
                                                const std::string& accuField,
                                                std::vector<std::string> groupByFields) {
  _addAction(QVStatAccumulationV5RecordAddActionEx::actionWithKeyFields(std::move(groupByFields),
                                                                        accuField),
             name);
}

void QVStatV5Base::addDefaultActionForName(const std::string& name) {
  _addAction(QVStatDefaultV5RecordAddAction::action(), name);
}

void QVStatV5Base::addMaxOneActionForName(const std::string& name, const std::string& accuField,
                                          const std::string& groupByField) {
  _addAction(QVStatMaxOneV5RecordAddAction::actionWithKeyField(groupByField, accuField), name);
}

void QVStatV5Base::addMaxOneActionForName(const std::string& name, const std::string& accuField) {
  _addAction(QVStatMaxOneV5RecordAddAction::actionWithKeyFields({}, accuField), name);
}

bool QVStatV5Base::hasActionOfName(const std::string& name) const {
  return actionManager_->hasActionOfRecordName(name);
}

// --- Records -------------------------------------------------------------------------------------

std::shared_ptr<QVStatV5Record> QVStatV5Base::createRecordWithName(const std::string& name) const {
  return std::make_shared<QVStatV5Record>(recordPrototype_.get(), name);
}

std::shared_ptr<QVStatV5Record> QVStatV5Base::createRecordWithName(
    const std::string& name, const platform::Value::Dictionary& values) const {
  auto record = createRecordWithName(name);
  record->addValues(values);
  return record;
}

std::shared_ptr<QVStatV5Record> QVStatV5Base::createRecordWithName(
    const std::string& name, const std::string& key, std::optional<platform::Value> value) const {
  platform::Value::Dictionary values;
  if (value) values.emplace(key, std::move(*value));
  return createRecordWithName(name, values);
}

void QVStatV5Base::record(const std::shared_ptr<QVStatV5Record>& record) {
  if (!record) return;
  recorder_->addRecord(record);
  _startScheduledTimer();
}

void QVStatV5Base::addRecordWithName(const std::string& name,
                                     const platform::Value::Dictionary& values) {
  record(createRecordWithName(name, values));
}

void QVStatV5Base::addRecordWithName(const std::string& name, const std::string& key,
                                     std::optional<platform::Value> value) {
  record(createRecordWithName(name, key, std::move(value)));
}

void QVStatV5Base::trackWithName(const std::string& name,
                                 const platform::Value::Dictionary& values) {
  if (!hasActionOfName(name)) addDefaultActionForName(name);
  addRecordWithName(name, values);
}

void QVStatV5Base::trackOnlyOneWithName(const std::string& name,
                                        const platform::Value::Dictionary& values) {
  if (!hasActionOfName(name)) addOnlyOneActionForName(name);
  addRecordWithName(name, values);
}

void QVStatV5Base::trackWithName(const std::string& name, const platform::Value::Dictionary& values,
                                 const std::string& accuField,
                                 std::vector<std::string> groupByFields) {
  if (!hasActionOfName(name))
    addAccumulationActionForName(name, accuField, std::move(groupByFields));
  addRecordWithName(name, values);
}

void QVStatV5Base::trackWithName(const std::string& name, const platform::Value::Dictionary& values,
                                 const std::string& accuField, const std::string& groupByField) {
  trackWithName(name, values, accuField, std::vector<std::string>{groupByField});
}

// --- Saving and uploading ------------------------------------------------------------------------

void QVStatV5Base::_startScheduledTimer() {
  // The flag is tested and set as one step: records arriving on several threads at once arm one
  // timer between them.
  bool expected = false;
  if (!readyToSave_.compare_exchange_strong(expected, true)) return;
  std::weak_ptr<QVStatV5Base> weak = weak_from_this();
  platform::performAfterDelay(this, kSaveDelay, [weak] {
    if (auto self = weak.lock()) self->_onTimerScheduled();
  });
}

void QVStatV5Base::_onTimerScheduled() {
  save();
  if (qvStat_passed(lastUploadTime_, kUploadInterval) && passes_->enter()) {
    auto self = shared_from_this();
    watchAtExit(self, passes_);
    // The pass holds the engine, so an engine replaced meanwhile finishes its upload first. It
    // tells its end only once it has let the engine go, since it may be the engine's last owner.
    platform::runInBackground([self = std::move(self), passes = passes_]() mutable {
      self->_uploadRecords();
      self.reset();
      passes->leave();
    });
  }
  readyToSave_.store(false);
}

void QVStatV5Base::save() {
  std::lock_guard lock(recorder_->mutex());
  if (recorder_->modified()) recorder_->saveAll();
}

void QVStatV5Base::clear() {
  recorder_->clearAllRecords();
}

bool QVStatV5Base::_uploadRecords() {
  std::lock_guard upload(uploadMutex_);
  if (uploader_.isCancelled()) return false;
  _executeDelegate();
  onBeforeUpload();
  // Only the records taken here are sent, and only they are removed after a successful upload:
  // records that arrive meanwhile wait for the next pass.
  const QVStatV5RecordList records = recorder_->beginUpload();
  if (!records.empty()) {
    if (!commonInfos_) commonInfos_ = onGetCommonInfos();
    const bool sent =
        uploader_.uploadRecords(records, commonInfos_.value_or(platform::Value::Dictionary{}));
    recorder_->finishUpload(sent);
    if (!sent) return false;
  }
  return recorder_->allRecords().empty();
}

bool QVStatV5Base::endUploads(double finishSeconds) {
  passes_->end();
  const bool finished = passes_->waitForNone(finishSeconds);
  uploader_.cancel();
  return finished || passes_->waitForNone(kCancelWait);
}

bool QVStatV5Base::uploadInFlight() const {
  return passes_->running();
}

void QVStatV5Base::_executeDelegate() {
  std::vector<std::weak_ptr<QVStatV5Delegate>> delegates;
  {
    std::lock_guard lock(delegatesMutex_);
    delegates = delegates_;
  }
  for (const auto& weak : delegates) {
    if (auto delegate = weak.lock()) delegate->v5_onBeforeUpload(*this);
  }
}

void QVStatV5Base::addDelegate(const std::weak_ptr<QVStatV5Delegate>& delegate) {
  if (delegate.expired()) return;
  std::lock_guard lock(delegatesMutex_);
  for (const auto& held : delegates_) {
    if (sameDelegate(held, delegate)) return;
  }
  delegates_.push_back(delegate);
}

void QVStatV5Base::removeDelegate(const std::weak_ptr<QVStatV5Delegate>& delegate) {
  std::lock_guard lock(delegatesMutex_);
  std::erase_if(delegates_, [&](const auto& held) { return sameDelegate(held, delegate); });
}

}  // namespace tidora
