#include "publish/QVStat/QVStatV5Base.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "publish/QVStat/NSDate+QVStat.h"
#include "publish/QVStat/QVStatV5RecordAddActions.h"

namespace tidora {
namespace {

bool sameDelegate(const std::weak_ptr<QVStatV5Delegate>& a,
                  const std::weak_ptr<QVStatV5Delegate>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

QVStatV5Base::QVStatV5Base(std::shared_ptr<QVStatV5Record> recordPrototype)
    : recordPrototype_(std::move(recordPrototype)),
      actionManager_(std::make_shared<QVStatV5RecordActionManager>()),
      recorder_(std::make_unique<QVStatV5Recorder>(actionManager_)),
      lastUploadTime_(platform::Clock::now().addingTimeInterval(5.0 - kUploadInterval)) {}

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
  if (qvStat_passed(lastUploadTime_, kUploadInterval)) {
    // The pass holds the engine, so an engine replaced meanwhile finishes its upload first.
    platform::runInBackground([self = shared_from_this()] { self->_uploadRecords(); });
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
  }
  return recorder_->allRecords().empty();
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
