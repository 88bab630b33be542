#include "platform/db/EntityStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>

#include "platform/db/StoreFile.h"
#include "platform/db/Transaction.h"

namespace platform {
namespace {

// The table that remembers which model a file was made for.
constexpr std::string_view kModelTable = "EntityStoreModel";

std::string sqlName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string_view columnType(AttributeType type) {
  switch (type) {
    case AttributeType::Integer64:
      return "INTEGER";
    case AttributeType::String:
      return "TEXT";
    case AttributeType::Date:
      return "REAL";
    case AttributeType::Binary:
      return "BLOB";
  }
  return "BLOB";
}

// The model as one line of text: the file keeps it, and a file of another model is refused.
std::string describe(const std::vector<EntityDescription>& model) {
  std::string out;
  for (const EntityDescription& entity : model) {
    out += entity.name + "(";
    for (const AttributeDescription& a : entity.attributes) {
      out += a.name + ":" + std::to_string(static_cast<int>(a.type)) + (a.indexed ? ":i" : "") +
             (a.required ? ":r" : "") + ";";
    }
    out += ")";
  }
  return out;
}

bool fitsType(const Value& value, AttributeType type) {
  if (value.isNull()) return true;
  switch (type) {
    case AttributeType::Integer64:
      return value.isInteger();
    case AttributeType::String:
      return value.isString();
    case AttributeType::Date:
      return value.isDate();
    case AttributeType::Binary:
      return value.isData();
  }
  return false;
}

Value readColumn(const Statement& row, int column, AttributeType type) {
  if (row.columnIsNull(column)) return Value();
  switch (type) {
    case AttributeType::Integer64:
      return Value(*row.columnInt64(column));
    case AttributeType::String:
      return Value(*row.columnText(column));
    case AttributeType::Date:
      return Value(Date{*row.columnDouble(column)});
    case AttributeType::Binary:
      return Value(*row.columnBlob(column));
  }
  return Value();
}

// Orders values of one attribute the way SQLite's ORDER BY does: nulls first, then numbers
// (dates by their seconds), then text, then bytes.
int rank(const Value& v) {
  if (v.isNull()) return 0;
  if (v.isNumber() || v.isDate()) return 1;
  if (v.isString()) return 2;
  return 3;
}

bool lessThan(const Value& a, const Value& b) {
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  switch (rank(a)) {
    case 1: {
      const double x = a.isDate() ? a.asDate()->secondsSince1970 : a.asReal().value_or(0);
      const double y = b.isDate() ? b.asDate()->secondsSince1970 : b.asReal().value_or(0);
      return x < y;
    }
    case 2:
      return *a.stringPtr() < *b.stringPtr();
    case 3:
      return *a.dataPtr() < *b.dataPtr();
    default:
      return false;
  }
}

std::string selectColumns(const EntityDescription& entity) {
  std::string sql = "SELECT rowid";
  for (const AttributeDescription& a : entity.attributes) sql += ", " + sqlName(a.name);
  return sql + " FROM " + sqlName(entity.name);
}

void setError(EntityStoreError* error, int code, std::string message) {
  if (error) *error = EntityStoreError{code, std::move(message)};
}

constexpr int kOperationFailed = EntityStoreError::kOperationFailed;

// Saves between two checkpoints of the log. A save of one small row writes a handful of pages,
// so the log stays well under SQLite's own threshold of 1000 pages, which remains as the
// backstop should the checkpoint thread fall behind.
constexpr int kSavesPerCheckpoint = 64;

}  // namespace

// Copies the write-ahead log back into the file from a connection and a thread of its own. A
// checkpoint flushes the log and the file to the disk, which under a busy disk takes
// milliseconds to tens of them; made by the saving connection, as SQLite does by itself, it
// stalled one save in a few hundred by that much. A passive checkpoint takes no lock a writer
// needs, and what it does not finish the next one does. The thread starts at the first
// checkpoint due, so that a store saved a few times has none.
class EntityStore::Checkpointer {
 public:
  explicit Checkpointer(std::filesystem::path path) : path_(std::move(path)) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Called after each save.
  void noteSave() {
    {
      std::lock_guard lock(mutex_);
      if (++saves_ < kSavesPerCheckpoint) return;
      saves_ = 0;
      due_ = true;
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }

 private:
  void run() {
    Database db;
    // Without its own connection the log is left to the saver's backstop.
    const bool open = db.open(path_, Database::OpenMode::ReadWrite);
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return due_ || stopping_; });
      if (stopping_) return;
      due_ = false;
      lock.unlock();
      if (open) db.query("PRAGMA wal_checkpoint(PASSIVE)");
      lock.lock();
    }
  }

  const std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int saves_ = 0;
  bool due_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

const AttributeDescription* EntityDescription::attribute(std::string_view name) const {
  for (const AttributeDescription& a : attributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

const Value& EntityObject::value(std::string_view attribute) const {
  auto it = values_.find(attribute);
  return it == values_.end() ? Value::null() : it->second;
}

bool EntityObject::setValue(std::string_view attribute, Value value) {
  const AttributeDescription* a = entity_->attribute(attribute);
  if (!a || !fitsType(value, a->type)) return false;
  if (value.isNull()) {
    values_.erase(std::string(attribute));
  } else {
    values_[std::string(attribute)] = std::move(value);
  }
  changed_.insert(std::string(attribute));
  return true;
}

// ---- UnitOfWork ----

bool UnitOfWork::owns(const EntityObjectPtr& object) const {
  if (!object) return false;
  if (object->isInserted()) {
    return std::find(inserted_.begin(), inserted_.end(), object) != inserted_.end();
  }
  auto entity = seen_.find(object->entityName());
  if (entity == seen_.end()) return false;
  auto row = entity->second.find(object->rowId_);
  return row != entity->second.end() && row->second.lock() == object;
}

EntityObjectPtr UnitOfWork::insert(std::string_view entityName, EntityStoreError* error) {
  const EntityDescription* entity = store_.entity(entityName);
  if (!entity) {
    setError(error, kOperationFailed, "no entity named " + std::string(entityName));
    return nullptr;
  }
  EntityObjectPtr object(new EntityObject(entity));
  inserted_.push_back(object);
  return object;
}

EntityObjectPtr UnitOfWork::objectForRow(const EntityDescription& entity, int64_t rowId,
                                         Statement& row) {
  std::weak_ptr<EntityObject>& slot = seen_[entity.name][rowId];
  if (EntityObjectPtr known = slot.lock()) return known;
  EntityObjectPtr object(new EntityObject(&entity));
  object->rowId_ = rowId;
  for (size_t i = 0; i < entity.attributes.size(); ++i) {
    Value v = readColumn(row, static_cast<int>(i) + 1, entity.attributes[i].type);
    if (!v.isNull()) object->values_[entity.attributes[i].name] = std::move(v);
  }
  slot = object;
  return object;
}

std::optional<std::vector<EntityObjectPtr>> UnitOfWork::fetch(const FetchRequest& request,
                                                              EntityStoreError* error) {
  const EntityDescription* entity = store_.entity(request.entity);
  if (!entity) {
    setError(error, kOperationFailed, "no entity named " + request.entity);
    return std::nullopt;
  }
  const AttributeDescription* sortBy =
      request.sortBy.empty() ? nullptr : entity->attribute(request.sortBy);
  const AttributeDescription* filter =
      request.equals ? entity->attribute(request.equals->first) : nullptr;
  if ((!request.sortBy.empty() && !sortBy) || (request.equals && !filter)) {
    setError(error, kOperationFailed, "no such attribute of " + entity->name);
    return std::nullopt;
  }
  const std::set<int64_t>& deleted = deleted_[entity->name];
  std::string sql = selectColumns(*entity);
  if (filter) sql += " WHERE " + sqlName(filter->name) + " = ?";
  if (sortBy) {
    sql += " ORDER BY " + sqlName(sortBy->name) + (request.ascending ? " ASC" : " DESC");
  }
  // Rows this unit deleted are dropped after the query, so the limit leaves room for them.
  if (request.limit > 0) sql += " LIMIT " + std::to_string(request.limit + deleted.size());

  std::vector<EntityObjectPtr> result;
  {
    std::lock_guard lock(store_.dbMutex_);
    if (!store_.db_.isOpen()) {
      setError(error, kOperationFailed, "the store is not open");
      return std::nullopt;
    }
    std::optional<Statement> statement = store_.db_.prepare(sql);
    if (!statement || (filter && !statement->bindValue(1, request.equals->second))) {
      setError(error, kOperationFailed, store_.db_.lastError().toString());
      return std::nullopt;
    }
    Statement::StepResult step;
    while ((step = statement->step()) == Statement::StepResult::Row) {
      const int64_t rowId = *statement->columnInt64(0);
      if (deleted.count(rowId)) continue;
      result.push_back(objectForRow(*entity, rowId, *statement));
    }
    if (step == Statement::StepResult::Error) {
      setError(error, kOperationFailed, statement->lastError().toString());
      return std::nullopt;
    }
  }
  for (const EntityObjectPtr& object : inserted_) {
    if (object->entity_ != entity) continue;
    if (filter && !(object->value(filter->name) == request.equals->second)) continue;
    result.push_back(object);
  }
  if (sortBy) {
    std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
      const Value& x = a->value(sortBy->name);
      const Value& y = b->value(sortBy->name);
      return request.ascending ? lessThan(x, y) : lessThan(y, x);
    });
  }
  if (request.limit > 0 && result.size() > request.limit) result.resize(request.limit);
  return result;
}

std::optional<int64_t> UnitOfWork::count(std::string_view entityName, EntityStoreError* error) {
  const EntityDescription* entity = store_.entity(entityName);
  if (!entity) {
    setError(error, kOperationFailed, "no entity named " + std::string(entityName));
    return std::nullopt;
  }
  int64_t saved = 0;
  {
    std::lock_guard lock(store_.dbMutex_);
    if (!store_.db_.isOpen()) {
      setError(error, kOperationFailed, "the store is not open");
      return std::nullopt;
    }
    auto rows = store_.db_.query("SELECT count(*) AS n FROM " + sqlName(entity->name));
    if (!rows || rows->empty()) {
      setError(error, kOperationFailed, store_.db_.lastError().toString());
      return std::nullopt;
    }
    saved = Value(rows->front()["n"]).asInteger().value_or(0);
  }
  const auto deleted = deleted_.find(entity->name);
  if (deleted != deleted_.end()) saved -= static_cast<int64_t>(deleted->second.size());
  for (const EntityObjectPtr& object : inserted_) {
    if (object->entity_ == entity) ++saved;
  }
  return std::max<int64_t>(saved, 0);
}

void UnitOfWork::remove(const EntityObjectPtr& object) {
  if (!owns(object) || object->deleted_) return;
  object->deleted_ = true;
  if (object->isInserted()) {
    std::erase(inserted_, object);
    return;
  }
  deleted_[object->entityName()].insert(object->rowId_);
}

bool UnitOfWork::removeAll(std::string_view entityName, EntityStoreError* error) {
  const EntityDescription* entity = store_.entity(entityName);
  if (!entity) {
    setError(error, kOperationFailed, "no entity named " + std::string(entityName));
    return false;
  }
  std::vector<int64_t> rows;
  {
    std::lock_guard lock(store_.dbMutex_);
    if (!store_.db_.isOpen()) {
      setError(error, kOperationFailed, "the store is not open");
      return false;
    }
    // Only the row ids: the values of rows about to go are not worth reading.
    std::optional<Statement> statement =
        store_.db_.prepare("SELECT rowid FROM " + sqlName(entity->name));
    if (!statement) {
      setError(error, kOperationFailed, store_.db_.lastError().toString());
      return false;
    }
    Statement::StepResult step;
    while ((step = statement->step()) == Statement::StepResult::Row) {
      rows.push_back(*statement->columnInt64(0));
    }
    if (step == Statement::StepResult::Error) {
      setError(error, kOperationFailed, statement->lastError().toString());
      return false;
    }
  }
  std::set<int64_t>& deleted = deleted_[entity->name];
  deleted.insert(rows.begin(), rows.end());
  for (const auto& [rowId, weak] : seen_[entity->name]) {
    if (EntityObjectPtr object = weak.lock()) object->deleted_ = true;
  }
  std::erase_if(inserted_, [&](const EntityObjectPtr& object) {
    if (object->entity_ != entity) return false;
    object->deleted_ = true;
    return true;
  });
  return true;
}

bool UnitOfWork::hasChanges() const {
  if (!inserted_.empty()) return true;
  for (const auto& [name, rows] : deleted_) {
    if (!rows.empty()) return true;
  }
  for (const auto& [name, rows] : seen_) {
    for (const auto& [rowId, weak] : rows) {
      EntityObjectPtr object = weak.lock();
      if (object && object->hasChanges()) return true;
    }
  }
  return false;
}

bool UnitOfWork::save(EntityStoreError* error) {
  for (const EntityObjectPtr& object : inserted_) {
    for (const AttributeDescription& a : object->entity_->attributes) {
      if (a.required && object->value(a.name).isNull()) {
        setError(error, EntityStoreError::kSaveFailed,
                 object->entityName() + "." + a.name + " is required but has no value");
        return false;
      }
    }
  }
  std::vector<EntityObjectPtr> updated;
  for (const auto& [name, rows] : seen_) {
    for (const auto& [rowId, weak] : rows) {
      EntityObjectPtr object = weak.lock();
      if (object && object->hasChanges() && !object->deleted_) updated.push_back(object);
    }
  }
  std::vector<int64_t> insertedRows;
  {
    std::lock_guard lock(store_.dbMutex_);
    Database& db = store_.db_;
    if (!db.isOpen()) {
      setError(error, kOperationFailed, "the store is not open");
      return false;
    }
    Transaction transaction(db, Database::TransactionKind::Immediate);
    auto fail = [&] {
      setError(error, EntityStoreError::kSaveFailed, db.lastError().toString());
      return false;
    };
    if (!transaction.isActive()) return fail();
    for (const auto& [name, rows] : deleted_) {
      for (int64_t rowId : rows) {
        if (!db.execute("DELETE FROM " + sqlName(name) + " WHERE rowid = ?", Value::Array{rowId})) {
          return fail();
        }
      }
    }
    for (const EntityObjectPtr& object : updated) {
      std::string sql = "UPDATE " + sqlName(object->entityName()) + " SET ";
      Value::Array params;
      for (const std::string& name : object->changed_) {
        if (!params.empty()) sql += ", ";
        sql += sqlName(name) + " = ?";
        params.push_back(object->value(name));
      }
      sql += " WHERE rowid = ?";
      params.push_back(object->rowId_);
      if (!db.execute(sql, params)) return fail();
    }
    for (const EntityObjectPtr& object : inserted_) {
      const EntityDescription& entity = *object->entity_;
      std::string columns, marks, updates, conflict;
      Value::Array params;
      for (const AttributeDescription& a : entity.attributes) {
        if (!params.empty()) {
          columns += ", ";
          marks += ", ";
          updates += ", ";
        }
        columns += sqlName(a.name);
        marks += "?";
        updates += sqlName(a.name) + " = excluded." + sqlName(a.name);
        params.push_back(object->value(a.name));
        if (a.unique && conflict.empty()) conflict = sqlName(a.name);
      }
      std::string sql =
          "INSERT INTO " + sqlName(entity.name) + " (" + columns + ") VALUES (" + marks + ")";
      if (!conflict.empty()) sql += " ON CONFLICT(" + conflict + ") DO UPDATE SET " + updates;
      sql += " RETURNING rowid";
      auto rows = db.query(sql, params);
      if (!rows || rows->empty()) return fail();
      insertedRows.push_back(Value(rows->front().begin()->second).asInteger().value_or(0));
    }
    if (!transaction.commit()) return fail();
  }
  if (store_.checkpointer_) store_.checkpointer_->noteSave();
  // The deleted rows are forgotten before the inserted ones are known: SQLite gives a new row
  // the id of a deleted one, and a row inserted in the save that deleted the newest one takes
  // its id, which forgetting the deleted row afterwards made the new object a stranger to its
  // unit (it could be neither deleted nor fetched as itself).
  for (auto& [name, rows] : deleted_) {
    auto& known = seen_[name];
    for (int64_t rowId : rows) known.erase(rowId);
    rows.clear();
  }
  for (size_t i = 0; i < inserted_.size(); ++i) {
    EntityObjectPtr& object = inserted_[i];
    object->rowId_ = insertedRows[i];
    object->changed_.clear();
    seen_[object->entityName()][object->rowId_] = object;
  }
  for (const EntityObjectPtr& object : updated) object->changed_.clear();
  inserted_.clear();
  // Objects nobody holds any longer need no slot.
  for (auto& [name, rows] : seen_) {
    std::erase_if(rows, [](const auto& entry) { return entry.second.expired(); });
  }
  return true;
}

// ---- EntityStore ----

EntityStore::EntityStore(std::filesystem::path path, std::vector<EntityDescription> model)
    : path_(std::move(path)), model_(std::move(model)) {}

EntityStore::~EntityStore() {
  // The checkpoint thread's connection goes first: the last one to close folds the log into
  // the file and removes it.
  checkpointer_.reset();
}

const EntityDescription* EntityStore::entity(std::string_view name) const {
  for (const EntityDescription& e : model_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

std::shared_ptr<EntityStore> EntityStore::open(const std::filesystem::path& path,
                                               std::vector<EntityDescription> model,
                                               EntityStoreError* error) {
  std::shared_ptr<EntityStore> store(new EntityStore(path, std::move(model)));
  if (!store->openDatabase(error, false)) return nullptr;
  return store;
}

std::shared_ptr<EntityStore> EntityStore::openForReading(const std::filesystem::path& path,
                                                         std::vector<EntityDescription> model,
                                                         EntityStoreError* error) {
  if (path.empty()) {
    setError(error, EntityStoreError::kOpenFailed, "no store file to read");
    return nullptr;
  }
  std::shared_ptr<EntityStore> store(new EntityStore(path, std::move(model)));
  if (!store->openDatabase(error, true)) return nullptr;
  return store;
}

bool EntityStore::openDatabase(EntityStoreError* error, bool forReading) {
  auto fail = [&](std::string why, bool damaged = true) {
    setError(error, EntityStoreError::kOpenFailed, std::move(why));
    if (error) error->fileDamaged = damaged;
    db_.close();
    return false;
  };
  auto failDb = [&] {
    const int code = db_.lastError().code;
    return fail(db_.lastError().toString(), code == SQLITE_NOTADB || code == SQLITE_CORRUPT);
  };
  if (forReading) {
    // SQLite reads past a log whose header does not check as if the log were empty: the rows in
    // it would be missing from what is read, without a word.
    const StoreFileState found = inspectStoreFile(path_);
    if (found.kind == StoreFileState::Kind::kDamaged) {
      return fail(found.reason);
    }
  }
  if (!db_.open(path_.empty() ? std::filesystem::path(":memory:") : path_,
                forReading ? Database::OpenMode::ReadOnly : Database::OpenMode::ReadWriteCreate)) {
    return failDb();
  }
  // Another process's connection may hold a lock for a moment (recovering the log's index as it
  // opens, saving): every step of the open waits for it, not only the ones after the log is on.
  if (!path_.empty()) db_.setBusyTimeout(std::chrono::seconds(5));
  if (!path_.empty() && !forReading) {
    // WAL keeps readers off the writer's back and leaves the file whole if the process dies
    // mid-save. A folder the store cannot write in fails here, where the side files are made.
    auto mode = db_.query("PRAGMA journal_mode = WAL");
    if (!mode || mode->empty() || Value(mode->front().begin()->second).asString() != "wal") {
      return mode ? fail("the store's folder cannot hold its write-ahead log", false) : failDb();
    }
    // In WAL mode a commit that does not wait for the disk still survives a crash of the
    // process; only a power cut may take the last saves with it. Waiting for the disk at every
    // save made a save per hit some seventy times dearer than one save for all.
    if (!db_.execute("PRAGMA synchronous = NORMAL")) return failDb();
    checkpointer_ = std::make_unique<Checkpointer>(path_);
  }
  // A file cut short or overwritten may still pass the header check; its pages do not.
  auto check = db_.query("PRAGMA quick_check");
  if (!check) return failDb();
  if (check->empty() || Value(check->front().begin()->second).asString() != "ok") {
    return fail("the store file is damaged");
  }
  const std::string description = describe(model_);
  if (db_.tableExists(kModelTable)) {
    auto rows = db_.query("SELECT description FROM " + std::string(kModelTable));
    if (!rows) return failDb();
    if (rows->size() != 1 || Value((*rows)[0]["description"]).asString() != description) {
      return fail("the store file was made for another model");
    }
  } else if (forReading) {
    return fail("the file holds no store");
  } else {
    Transaction transaction(db_, Database::TransactionKind::Immediate);
    if (!transaction.isActive()) return failDb();
    if (!db_.execute("CREATE TABLE " + std::string(kModelTable) + " (description TEXT)") ||
        !db_.execute("INSERT INTO " + std::string(kModelTable) + " VALUES (?)",
                     Value::Array{description})) {
      return failDb();
    }
    for (const EntityDescription& entity : model_) {
      std::string sql = "CREATE TABLE " + sqlName(entity.name) + " (";
      for (size_t i = 0; i < entity.attributes.size(); ++i) {
        const AttributeDescription& a = entity.attributes[i];
        sql += (i ? ", " : "") + sqlName(a.name) + " " + std::string(columnType(a.type));
      }
      if (!db_.execute(sql + ")")) return failDb();
      for (const AttributeDescription& a : entity.attributes) {
        if (!a.indexed || a.unique) continue;
        if (!db_.execute("CREATE INDEX " + sqlName(entity.name + "_" + a.name) + " ON " +
                         sqlName(entity.name) + " (" + sqlName(a.name) + ")")) {
          return failDb();
        }
      }
    }
    if (!transaction.commit()) return failDb();
  }
  // A reader takes the rows as they are; the writers keep the rule below.
  if (forReading) return true;
  // Unique attributes: a file may hold several rows of one value from before the rule (or from
  // a writer that did not keep it); the latest row stands, and the index keeps it so.
  for (const EntityDescription& entity : model_) {
    for (const AttributeDescription& a : entity.attributes) {
      if (!a.unique) continue;
      const std::string table = sqlName(entity.name), column = sqlName(a.name);
      const std::string index = sqlName(entity.name + "_" + a.name + "_unique");
      if (!db_.execute("DELETE FROM " + table + " WHERE " + column +
                       " IS NOT NULL AND rowid NOT IN (SELECT max(rowid) FROM " + table +
                       " WHERE " + column + " IS NOT NULL GROUP BY " + column + ")") ||
          !db_.execute("CREATE UNIQUE INDEX IF NOT EXISTS " + index + " ON " + table + " (" +
                       column + ")")) {
        return failDb();
      }
    }
  }
  return true;
}

UnitOfWork& EntityStore::unitOfWork() {
  std::lock_guard lock(unitsMutex_);
  std::unique_ptr<UnitOfWork>& unit = units_[std::this_thread::get_id()];
  if (!unit) unit.reset(new UnitOfWork(*this));
  return *unit;
}

size_t EntityStore::unitCount() const {
  std::lock_guard lock(unitsMutex_);
  return units_.size();
}

}  // namespace platform
