// The hit store: the hits that wait to be sent and a few named values of the SDK (the client id,
// the opt-out flag), kept across launches in "marquoanalytics-v2.sql" in the Library folder. It
// sits on the platform's entity store with two entities, MAIHit and MAIProperty, and one unit of
// work per thread: what a thread adds, changes or deletes reaches the file only when that thread
// saves.
//
// Every failure is answered as a value (null, false or -1) with an ERROR line where the store
// logged one, and the error handed back: the store's own in its SQLite domain (134080 the store
// cannot be opened, 134070 a store operation failed or the store is not open, 134030 a save).
// No exception leaves the store.
//
// Threads: any; the objects a thread adds or fetches belong to that thread's unit and are
// deleted and saved on that thread. The dispatcher calls it from the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/EntityStore.h"
#include "platform/db/StoreFile.h"
#include "platform/foundation/Date.h"
#include "sdk/analytics/MAIError.h"
#include "sdk/analytics/MAIModel.h"

namespace tidora {

// The SDK version every stored row is marked with.
inline constexpr std::string_view kMAIStoreVersion = "3.1c7";

// The stored form of a hit's parameters: a keyed archive of a dictionary of strings. A plain
// function pair, so that tests and fuzz targets reach the parser of the stored bytes directly.
// nullopt when the dictionary cannot be archived.
std::optional<platform::Data> archiveHitParameters(const MAIParameters& params);
// nullopt, with the reason in *error, when the bytes are no archive of a dictionary of strings.
std::optional<MAIParameters> unarchiveHitParameters(std::span<const uint8_t> bytes,
                                                    std::string* error = nullptr);

// A stored hit: when the tracker handed it over, its parameters and the URL it goes to. A handle
// on a row of the calling thread's unit; copies share the row.
class MAIHit {
 public:
  platform::Date timestamp() const;
  void setTimestamp(platform::Date timestamp);
  // The parameters as stored (keyed-archived); nullopt when unset.
  std::optional<platform::Data> parametersData() const;
  void setParametersData(std::optional<platform::Data> data);
  // The parameters unarchived; nullopt after logging when the stored bytes do not read.
  std::optional<MAIParameters> parameters() const;
  // Archives `params` into the parameters data (cleared after logging when that fails).
  void setParameters(const std::optional<MAIParameters>& params);
  std::string dispatchUrl() const;
  void setDispatchUrl(const std::string& url);
  std::string maiVersion() const;

  const platform::EntityObjectPtr& object() const { return object_; }

 private:
  friend class MAIDataStore;
  explicit MAIHit(platform::EntityObjectPtr object) : object_(std::move(object)) {}
  platform::EntityObjectPtr object_;
};

// A named value of the SDK: "ClientId" (its text) or "OptOut" (its number, 0 or 1).
class MAIProperty {
 public:
  std::string name() const;
  std::optional<std::string> string() const;
  void setString(const std::optional<std::string>& value);
  std::optional<int64_t> number() const;
  void setNumber(std::optional<int64_t> value);
  std::string maiVersion() const;

  const platform::EntityObjectPtr& object() const { return object_; }

 private:
  friend class MAIDataStore;
  explicit MAIProperty(platform::EntityObjectPtr object) : object_(std::move(object)) {}
  platform::EntityObjectPtr object_;
};

// Attribute descriptions for the store's model.
class MAICoreDataUtil {
 public:
  MAICoreDataUtil() = delete;
  static platform::AttributeDescription attributeNamed(std::string name,
                                                       platform::AttributeType type, bool indexed,
                                                       bool required);
};

class MAIDataStore {
 public:
  static constexpr const char* kHitEntity = "MAIHit";
  static constexpr const char* kPropertyEntity = "MAIProperty";
  static constexpr const char* kFileName = "marquoanalytics-v2.sql";
  // What the name of a damaged store's copy adds to the file's (then ".1", ".2", ...).
  static constexpr std::string_view kDamagedFileMark = ".damaged";
  // How the store's file is kept: a damaged one goes aside with every companion under one number.
  static constexpr platform::StoredFileRules kFileRules = {
      "analytics hits",
      platform::kNoStoredFileBound,
      platform::LinkAtPath::kFollow,
      {kDamagedFileMark, platform::kStoreCompanions}};

  // The store's file in the sandbox's Library folder.
  static std::filesystem::path defaultPath();

  // A store on the file at `path` (null: in memory), or null with `error` when it cannot be
  // opened. A file that is there but cannot be opened as the store (not a database, damaged,
  // made for another model, or beside a write-ahead log whose header is damaged) is set aside
  // beside itself with its "-wal", "-journal" and "-shm" files as "<name>.damaged"
  // (".damaged.1", ... when earlier copies are kept; platform::keepDamagedStoredFile) and a fresh
  // store is made in its place, so that one bad file does not keep analytics off for good; the
  // line saying so is logged, and one naming both files said on standard error. What is no
  // regular file, or a file that may not be read, is left as it is, said once as any stored file
  // that cannot be used (platform::openStoreFile) so that the command fails, and the store is
  // null, as is
  // one that cannot be set aside or made even then (a read-only or missing folder). Processes
  // that open one store at once take turns (platform::StoreCreationLock) until it is open.
  static std::shared_ptr<MAIDataStore> dataStoreWithPath(
      const std::optional<std::filesystem::path>& path, MAIError* error = nullptr);
  static std::shared_ptr<MAIDataStore> inMemoryDataStore(MAIError* error = nullptr);
  // A store object whether or not the file opened (isOpen() tells); every call on one that did
  // not open fails at once with 134070.
  static std::shared_ptr<MAIDataStore> create(const std::optional<std::filesystem::path>& path,
                                              MAIError* error = nullptr);
  // A store object on the existing file at `path` that only reads it (isOpen() tells whether it
  // opened): it makes no file and changes none, also where the file or its folder cannot be
  // written, and every save fails. A damaged file is left where it is.
  static std::shared_ptr<MAIDataStore> createForReading(const std::filesystem::path& path,
                                                        MAIError* error = nullptr);
  MAIDataStore(const MAIDataStore&) = delete;
  MAIDataStore& operator=(const MAIDataStore&) = delete;

  // Opens the store (the factories do); false with `error` after logging when it cannot be.
  bool openPersistentStore(MAIError* error = nullptr);
  // Closes the file at the end of a run: what was saved moves from the write-ahead log into the
  // file itself and the log is removed, so that the saved hits no longer hang on the log alone.
  // Unsaved work of every thread is dropped and the objects handed out must not be used any
  // more; the next call that needs the store opens it again. Harmless on a store not open. On
  // the thread that does the store's work, with no other thread in the store.
  void close();
  bool isOpen() const { return store_ != nullptr; }
  // After a failed open: whether the file itself cannot be the store (as opposed to a folder that
  // cannot be written).
  bool fileIsDamaged() const;
  const std::optional<std::filesystem::path>& path() const { return path_; }
  // The two entity descriptions, hit first.
  static const std::vector<platform::EntityDescription>& model();

  // The calling thread's unit of work, or null with 134070 when the store is not open.
  platform::UnitOfWork* contextForThread(MAIError* error = nullptr);
  // Rows of an entity, counting the calling thread's unsaved work; -1 on failure.
  int64_t entityCount(const std::string& entity, MAIError* error = nullptr);
  int64_t hitCount(MAIError* error = nullptr) { return entityCount(kHitEntity, error); }
  int64_t propertyCount(MAIError* error = nullptr) { return entityCount(kPropertyEntity, error); }
  // The hits, oldest timestamp first, at most `limit` (0: all); nullopt on failure.
  std::optional<std::vector<MAIHit>> fetchHitsWithLimit(unsigned limit, MAIError* error = nullptr);
  // A new hit in the calling thread's unit, marked with the SDK version and nothing else; the
  // caller fills it and saves. nullopt on failure.
  std::optional<MAIHit> addHit(MAIError* error = nullptr);
  // The property called `name`; when there is none, a new one when `createIfNeeded` (to be
  // saved by the caller), else nullopt without an error.
  std::optional<MAIProperty> propertyForName(const std::string& name, bool createIfNeeded,
                                             MAIError* error = nullptr);
  std::optional<std::vector<MAIProperty>> fetchProperties(MAIError* error = nullptr);
  void deleteObject(const platform::EntityObjectPtr& object);
  void deleteObjects(const std::vector<platform::EntityObjectPtr>& objects);
  bool deleteAll(const std::string& entity, MAIError* error = nullptr);
  bool deleteAllHits(MAIError* error = nullptr) { return deleteAll(kHitEntity, error); }
  bool deleteAllProperties(MAIError* error = nullptr) { return deleteAll(kPropertyEntity, error); }
  // Whether the calling thread's unit has unsaved work.
  bool hasChanges();
  // Writes the calling thread's unit to the file.
  bool save(MAIError* error = nullptr);

 private:
  MAIDataStore(std::optional<std::filesystem::path> path, bool forReading)
      : path_(std::move(path)), forReading_(forReading) {}

  const std::optional<std::filesystem::path> path_;
  const bool forReading_;
  std::shared_ptr<platform::EntityStore> store_;
  bool fileDamaged_ = false;
  // close() closed an open store: the next call opens it again.
  bool closed_ = false;
};

}  // namespace tidora
