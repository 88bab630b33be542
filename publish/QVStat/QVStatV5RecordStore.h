// The statistics record store: records of one stored name form a collection, kept in memory and
// in one property-list file of the record cache (Documents/v5_cache/<name>); the manager holds
// the collections, the registry holds each name's merge rule, and the recorder adds every new
// record through its rule and is the one lock of the whole store. The engine saves the store on
// its timer and takes the records out around an upload (beginUpload / finishUpload).
#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "publish/QVStat/QVStatV5Record.h"

namespace tidora {

class QVStatV5Recorder;
class QVStatV5RecordManager;
class QVStatV5RecordAddActionContext;

using QVStatV5RecordList = std::vector<std::shared_ptr<QVStatV5Record>>;

// The action type every merge rule is filed and looked up under.
inline constexpr char kQVStatV5AddActionType[] = "ADD";

// Anything the registry can hold for a record name.
class QVStatV5RecordAction {
 public:
  virtual ~QVStatV5RecordAction() = default;
};

// A merge rule: decides what adding `record` does to `context.current()`. `recorder` is the
// recorder applying the rule, or null, in which case a rule changes nothing. Answers true when
// the store changed. Called with the recorder's lock held; a rule keeps no per-collection state
// of its own (the collection's params hold it).
class QVStatV5RecordAddAction : public QVStatV5RecordAction {
 public:
  virtual bool onAddRecord(QVStatV5Recorder* recorder, QVStatV5RecordAddActionContext& context,
                           const std::shared_ptr<QVStatV5Record>& record) = 0;
};

// The records a record cache file holds that are still kept at `now`: the entries of its
// "records" array that are dictionaries with a time less than 7 days before `now`; records 7
// days old or older, without a time, or with a time whose milliseconds do not fit a 64-bit
// integer (a damaged file) are dropped. An empty list when "records" is not an array; nullopt
// when the bytes are not a property-list dictionary. Pure; any thread.
std::optional<QVStatV5RecordList> parseRecordCache(std::span<const uint8_t> bytes,
                                                   platform::Date now);
// The cache file of `records`: {"records": [each record's dictionary]} as an XML property list,
// leaving out a record that a property list cannot hold (null records are skipped). nullopt with
// the reason in *error when it cannot be written even so. Pure; any thread.
std::optional<platform::Data> serializeRecordCache(const QVStatV5RecordList& records,
                                                   std::string* error = nullptr);

// The records of one stored name and the state of its merge rule. Not thread-safe: only touched
// under the recorder's lock.
class QVStatV5RecordCollection {
 public:
  // Rule state by name (the accumulation rules keep their index under "index_dict"); any type,
  // so that a rule can tell an entry of another kind and replace it. Never saved.
  using Params = std::map<std::string, std::any, std::less<>>;

  // An empty collection of the stored name `actionName`, not modified.
  explicit QVStatV5RecordCollection(std::string actionName);
  QVStatV5RecordCollection(const QVStatV5RecordCollection&) = delete;
  QVStatV5RecordCollection& operator=(const QVStatV5RecordCollection&) = delete;

  const std::string& actionName() const { return actionName_; }

  // Appends `record`; null is ignored.
  void addRecord(std::shared_ptr<QVStatV5Record> record);
  // Removes every record and deletes the cache file (a missing file is no error). The rule's
  // index goes too, since every record it pointed at is gone. False when the file is still
  // there afterwards.
  bool clear();
  // Removes the records for which `remove` answers true, keeping the order of the rest, and
  // forgets the rule's index. Answers how many were removed.
  size_t removeRecords(const std::function<bool(const QVStatV5Record&)>& remove);

  // The first record for which `condition` answers true / whose time equals `time` / whose time
  // falls in the UTC day of `date`; null when there is none.
  std::shared_ptr<QVStatV5Record> searchByCondition(
      const std::function<bool(const QVStatV5Record&)>& condition) const;
  std::shared_ptr<QVStatV5Record> searchByTime(platform::Date time) const;
  std::shared_ptr<QVStatV5Record> searchByDate(platform::Date date) const;

  // The records in order of addition (or of the file).
  const QVStatV5RecordList& all() const { return records_; }

  // Writes {"records": [each record's dictionary]} to the cache file atomically; a record that
  // a property list cannot hold stays in memory only. True, and no longer modified, when it was
  // written; false with the reason in `error` when not, and the collection stays modified so
  // that a later save tries again.
  bool save(std::string* error = nullptr);

  // The cache folder, Documents/v5_cache of the current sandbox home, created with its parents
  // when missing; and the file of a stored name in it.
  static std::filesystem::path cacheFileDirectory();
  static std::filesystem::path cacheFilePath(const std::string& actionName);
  std::filesystem::path cacheFilePath() const { return cacheFilePath(actionName_); }

  // The records' descriptions (upload lines) joined by "\r\n".
  std::string description() const;

  // The collection held in the cache file of `actionName`, not modified, holding the entries of
  // its "records" array that are dictionaries with a time less than 7 days ago; records 7 days
  // old or older, without a time, or with a time whose milliseconds do not fit a 64-bit integer
  // (a damaged file), are dropped. Null when the file is missing or is not a
  // property-list dictionary (a "records" entry that is not an array gives an empty collection);
  // such a file is set aside (platform::keepDamagedStoredFile), or left where it is by a process
  // that only reads, with a line naming it. Null too for a file that cannot be used (no
  // permission, an I/O error, no regular file, larger than the bound): it is said and left as
  // it is, and the process writes nothing over it (platform::openStoredFile).
  static std::shared_ptr<QVStatV5RecordCollection> fromCache(const std::string& actionName);

  // How a collection's cache file is kept: a week of records is far under the bound.
  static constexpr platform::StoredFileRules kCacheFileRules = {"statistics records", 64 << 20,
                                                              platform::LinkAtPath::kFollow};

  bool modified() const { return modified_; }
  void setModified(bool modified) { modified_ = modified; }
  Params& params() { return params_; }

 private:
  QVStatV5RecordList records_;
  bool modified_ = false;
  const std::string actionName_;
  Params params_;
};

// The collections in memory by stored name, loaded from the cache on demand. Not thread-safe:
// the recorder owns it and calls it under its lock.
class QVStatV5RecordManager {
 public:
  QVStatV5RecordManager() = default;
  QVStatV5RecordManager(const QVStatV5RecordManager&) = delete;
  QVStatV5RecordManager& operator=(const QVStatV5RecordManager&) = delete;

  // True for a name that can be a collection: not empty, not "." or "..", no '/' (the name is
  // the cache file's name, which must stay inside the cache folder), no zero byte (the file
  // system would end the name there and reach another name's file), and neither the mark of the
  // atomic writer's temporary files nor that of a damaged file set aside.
  static bool isValidActionName(std::string_view actionName);

  // The collection of `actionName` in memory; else the one loaded from its file (then kept in
  // memory); else, when `autoCreate`, a new empty one kept in memory; else null. Null for an
  // invalid name.
  std::shared_ptr<QVStatV5RecordCollection> recordCollectionForActionName(
      const std::string& actionName, bool autoCreate = false);

  // Every record of every collection, after allRecordCollections(), collection by collection
  // in name order.
  QVStatV5RecordList allRecords();
  // Loads a collection for every file of the cache folder that is not in memory yet, then
  // answers all collections in memory in name order.
  std::vector<std::shared_ptr<QVStatV5RecordCollection>> allRecordCollections();

  // Clears every collection, in memory or only on disk (deleting their files), and forgets
  // them, with any upload's bookkeeping.
  void clear();

  // Saves every modified collection; then, when the collections were last dropped from memory
  // at least 120 seconds ago (or never), drops them, except those whose save failed and those
  // holding records of an upload in progress. Clears modified unless a save failed.
  void saveAll();

  // The collections' descriptions joined by "\r\n".
  std::string description() const;

  bool modified() const { return modified_; }
  void setModified(bool modified) { modified_ = modified; }

  // Upload bookkeeping. beginUpload loads every collection file and answers all records, marking
  // them in flight: a merge rule never folds into a record in flight, and a collection holding
  // one is never dropped from memory. Answers nothing, and begins no upload, when the store is
  // empty or an earlier upload is unfinished; only a caller that got records calls finishUpload.
  QVStatV5RecordList beginUpload();
  // Ends the upload begun last. `sent`: removes exactly the records in flight from their
  // collections and writes each changed collection at once (deleting the file of one left
  // empty, which is forgotten); a collection whose file cannot be written stays in memory,
  // modified, for the next save. Not sent: the records only stop being in flight.
  void finishUpload(bool sent);
  bool isInFlight(const QVStatV5Record& record) const;
  bool uploadInProgress() const { return uploading_; }

 private:
  bool holdsInFlight(const QVStatV5RecordCollection& collection) const;

  std::map<std::string, std::shared_ptr<QVStatV5RecordCollection>, std::less<>> recordsDict_;
  bool modified_ = false;
  std::optional<platform::Date> lastClearMemoryTime_;
  bool uploading_ = false;
  QVStatV5RecordList inFlightRecords_;  // keeps the marked records alive
  std::unordered_set<const QVStatV5Record*> inFlight_;
};

// What a rule is given for one add: the manager and the collection of the record's stored name.
class QVStatV5RecordAddActionContext {
 public:
  QVStatV5RecordAddActionContext(QVStatV5RecordManager* manager,
                                 std::shared_ptr<QVStatV5RecordCollection> current);

  // The manager (not owned; null in a context made without one) and the collection.
  QVStatV5RecordManager* manager() const { return manager_; }
  const std::shared_ptr<QVStatV5RecordCollection>& current() const { return current_; }
  platform::Value::Dictionary& params() { return params_; }

  // True when `record` belongs to an upload in progress and must not be changed.
  bool isInFlight(const QVStatV5Record& record) const;

 private:
  QVStatV5RecordManager* const manager_;
  const std::shared_ptr<QVStatV5RecordCollection> current_;
  platform::Value::Dictionary params_;
};

// The rule registry: stored name to {action type to rule}. Filled at start-up; any thread (it
// has a lock of its own).
class QVStatV5RecordActionManager {
 public:
  // `cutNameAtHash`: file rules under the name cut before its first '#', as the records of this
  // generation store their names; the older generation keeps whole names and passes false.
  explicit QVStatV5RecordActionManager(bool cutNameAtHash = true) : cutNameAtHash_(cutNameAtHash) {}
  virtual ~QVStatV5RecordActionManager() = default;
  QVStatV5RecordActionManager(const QVStatV5RecordActionManager&) = delete;
  QVStatV5RecordActionManager& operator=(const QVStatV5RecordActionManager&) = delete;

  // Files `action` under `recordName` (cut before its first '#' unless made otherwise) and
  // `actionType`, replacing an earlier rule there. Ignored for a null rule or an empty name.
  void addAction(std::shared_ptr<QVStatV5RecordAction> action, const std::string& actionType,
                 const std::string& recordName);
  // True when there is an entry under exactly `recordName` (not cut at '#').
  bool hasActionOfRecordName(const std::string& recordName) const;
  // Removes every rule of the name / the one rule of the name and type.
  void removeForRecordName(const std::string& recordName);
  void removeForRecordName(const std::string& recordName, const std::string& actionType);
  // The rule filed under exactly `recordName` and `actionType`, or null.
  std::shared_ptr<QVStatV5RecordAction> actionForRecordName(const std::string& recordName,
                                                            const std::string& actionType) const;

 private:
  const bool cutNameAtHash_;
  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, std::shared_ptr<QVStatV5RecordAction>>> actionDict_;
};

// Adds records through their rules and guards the whole store with one recursive lock: adding,
// saving, listing, clearing and the upload bookkeeping each hold it for their whole run, so any
// thread may call them.
class QVStatV5Recorder {
 public:
  // `actionManager` is the engine's registry (shared); null means every name is appended.
  explicit QVStatV5Recorder(std::shared_ptr<QVStatV5RecordActionManager> actionManager);
  QVStatV5Recorder(const QVStatV5Recorder&) = delete;
  QVStatV5Recorder& operator=(const QVStatV5Recorder&) = delete;

  // Adds `record` to the collection of its stored name through the "ADD" rule of that name (the
  // append rule when there is none), marking the collection and the store modified when the rule
  // changed it. Ignored for a null record or one whose stored name is not a valid name.
  void addRecord(const std::shared_ptr<QVStatV5Record>& record);
  // Every record, including those only on disk (see QVStatV5RecordManager::allRecords).
  QVStatV5RecordList allRecords();
  // Empties the store in memory and on disk.
  void clearAllRecords();
  // Saves the modified collections (see QVStatV5RecordManager::saveAll).
  void saveAll();
  // True when something changed since the last successful save.
  bool modified() const;

  // See QVStatV5RecordManager::beginUpload / finishUpload.
  QVStatV5RecordList beginUpload();
  void finishUpload(bool sent);

  // The lock, for a caller that must read modified() and save as one step. Recursive.
  std::recursive_mutex& mutex() const { return mutex_; }
  // The manager; the caller must hold mutex() while using it.
  QVStatV5RecordManager& recordManager() { return recordManager_; }

 private:
  std::shared_ptr<QVStatV5RecordAddAction> getAddActionForRecordName(const std::string& name);

  mutable std::recursive_mutex mutex_;
  QVStatV5RecordManager recordManager_;
  const std::shared_ptr<QVStatV5RecordActionManager> actionManager_;
  const std::shared_ptr<QVStatV5RecordAddAction> defaultAddAction_;
};

}  // namespace tidora
