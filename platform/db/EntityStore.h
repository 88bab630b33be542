// A small object store over one SQLite file: entities whose attributes are declared in code, rows
// read and written as objects through a unit of work. It stands where the phone's object-graph
// store stood for the SDKs that kept their queues in one (the hit-analytics library's hits and
// properties), and keeps that store's contract: changes made in a unit of work reach the file
// only when the unit saves, all of them in one transaction, and a unit's unsaved work dies with
// it.
//
// Threads: each thread works in a unit of its own (unitOfWork() answers the calling thread's),
// and the objects it inserts or fetches belong to that unit and thread. The store has one SQLite
// connection, in WAL mode for a file, behind a lock, so that the saves, fetches and counts of
// units on several threads follow one another and never tear the file. The log is copied back
// into the file (checkpointed) on a thread of the store's own, so that the saver does not wait
// for the disk's flushes that this takes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/db/Database.h"
#include "platform/foundation/Value.h"

namespace platform {

// The attribute types, numbered as the phone's store numbered them.
enum class AttributeType { Integer64 = 300, String = 700, Date = 900, Binary = 1000 };

struct AttributeDescription {
  std::string name;
  AttributeType type = AttributeType::String;
  bool indexed = false;
  // A required attribute must hold a value when its object is saved.
  bool required = false;
  // At most one row per value: saving a new object whose value a row already holds updates
  // that row in place instead (the object then stands for it).
  bool unique = false;
};

struct EntityDescription {
  std::string name;
  std::vector<AttributeDescription> attributes;

  // The attribute called `name`, or null.
  const AttributeDescription* attribute(std::string_view name) const;
};

// Why a store call failed. The codes are those the phone's store reported in its SQLite
// domain, which the SDKs hand on to their callers.
struct EntityStoreError {
  static constexpr int kOpenFailed = 134080;       // the file cannot be opened as the store
  static constexpr int kOperationFailed = 134070;  // the store is not open, or a query failed
  static constexpr int kSaveFailed = 134030;       // a save was refused or did not commit
  static constexpr std::string_view kDomain = "NSSQLiteErrorDomain";

  int code = 0;
  std::string message;
  // On a failed open: the file itself is the trouble (not a database, damaged, made for another
  // model), as opposed to where it lies or who holds it, so that opening it again cannot help.
  bool fileDamaged = false;
};

// One row of an entity, or a new object that is to become one. Values are null when unset;
// dates are Date values, binary attributes Data, 64-bit integers Integer values.
class EntityObject {
 public:
  EntityObject(const EntityObject&) = delete;
  EntityObject& operator=(const EntityObject&) = delete;

  const std::string& entityName() const { return entity_->name; }
  // The value of `attribute`; null when unset or when the entity has no such attribute.
  const Value& value(std::string_view attribute) const;
  // Sets `attribute` (null clears it). False, changing nothing, for an attribute the entity
  // lacks or a value of the wrong kind (a Date for a date, Data for binary, text for a string,
  // an integer for a 64-bit integer).
  bool setValue(std::string_view attribute, Value value);

  // True until the object's unit has saved it.
  bool isInserted() const { return rowId_ == 0; }
  bool isDeleted() const { return deleted_; }
  bool hasChanges() const { return !changed_.empty(); }

 private:
  friend class UnitOfWork;
  friend class EntityStore;
  explicit EntityObject(const EntityDescription* entity) : entity_(entity) {}

  const EntityDescription* entity_;
  int64_t rowId_ = 0;
  std::map<std::string, Value, std::less<>> values_;
  std::set<std::string, std::less<>> changed_;
  bool deleted_ = false;
};

using EntityObjectPtr = std::shared_ptr<EntityObject>;

// What to fetch: the objects of one entity, optionally those whose attribute equals a value,
// sorted on one attribute, at most `limit` of them (0: all).
struct FetchRequest {
  std::string entity;
  std::optional<std::pair<std::string, Value>> equals = std::nullopt;
  std::string sortBy = {};
  bool ascending = true;
  size_t limit = 0;
};

class EntityStore;

// The changes of one thread not saved yet, and the objects it has seen. Reads see the unit's own
// unsaved work: fetches and counts include the objects it inserted and leave out those it
// deleted. An object fetched twice in one unit is the same object.
class UnitOfWork {
 public:
  UnitOfWork(const UnitOfWork&) = delete;
  UnitOfWork& operator=(const UnitOfWork&) = delete;

  // A new object of `entity`, to be written by the next save; null with `error` set when the
  // store has no such entity or is not open.
  EntityObjectPtr insert(std::string_view entity, EntityStoreError* error = nullptr);
  // The objects the request selects, in its order; nullopt with `error` set when the store is
  // not open, the request names an unknown entity or attribute, or the query failed.
  std::optional<std::vector<EntityObjectPtr>> fetch(const FetchRequest& request,
                                                    EntityStoreError* error = nullptr);
  // The number of objects of `entity` as this unit sees them; nullopt with `error` on failure.
  std::optional<int64_t> count(std::string_view entity, EntityStoreError* error = nullptr);
  // Marks `object` deleted (an object inserted here and not saved is simply dropped). Objects of
  // another unit or store are left alone.
  void remove(const EntityObjectPtr& object);
  // Marks every object of `entity` deleted. False with `error` set on failure.
  bool removeAll(std::string_view entity, EntityStoreError* error = nullptr);
  // True while there are insertions, changes or deletions not saved.
  bool hasChanges() const;
  // Writes every insertion, change and deletion in one transaction. True on success (or with
  // nothing to write). On failure nothing reaches the file, the unsaved work stays as it was,
  // and `error` has code kSaveFailed (a required attribute without a value, a constraint) or
  // kOperationFailed (the store is not open).
  bool save(EntityStoreError* error = nullptr);

 private:
  friend class EntityStore;
  explicit UnitOfWork(EntityStore& store) : store_(store) {}

  EntityObjectPtr objectForRow(const EntityDescription& entity, int64_t rowId, Statement& row);
  void forget(const EntityObject& object);
  bool owns(const EntityObjectPtr& object) const;

  EntityStore& store_;
  std::vector<EntityObjectPtr> inserted_;
  // Saved rows this unit deleted, by entity.
  std::map<std::string, std::set<int64_t>, std::less<>> deleted_;
  // The saved objects this unit has handed out, by entity and row; changed ones are held.
  std::map<std::string, std::map<int64_t, std::weak_ptr<EntityObject>>, std::less<>> seen_;
  std::vector<EntityObjectPtr> changed_;
};

class EntityStore {
 public:
  // Opens the store at `path`, creating the file and its tables when missing; an empty path
  // gives a store in memory that ends with the object. A file must hold the same entities and
  // attributes as `model` (there is no migration). Null with `error` (code kOpenFailed and the
  // reason) when the file is not a database, is damaged, holds another model, or cannot be
  // created or written (a missing or read-only folder).
  static std::shared_ptr<EntityStore> open(const std::filesystem::path& path,
                                           std::vector<EntityDescription> model,
                                           EntityStoreError* error = nullptr);
  // Opens the existing store file at `path` to read it, and changes nothing on disk: no file is
  // made, none beside it either, and every save fails. Works on a file that cannot be written,
  // or in a folder that cannot. Null with `error` as open() says, when there is no file, and
  // when it is damaged as inspectStoreFile() tells (a log whose header does not check would
  // otherwise be read as empty).
  static std::shared_ptr<EntityStore> openForReading(const std::filesystem::path& path,
                                                     std::vector<EntityDescription> model,
                                                     EntityStoreError* error = nullptr);
  ~EntityStore();
  EntityStore(const EntityStore&) = delete;
  EntityStore& operator=(const EntityStore&) = delete;

  // The calling thread's unit of work, made on its first call. It lives as long as the store.
  UnitOfWork& unitOfWork();
  // The number of threads that have a unit.
  size_t unitCount() const;

  const std::filesystem::path& path() const { return path_; }
  const std::vector<EntityDescription>& model() const { return model_; }
  const EntityDescription* entity(std::string_view name) const;

 private:
  friend class UnitOfWork;
  class Checkpointer;

  EntityStore(std::filesystem::path path, std::vector<EntityDescription> model);
  bool openDatabase(EntityStoreError* error, bool forReading);

  const std::filesystem::path path_;
  const std::vector<EntityDescription> model_;
  // Guards the connection: every statement of every unit runs under it.
  std::mutex dbMutex_;
  Database db_;
  mutable std::mutex unitsMutex_;
  std::map<std::thread::id, std::unique_ptr<UnitOfWork>> units_;
  // A file's log checkpoints; null in memory. Last, so that it stops before the connection
  // closes.
  std::unique_ptr<Checkpointer> checkpointer_;
};

}  // namespace platform
