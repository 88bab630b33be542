#include "publish/QVStat/QVStatV5RecordStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "publish/QVStat/NSDate+QVStat.h"
#include "publish/QVStat/NSString+QVStatV5.h"
#include "publish/QVStat/QVStatV5RecordAddActions.h"

namespace tidora {

namespace {

constexpr char kCacheFolderName[] = "v5_cache";
constexpr char kRecordsKey[] = "records";
constexpr double kMaxRecordAgeDays = 7.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kMemoryDropInterval = 120.0;
// The atomic writer's temporary files sit beside the cache files while a write is under way and
// after a crash in one; they are never collections.
constexpr std::string_view kTemporaryFileMark = ".tmp-";

// Whether an upload line can write `time`: its whole milliseconds since 1970 fit a 64-bit
// integer.
bool isWritableTime(platform::Date time) {
  constexpr double kLimit = static_cast<double>(std::numeric_limits<int64_t>::max() / 1000);
  return std::isfinite(time.secondsSince1970) && std::abs(time.secondsSince1970) < kLimit;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += "\r\n";
    joined += line;
  }
  return joined;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// QVStatV5RecordCollection

QVStatV5RecordCollection::QVStatV5RecordCollection(std::string actionName)
    : actionName_(std::move(actionName)) {}

void QVStatV5RecordCollection::addRecord(std::shared_ptr<QVStatV5Record> record) {
  if (record) records_.push_back(std::move(record));
}

bool QVStatV5RecordCollection::clear() {
  records_.clear();
  params_.erase(kQVStatV5IndexKey);
  return platform::removeItem(cacheFilePath());
}

size_t QVStatV5RecordCollection::removeRecords(
    const std::function<bool(const QVStatV5Record&)>& remove) {
  const size_t before = records_.size();
  std::erase_if(records_, [&](const std::shared_ptr<QVStatV5Record>& r) { return remove(*r); });
  params_.erase(kQVStatV5IndexKey);
  return before - records_.size();
}

std::shared_ptr<QVStatV5Record> QVStatV5RecordCollection::searchByCondition(
    const std::function<bool(const QVStatV5Record&)>& condition) const {
  for (const auto& record : records_) {
    if (condition(*record)) return record;
  }
  return nullptr;
}

std::shared_ptr<QVStatV5Record> QVStatV5RecordCollection::searchByTime(platform::Date time) const {
  return searchByCondition([&](const QVStatV5Record& r) { return r.time() == time; });
}

std::shared_ptr<QVStatV5Record> QVStatV5RecordCollection::searchByDate(platform::Date date) const {
  const platform::Date day = qvStat_selectDate(date);
  return searchByCondition([&](const QVStatV5Record& r) {
    const auto time = r.time();
    return time && qvStat_selectDate(*time) == day;
  });
}

bool QVStatV5RecordCollection::save(std::string* error) {
  const std::optional<platform::Data> bytes = serializeRecordCache(records_, error);
  if (!bytes) return false;
  // A write that fails leaves the collection modified: the next save tries again, and the
  // memory drop keeps it, so no record is lost to a full or unwritable disk.
  if (!platform::writeFileAtomically(cacheFilePath(), *bytes, error)) return false;
  modified_ = false;
  return true;
}

std::filesystem::path QVStatV5RecordCollection::cacheFileDirectory() {
  // Follows the sandbox home rather than being fixed at first use, so that every home (and
  // every test's home) has its own cache.
  std::filesystem::path folder = platform::Sandbox::documents() / kCacheFolderName;
  platform::createDirectories(folder);
  return folder;
}

std::filesystem::path QVStatV5RecordCollection::cacheFilePath(const std::string& actionName) {
  return cacheFileDirectory() / actionName;
}

std::string QVStatV5RecordCollection::description() const {
  std::vector<std::string> lines;
  lines.reserve(records_.size());
  for (const auto& record : records_) lines.push_back(record->description());
  return joinLines(lines);
}

std::shared_ptr<QVStatV5RecordCollection> QVStatV5RecordCollection::fromCache(
    const std::string& actionName) {
  // A file that cannot be used (a folder, a FIFO, no permission) is said and left as it is, and
  // nothing is written over it: the records it holds were never sent.
  const std::filesystem::path path = cacheFilePath(actionName);
  const platform::StoredFile stored = platform::openStoredFile(path, kCacheFileRules);
  if (!stored.read()) return nullptr;
  auto records = parseRecordCache(stored.bytes, platform::Clock::now());
  if (!records) {
    // Kept for a look, out of the way of the new file the next record starts, and said; whoever
    // only looks leaves it and says that it could not be read.
    platform::keepDamagedStoredFile(path, kCacheFileRules);
    return nullptr;
  }
  auto collection = std::make_shared<QVStatV5RecordCollection>(actionName);
  for (auto& record : *records) collection->addRecord(std::move(record));
  return collection;
}

// ---------------------------------------------------------------------------------------------
// QVStatV5RecordManager

bool QVStatV5RecordManager::isValidActionName(std::string_view actionName) {
  return !actionName.empty() && actionName != "." && actionName != ".." &&
         actionName.find('/') == std::string_view::npos &&
         actionName.find('\0') == std::string_view::npos &&
         actionName.find(kTemporaryFileMark) == std::string_view::npos &&
         actionName.find(platform::kDamagedFileMark) == std::string_view::npos;
}

std::shared_ptr<QVStatV5RecordCollection> QVStatV5RecordManager::recordCollectionForActionName(
    const std::string& actionName, bool autoCreate) {
  if (!isValidActionName(actionName)) return nullptr;
  if (auto it = recordsDict_.find(actionName); it != recordsDict_.end()) return it->second;
  auto collection = QVStatV5RecordCollection::fromCache(actionName);
  if (!collection && autoCreate)
    collection = std::make_shared<QVStatV5RecordCollection>(actionName);
  if (collection) recordsDict_.emplace(actionName, collection);
  return collection;
}

QVStatV5RecordList QVStatV5RecordManager::allRecords() {
  QVStatV5RecordList records;
  for (const auto& collection : allRecordCollections()) {
    records.insert(records.end(), collection->all().begin(), collection->all().end());
  }
  return records;
}

std::vector<std::shared_ptr<QVStatV5RecordCollection>>
QVStatV5RecordManager::allRecordCollections() {
  for (const std::string& name :
       platform::listDirectory(QVStatV5RecordCollection::cacheFileDirectory())) {
    recordCollectionForActionName(name, false);
  }
  std::vector<std::shared_ptr<QVStatV5RecordCollection>> collections;
  collections.reserve(recordsDict_.size());
  for (const auto& entry : recordsDict_) collections.push_back(entry.second);
  return collections;
}

void QVStatV5RecordManager::clear() {
  // Collections only on disk would come back at the next listing, so they are cleared too.
  for (const auto& collection : allRecordCollections()) collection->clear();
  recordsDict_.clear();
  uploading_ = false;
  inFlight_.clear();
  inFlightRecords_.clear();
  modified_ = false;
}

void QVStatV5RecordManager::saveAll() {
  bool stillModified = false;
  for (const auto& entry : recordsDict_) {
    QVStatV5RecordCollection& collection = *entry.second;
    if (collection.modified() && !collection.save()) stillModified = true;
  }
  if (qvStat_passed(lastClearMemoryTime_, kMemoryDropInterval)) {
    // Dropping frees memory; the next record of a name reloads its file. A collection whose
    // write failed exists only here, and one holding records of an upload must stay the very
    // objects the upload will remove, so both stay.
    std::erase_if(recordsDict_, [this](const auto& entry) {
      return !entry.second->modified() && !holdsInFlight(*entry.second);
    });
  }
  modified_ = stillModified;
}

std::string QVStatV5RecordManager::description() const {
  std::vector<std::string> lines;
  lines.reserve(recordsDict_.size());
  for (const auto& entry : recordsDict_) lines.push_back(entry.second->description());
  return joinLines(lines);
}

QVStatV5RecordList QVStatV5RecordManager::beginUpload() {
  if (uploading_) return {};
  QVStatV5RecordList records = allRecords();
  // With nothing to send no upload begins, so no finishUpload() is owed for it.
  if (records.empty()) return records;
  uploading_ = true;
  inFlightRecords_ = records;
  inFlight_.clear();
  for (const auto& record : records) inFlight_.insert(record.get());
  return records;
}

void QVStatV5RecordManager::finishUpload(bool sent) {
  if (!uploading_) return;
  if (sent && !inFlight_.empty()) {
    for (auto it = recordsDict_.begin(); it != recordsDict_.end();) {
      QVStatV5RecordCollection& collection = *it->second;
      const bool changed =
          collection.removeRecords([this](const QVStatV5Record& r) { return isInFlight(r); }) > 0;
      // An emptied collection goes with its file. When the file cannot be deleted it still
      // holds the records sent, so the collection stays, empty and modified, until a save
      // writes it empty: forgetting it would read those records back and send them again.
      if (changed && collection.all().empty()) {
        if (collection.clear()) {
          it = recordsDict_.erase(it);
          continue;
        }
        collection.setModified(true);
        modified_ = true;
        ++it;
        continue;
      }
      // The file still holds the records sent when it cannot be rewritten: the collection stays
      // modified, so the next save retries and no drop forgets it meanwhile, which would read the
      // records sent back from that file and send them again.
      if (changed && !collection.save()) {
        collection.setModified(true);
        modified_ = true;
      }
      ++it;
    }
  }
  uploading_ = false;
  inFlight_.clear();
  inFlightRecords_.clear();
}

bool QVStatV5RecordManager::isInFlight(const QVStatV5Record& record) const {
  return inFlight_.contains(&record);
}

bool QVStatV5RecordManager::holdsInFlight(const QVStatV5RecordCollection& collection) const {
  if (inFlight_.empty()) return false;
  return std::any_of(collection.all().begin(), collection.all().end(),
                     [this](const auto& record) { return isInFlight(*record); });
}

// ---------------------------------------------------------------------------------------------
// QVStatV5RecordAddActionContext

QVStatV5RecordAddActionContext::QVStatV5RecordAddActionContext(
    QVStatV5RecordManager* manager, std::shared_ptr<QVStatV5RecordCollection> current)
    : manager_(manager), current_(std::move(current)) {}

bool QVStatV5RecordAddActionContext::isInFlight(const QVStatV5Record& record) const {
  return manager_ && manager_->isInFlight(record);
}

// ---------------------------------------------------------------------------------------------
// QVStatV5RecordActionManager

void QVStatV5RecordActionManager::addAction(std::shared_ptr<QVStatV5RecordAction> action,
                                            const std::string& actionType,
                                            const std::string& recordName) {
  if (!action || recordName.empty()) return;
  std::lock_guard lock(mutex_);
  actionDict_[cutNameAtHash_ ? qvStat_realActionName(recordName) : recordName][actionType] =
      std::move(action);
}

bool QVStatV5RecordActionManager::hasActionOfRecordName(const std::string& recordName) const {
  std::lock_guard lock(mutex_);
  return actionDict_.contains(recordName);
}

void QVStatV5RecordActionManager::removeForRecordName(const std::string& recordName) {
  std::lock_guard lock(mutex_);
  actionDict_.erase(recordName);
}

void QVStatV5RecordActionManager::removeForRecordName(const std::string& recordName,
                                                      const std::string& actionType) {
  std::lock_guard lock(mutex_);
  if (auto it = actionDict_.find(recordName); it != actionDict_.end()) it->second.erase(actionType);
}

std::shared_ptr<QVStatV5RecordAction> QVStatV5RecordActionManager::actionForRecordName(
    const std::string& recordName, const std::string& actionType) const {
  std::lock_guard lock(mutex_);
  auto byName = actionDict_.find(recordName);
  if (byName == actionDict_.end()) return nullptr;
  auto byType = byName->second.find(actionType);
  return byType == byName->second.end() ? nullptr : byType->second;
}

// ---------------------------------------------------------------------------------------------
// QVStatV5Recorder

QVStatV5Recorder::QVStatV5Recorder(std::shared_ptr<QVStatV5RecordActionManager> actionManager)
    : actionManager_(std::move(actionManager)),
      defaultAddAction_(QVStatDefaultV5RecordAddAction::action()) {}

std::shared_ptr<QVStatV5RecordAddAction> QVStatV5Recorder::getAddActionForRecordName(
    const std::string& name) {
  if (actionManager_) {
    auto action = std::dynamic_pointer_cast<QVStatV5RecordAddAction>(
        actionManager_->actionForRecordName(name, kQVStatV5AddActionType));
    if (action) return action;
  }
  return defaultAddAction_;
}

void QVStatV5Recorder::addRecord(const std::shared_ptr<QVStatV5Record>& record) {
  if (!record) return;
  const std::string name = record->recordName();
  if (!QVStatV5RecordManager::isValidActionName(name)) return;
  std::lock_guard lock(mutex_);
  auto action = getAddActionForRecordName(name);
  auto collection = recordManager_.recordCollectionForActionName(name, true);
  QVStatV5RecordAddActionContext context(&recordManager_, collection);
  if (action->onAddRecord(this, context, record)) {
    collection->setModified(true);
    recordManager_.setModified(true);
  }
}

QVStatV5RecordList QVStatV5Recorder::allRecords() {
  std::lock_guard lock(mutex_);
  return recordManager_.allRecords();
}

void QVStatV5Recorder::clearAllRecords() {
  std::lock_guard lock(mutex_);
  recordManager_.clear();
}

void QVStatV5Recorder::saveAll() {
  std::lock_guard lock(mutex_);
  recordManager_.saveAll();
}

bool QVStatV5Recorder::modified() const {
  std::lock_guard lock(mutex_);
  return recordManager_.modified();
}

QVStatV5RecordList QVStatV5Recorder::beginUpload() {
  std::lock_guard lock(mutex_);
  return recordManager_.beginUpload();
}

void QVStatV5Recorder::finishUpload(bool sent) {
  std::lock_guard lock(mutex_);
  recordManager_.finishUpload(sent);
}

// ---------------------------------------------------------------------------------------------
// The cache file

std::optional<QVStatV5RecordList> parseRecordCache(std::span<const uint8_t> bytes,
                                                   platform::Date now) {
  const auto file = platform::parsePropertyList(bytes);
  if (!file || !file->isDictionary()) return std::nullopt;
  QVStatV5RecordList kept;
  const platform::Value::Array* records = (*file)[kRecordsKey].arrayPtr();
  if (!records) return kept;
  for (const platform::Value& entry : *records) {
    const platform::Value::Dictionary* dict = entry.dictionaryPtr();
    if (!dict) continue;
    auto record = QVStatV5Record::fromDictionary(*dict);
    // A record without a time could never age out, so it is not kept either; nor is one whose
    // time no upload line can write, which only a damaged file holds.
    const auto time = record->time();
    if (!time || !isWritableTime(*time) ||
        !(now.timeIntervalSince(*time) / kSecondsPerDay < kMaxRecordAgeDays)) {
      continue;
    }
    kept.push_back(std::move(record));
  }
  return kept;
}

std::optional<platform::Data> serializeRecordCache(const QVStatV5RecordList& records,
                                                   std::string* error) {
  platform::Value::Array entries;
  entries.reserve(records.size());
  for (const auto& record : records) {
    if (record) entries.emplace_back(record->toDictionary());
  }
  platform::Value file(platform::Value::Dictionary{{kRecordsKey, entries}});
  auto bytes = platform::serializePropertyList(file, platform::PlistFormat::Xml, error);
  if (bytes) return bytes;
  // A record holding what a property list cannot (a null inside an array) would otherwise
  // keep every record of its name off the disk for good: the file goes without it.
  std::erase_if(entries, [](const platform::Value& record) {
    return !platform::serializePropertyList(record, platform::PlistFormat::Xml);
  });
  file = platform::Value(platform::Value::Dictionary{{kRecordsKey, std::move(entries)}});
  return platform::serializePropertyList(file, platform::PlistFormat::Xml, error);
}

}  // namespace tidora
