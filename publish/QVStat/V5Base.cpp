/*
 * Drives a chain of one-shot timers: each tick saves modified records, then either re-arms at once
 * or hands an upload pass to a background thread that re-arms when it ends. Records flow from
 * createRecord() through record() into the recorder, which the ticks save and drain. Before
 * start() there is no recorder, so recording and saving do nothing. mutex_ covers the timer, stop
 * mark and delegate, while the recorder brings its own lock.
 */
#include "publish/QVStat/V5Base.h"

#include <utility>

#include "platform/foundation/RunLoop.h"
#include "publish/ZNCommon/Extensions/NSDate+ZNExtension.h"

namespace tidora {

V5Base::V5Base(std::shared_ptr<QVStatV5Record> recordPrototype)
    : recordPrototype_(std::move(recordPrototype)),
      lastUploadTime_(beforeMinutes(kFirstGateMinutes)) {}

void V5Base::start() {
  // Called here and not in the constructor, so a subclass's override is the one that runs. The
  // recorder takes the registry, so the registry must exist first; the timer comes last because
  // ticks use both.
  actionManager_ = onCreateActionManager();
  recorder_ = std::make_shared<V5Recorder>(actionManager_);
  _startScheduledTimer();
}

void V5Base::dispose() {
  std::shared_ptr<platform::Timer> timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    timer = std::move(timer_);
  }
  if (timer) timer->invalidate();
  saveIfModified();
}

std::shared_ptr<V5RecordActionManager> V5Base::onCreateActionManager() {
  return std::make_shared<V5RecordActionManager>();
}

void V5Base::addAction(std::shared_ptr<V5RecordAction> action, const std::string& actionType,
                       const std::string& recordName) {
  if (actionManager_) actionManager_->addAction(std::move(action), actionType, recordName);
}

bool V5Base::hasActionOfRecordName(const std::string& recordName) const {
  return actionManager_ && actionManager_->hasActionOfRecordName(recordName);
}

void V5Base::record(const std::shared_ptr<QVStatV5Record>& record) {
  if (recorder_) recorder_->addRecord(record);
}

std::shared_ptr<V5Record> V5Base::createRecord(const std::string& name) const {
  return std::make_shared<V5Record>(recordPrototype_.get(), name);
}

std::shared_ptr<V5Record> V5Base::createRecord(const std::string& name,
                                               const platform::Value::Dictionary& values) const {
  auto made = createRecord(name);
  made->addValues(values);
  return made;
}

std::shared_ptr<V5Record> V5Base::createRecordWithKeyValue(
    const std::string& name, const std::string& key, std::optional<platform::Value> value) const {
  auto made = createRecord(name);
  // An empty value also drops what the prototype put under `key`: with a prototype of n=0, passing
  // "n" and no value yields a record without n.
  made->addValue(key, std::move(value));
  return made;
}

void V5Base::_startScheduledTimer() {
  // The timer holds the engine until it fires, so an engine its owner let go of still ticks
  // until it is disposed.
  auto self = shared_from_this();
  auto timer =
      platform::Timer::scheduled(kTickInterval, false, [self] { self->_onTimerScheduled(); });
  std::lock_guard<std::mutex> lock(mutex_);
  // An upload that ends after dispose() comes here from its thread: it must not start the ticks
  // again, whether or not the disposed mark is set yet.
  if (stopped_ || isDisposed()) {
    timer->invalidate();
    return;
  }
  timer_ = std::move(timer);
}

void V5Base::_onTimerScheduled() {
  if (stopped() || isDisposed()) return;
  saveIfModified();
  // The gate moves when it opens, not when the upload succeeds, so a failed pass waits for the
  // next hourly opening.
  if (!passed(lastUploadTime_, kUploadInterval)) {
    _continueOnTimerScheduled(false);
    return;
  }
  auto self = shared_from_this();
  platform::runInBackground([self] { self->_continueOnTimerScheduled(true); });
}

void V5Base::_continueOnTimerScheduled(bool upload) {
  // Re-arming only after the upload keeps ticks from overlapping a pass; a slow host therefore
  // delays the next save too.
  if (upload) _uploadRecords();
  _startScheduledTimer();
}

bool V5Base::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

void V5Base::saveIfModified() {
  if (!recorder_) return;
  // Held across the check and the save, so both see the same state of the recorder.
  std::lock_guard<std::recursive_mutex> lock(recorder_->mutex());
  if (recorder_->modified()) recorder_->saveAll();
}

bool V5Base::_uploadRecords() {
  if (auto listener = delegate()) listener->v5_onBeforeUpload(*this);
  onBeforeUpload();
  if (!recorder_) return true;

  // Nothing taken means nothing begun: an empty store, or another pass sending everything now,
  // whose upload only it may finish.
  const auto records = recorder_->beginUpload();
  if (records.empty()) return true;
  const bool sent =
      uploader_.upload(records, onGetCommonInfos().value_or(platform::Value::Dictionary{}), true);
  // Needed after success and failure alike, to close the pass that beginUpload() opened.
  recorder_->finishUpload(sent);
  return sent;
}

std::shared_ptr<V5Delegate> V5Base::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_;
}

void V5Base::setDelegate(std::shared_ptr<V5Delegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

}  // namespace tidora
