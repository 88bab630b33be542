/*
 * Keeps hits and named properties as rows of a platform entity store and turns the platform's
 * failures into return values and an MAIError. The factories build the store object and open it;
 * dataStoreWithPath also takes the creation lock and replaces a damaged file. Each operation first
 * asks contextForThread for the calling thread's unit, then works on that unit inside guarded.
 * What comes back are MAIHit and MAIProperty handles, whose setters write to the row object and
 * not to the file, so a save has to follow on the same thread. After close the next operation
 * opens the store again.
 */
#include "sdk/analytics/MAIDataStore.h"

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "platform/db/StoreFile.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Sandbox.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {
namespace {

using platform::AttributeType;
using platform::EntityStoreError;

// Callers pass a null `error` when they do not want the reason. `value` is taken by value so that
// a temporary is moved into place.
void handBack(MAIError* error, MAIError value) {
  if (error) *error = std::move(value);
}

// The platform's code passes through unchanged, so a caller can tell a failed open from a refused
// save by the number alone.
MAIError fromStore(const EntityStoreError& e) {
  return MAIError::storeError(e.code, e.message);
}

// Answers both for a store that never opened and for one whose reopening failed. Nothing is logged
// with it, since the failed open has already written its own line.
MAIError notOpen() {
  return MAIError::storeError(EntityStoreError::kOperationFailed, "the store is not open");
}

// Runs `body`; an exception is logged as "<what>: <reason>" and answered with `failure` and the
// code `code`, so that none reaches the dispatcher.
template <typename T, typename Body>
T guarded(const char* what, int64_t code, MAIError* error, T failure, Body&& body,
          MAILogSite where = MAILogSite::current()) {
  try {
    return body();
  } catch (const std::exception& e) {
    // `what` goes to the log only; the caller's error carries the bare reason under the code its
    // operation chose, such as kSaveFailed for a save.
    MAILog::error(fmt::format("{}: {}", what, e.what()), where);
    handBack(error, MAIError::storeError(code, e.what()));
    return failure;
  }
}

std::optional<std::string> textOf(const platform::Value& value) {
  return value.asString();
}

}  // namespace

// ---- MAIHit, MAIProperty ----

std::optional<platform::Data> archiveHitParameters(const MAIParameters& params) {
  // An empty map still gives an archive, which reads back as an empty map. That keeps "no
  // parameters" apart from parameters that were not set.
  platform::Value::Dictionary dictionary;
  for (const auto& [name, value] : params) dictionary[name] = value;
  return platform::KeyedArchiver::archivedData(
      platform::ArchiveObject(platform::Value(dictionary)));
}

std::optional<MAIParameters> unarchiveHitParameters(std::span<const uint8_t> bytes,
                                                    std::string* error) {
  std::string why;
  const platform::ArchiveObject root = platform::KeyedUnarchiver::unarchiveObject(bytes, &why);
  // `dictionary` points into `value`, so `value` has to stay alive and unchanged until the loop
  // below is done.
  const std::optional<platform::Value> value = root.toValue();
  const platform::Value::Dictionary* dictionary = value ? value->dictionaryPtr() : nullptr;
  if (!dictionary) {
    // An archive can read well and still have another root, such as an array. `why` is then empty
    // and the reason is given here.
    if (error) *error = why.empty() ? "the archive holds no dictionary" : why;
    return std::nullopt;
  }
  MAIParameters params;
  for (const auto& [name, entry] : *dictionary) {
    const std::string* text = entry.stringPtr();
    // One entry that is not text rejects the whole archive, so no caller gets part of a hit's
    // parameters. An archived {"t": 1} ends here with "the value of t is not text".
    if (!text) {
      if (error) *error = "the value of " + name + " is not text";
      return std::nullopt;
    }
    params[name] = *text;
  }
  return params;
}

std::optional<MAIParameters> MAIHit::parameters() const {
  std::optional<platform::Data> data = parametersData();
  // Unset data is no failure and is not logged; only bytes that are there and do not read are.
  if (!data) return std::nullopt;
  std::string error;
  std::optional<MAIParameters> params = unarchiveHitParameters(*data, &error);
  if (!params) MAILog::error("Parameters deserialization exception: " + error);
  return params;
}

void MAIHit::setParameters(const std::optional<MAIParameters>& params) {
  std::optional<platform::Data> data;
  if (params) {
    data = archiveHitParameters(*params);
    if (!data) MAILog::error("Parameters serialization exception: the parameters do not archive");
  }
  // After a failed archive `data` is still unset, so this clears the row instead of leaving older
  // parameters under a hit that was meant to change. The model requires parametersData, so a save
  // refuses the row until it is set.
  setParametersData(std::move(data));
}

platform::Date MAIHit::timestamp() const {
  // The fallback covers a row fresh from addHit, which has no timestamp until its caller sets one.
  return object_->value("timestamp").asDate().value_or(platform::Date{});
}

void MAIHit::setTimestamp(platform::Date timestamp) {
  object_->setValue("timestamp", timestamp);
}

std::optional<platform::Data> MAIHit::parametersData() const {
  return object_->value("parametersData").asData();
}

void MAIHit::setParametersData(std::optional<platform::Data> data) {
  // A default-made Value clears the attribute. `data` is this function's own copy, so its bytes
  // can be moved out.
  object_->setValue("parametersData", data ? platform::Value(std::move(*data)) : platform::Value());
}

std::string MAIHit::dispatchUrl() const {
  return textOf(object_->value("dispatchUrl")).value_or("");
}

void MAIHit::setDispatchUrl(const std::string& url) {
  object_->setValue("dispatchUrl", url);
}

std::string MAIHit::maiVersion() const {
  return textOf(object_->value("maiVersion")).value_or("");
}

std::string MAIProperty::name() const {
  return textOf(object_->value("name")).value_or("");
}

// The model does not require "string" or "number", so both getters answer with an optional: a
// property that holds only a number has no text, which is not the same as an empty text.
std::optional<std::string> MAIProperty::string() const {
  return textOf(object_->value("string"));
}

void MAIProperty::setString(const std::optional<std::string>& value) {
  object_->setValue("string", value ? platform::Value(*value) : platform::Value());
}

std::optional<int64_t> MAIProperty::number() const {
  return object_->value("number").asInteger();
}

void MAIProperty::setNumber(std::optional<int64_t> value) {
  // The test is on the optional, not on the number: 0 is stored as 0, and only nullopt clears the
  // attribute.
  object_->setValue("number", value ? platform::Value(*value) : platform::Value());
}

std::string MAIProperty::maiVersion() const {
  return textOf(object_->value("maiVersion")).value_or("");
}

platform::AttributeDescription MAICoreDataUtil::attributeNamed(std::string name, AttributeType type,
                                                               bool indexed, bool required) {
  return platform::AttributeDescription{std::move(name), type, indexed, required, false};
}

// ---- MAIDataStore ----

const std::vector<platform::EntityDescription>& MAIDataStore::model() {
  // Built once, on the first call, which the language makes safe between threads. The vector is
  // never destroyed, so a store still in use while the process exits does not lose its model.
  static const auto* model = [] {
    using U = MAICoreDataUtil;
    platform::AttributeDescription name =
        U::attributeNamed("name", AttributeType::String, true, true);
    // One row per name: two "ClientId" rows made every later lookup of it fail, and with it
    // every start of the dispatcher, so a new row of a taken name updates that row instead.
    name.unique = true;
    // The attribute names must match the strings the accessors above read and write. Those marked
    // required are what a save insists on: addHit fills in maiVersion alone, so timestamp,
    // parametersData and dispatchUrl are the caller's to set first. The timestamp is indexed
    // because fetchHitsWithLimit sorts by it.
    return new std::vector<platform::EntityDescription>{
        {kHitEntity,
         {U::attributeNamed("timestamp", AttributeType::Date, true, true),
          U::attributeNamed("parametersData", AttributeType::Binary, false, true),
          U::attributeNamed("dispatchUrl", AttributeType::String, true, true),
          U::attributeNamed("maiVersion", AttributeType::String, true, true)}},
        {kPropertyEntity,
         {name, U::attributeNamed("string", AttributeType::String, false, false),
          U::attributeNamed("number", AttributeType::Integer64, false, false),
          U::attributeNamed("maiVersion", AttributeType::String, true, true)}},
    };
  }();
  return *model;
}

std::filesystem::path MAIDataStore::defaultPath() {
  return platform::Sandbox::library() / kFileName;
}

std::shared_ptr<MAIDataStore> MAIDataStore::create(const std::optional<std::filesystem::path>& path,
                                                   MAIError* error) {
  // The constructor is private, so std::make_shared cannot reach it. The result of the open is not
  // looked at here: the caller gets an object either way and asks isOpen().
  std::shared_ptr<MAIDataStore> store(new MAIDataStore(path, false));
  store->openPersistentStore(error);
  return store;
}

std::shared_ptr<MAIDataStore> MAIDataStore::createForReading(const std::filesystem::path& path,
                                                             MAIError* error) {
  // The read-only choice is kept in the object, so a store reopened after close() is again opened
  // for reading only.
  std::shared_ptr<MAIDataStore> store(new MAIDataStore(path, true));
  store->openPersistentStore(error);
  return store;
}

bool MAIDataStore::openPersistentStore(MAIError* error) {
  return guarded(
      "Exception raised in persistent store coordinator creation", EntityStoreError::kOpenFailed,
      error, false, [&] {
        EntityStoreError failure;
        // A failed open leaves store_ null, which is what isOpen() and contextForThread go by.
        store_ = forReading_
                     ? platform::EntityStore::openForReading(path_.value_or(""), model(), &failure)
                     : platform::EntityStore::open(path_.value_or(""), model(), &failure);
        if (store_) return true;
        // Kept past this call for dataStoreWithPath, which has to tell a file it may replace from
        // one that is only out of reach.
        fileDamaged_ = failure.fileDamaged;
        if (path_) {
          MAILog::error(fmt::format("Error opening database with path {}: {}", path_->string(),
                                    failure.message));
        } else {
          MAILog::error("Error opening in-memory database: " + failure.message);
        }
        handBack(error, fromStore(failure));
        return false;
      });
}

void MAIDataStore::close() {
  // This return also keeps closed_ false for a store that never opened; otherwise the next call
  // would try to open it instead of failing at once. A second close() ends here too and leaves
  // closed_ set by the first.
  if (!store_) return;
  // The last connection to close folds the log into the file and removes it.
  store_.reset();
  closed_ = true;
}

std::shared_ptr<MAIDataStore> MAIDataStore::dataStoreWithPath(
    const std::optional<std::filesystem::path>& path, MAIError* error) {
  // Without a file there is nothing to lock, check or set aside.
  if (!path) {
    std::shared_ptr<MAIDataStore> store = create(path, error);
    return store->isOpen() ? store : nullptr;
  }
  // For refusals that come before any open. Failures inside create() are logged and handed back by
  // openPersistentStore.
  auto refuse = [&](const std::string& why) -> std::shared_ptr<MAIDataStore> {
    MAILog::error(fmt::format("Error opening database with path {}: {}", path->string(), why));
    handBack(error, MAIError::storeError(EntityStoreError::kOpenFailed, why));
    return nullptr;
  };
  // Processes started together all make the store: each waits until the one before has made it
  // whole (or set a damaged one aside), so none takes a store half made for a damaged one, and
  // none makes its tables over another's.
  std::string why;
  // Held in a local until the function returns, so the check, the first open, the move and the
  // fresh store all fall within one turn. Letting go earlier would let another process find the
  // file missing or half made.
  const std::optional<platform::StoreCreationLock> lock =
      platform::StoreCreationLock::acquire(*path, &why);
  if (!lock) return refuse(why);
  // The file stays for whoever wants to look at it, out of the store's way, with the files
  // SQLite keeps beside it: left behind, a log or journal would be taken for the fresh store's
  // own, played back into it or removed. A file that is damaged in a way SQLite would mend
  // silently, dropping rows (a log whose header does not check), is found before SQLite sees it.
  const platform::StoreFileState found = platform::openStoreFile(*path, kFileRules);
  if (found.kind == platform::StoreFileState::Kind::kUnusable) return refuse(found.reason);
  if (found.kind != platform::StoreFileState::Kind::kDamaged) {
    std::shared_ptr<MAIDataStore> store = create(path, error);
    if (store->isOpen()) return store;
    // Only a file that cannot be the store is moved: one that is merely out of reach (a folder
    // that cannot be written, another process's lock) is left as it is.
    std::error_code ec;
    // Both conditions must hold before the file is moved. The overload with `ec` does not throw
    // and answers false when the path cannot be examined, which leaves the file alone. `error` was
    // already filled by create().
    if (!store->fileDamaged_ || !std::filesystem::is_regular_file(*path, ec)) return nullptr;
  }
  // The person running the app is told as of any other file of the home; the log is the
  // library's.
  const std::optional<std::filesystem::path> aside =
      platform::keepDamagedStoredFile(*path, kFileRules);
  if (!aside) return nullptr;
  MAILog::error(fmt::format("Store file {} could not be opened and was set aside as {}",
                            path->string(), aside->string()));
  // The damaged file is out of the way, so this open makes a new one. A failure now is final:
  // nothing is set aside twice in one call.
  std::shared_ptr<MAIDataStore> store = create(path, error);
  return store->isOpen() ? store : nullptr;
}

std::shared_ptr<MAIDataStore> MAIDataStore::inMemoryDataStore(MAIError* error) {
  std::shared_ptr<MAIDataStore> store = create(std::nullopt, error);
  return store->isOpen() ? store : nullptr;
}

platform::UnitOfWork* MAIDataStore::contextForThread(MAIError* error) {
  // The flag is cleared before the attempt, so a reopening is tried once per close(). If it fails,
  // this call and later ones answer with notOpen(), and the log keeps the reason.
  if (!store_ && std::exchange(closed_, false)) openPersistentStore(error);
  if (!store_) {
    handBack(error, notOpen());
    return nullptr;
  }
  const size_t before = store_->unitCount();
  platform::UnitOfWork& unit = store_->unitOfWork();
  // Warns only on the call that adds a further unit. The first thread takes the count from 0 to 1
  // and is silent, a second takes it from 1 to 2 and is logged, and its later calls find 2 before
  // and after and stay silent.
  if (store_->unitCount() > 1 && store_->unitCount() != before) {
    MAILog::debug(
        "Warning: more than one thread accessing data store. Unexpected behavior may "
        "occur.");
  }
  return &unit;
}

int64_t MAIDataStore::entityCount(const std::string& entity, MAIError* error) {
  platform::UnitOfWork* unit = contextForThread(error);
  if (!unit) return -1;
  // The type is spelled out because T would otherwise be deduced as int from -1 and narrow the
  // count. The fetches below name theirs for a like reason: std::nullopt would give its own type.
  return guarded<int64_t>(
      "Exception raised in fetch count", EntityStoreError::kOperationFailed, error, -1,
      [&]() -> int64_t {
        EntityStoreError failure;
        std::optional<int64_t> count = unit->count(entity, &failure);
        if (count) return *count;
        MAILog::error(fmt::format("Failed to count {} entity: {}", entity, failure.message));
        handBack(error, fromStore(failure));
        return -1;
      });
}

std::optional<std::vector<MAIHit>> MAIDataStore::fetchHitsWithLimit(unsigned limit,
                                                                    MAIError* error) {
  platform::UnitOfWork* unit = contextForThread(error);
  if (!unit) return std::nullopt;
  using Result = std::optional<std::vector<MAIHit>>;
  return guarded<Result>(
      "Exception raised in hit fetch", EntityStoreError::kOperationFailed, error, std::nullopt,
      [&]() -> Result {
        EntityStoreError failure;
        // The limit applies to the sorted rows: with stamps 30, 10 and 20 stored, a limit of 1
        // gives the hit of 10.
        auto objects =
            unit->fetch({.entity = kHitEntity, .sortBy = "timestamp", .limit = limit}, &failure);
        if (!objects) {
          MAILog::error("Failed to query hits: " + failure.message);
          handBack(error, fromStore(failure));
          return std::nullopt;
        }
        std::vector<MAIHit> hits;
        for (auto& object : *objects) hits.push_back(MAIHit(std::move(object)));
        return hits;
      });
}

std::optional<MAIHit> MAIDataStore::addHit(MAIError* error) {
  platform::UnitOfWork* unit = contextForThread(error);
  if (!unit) return std::nullopt;
  return guarded<std::optional<MAIHit>>(
      "Exception raised in hit insertion", EntityStoreError::kOperationFailed, error, std::nullopt,
      [&]() -> std::optional<MAIHit> {
        EntityStoreError failure;
        platform::EntityObjectPtr object = unit->insert(kHitEntity, &failure);
        if (!object) {
          handBack(error, fromStore(failure));
          return std::nullopt;
        }
        // Set here because MAIHit has no setter for the version, and the model requires it.
        object->setValue("maiVersion", std::string(kMAIStoreVersion));
        return MAIHit(std::move(object));
      });
}

std::optional<MAIProperty> MAIDataStore::propertyForName(const std::string& name,
                                                         bool createIfNeeded, MAIError* error) {
  platform::UnitOfWork* unit = contextForThread(error);
  if (!unit) return std::nullopt;
  using Result = std::optional<MAIProperty>;
  return guarded<Result>(
      "Exception raised in property fetch", EntityStoreError::kOperationFailed, error, std::nullopt,
      [&]() -> Result {
        EntityStoreError failure;
        // No limit is set, so a name with more than one row shows up as such below instead of one
        // row being picked unnoticed.
        auto found = unit->fetch({.entity = kPropertyEntity, .equals = {{"name", name}}}, &failure);
        if (!found) {
          MAILog::error(fmt::format("Failed to query property {}: {}", name, failure.message));
          handBack(error, fromStore(failure));
          return std::nullopt;
        }
        if (found->size() == 1) return MAIProperty(found->front());
        if (found->size() > 1) {
          MAILog::error(fmt::format("Found {} properties named {}", found->size(), name));
          return std::nullopt;
        }
        // Absence is an ordinary answer: nothing is logged, and `error` keeps what the caller had
        // in it.
        if (!createIfNeeded) return std::nullopt;
        platform::EntityObjectPtr object = unit->insert(kPropertyEntity, &failure);
        if (!object) {
          MAILog::error("Exception raised in property insertion: " + failure.message);
          handBack(error, fromStore(failure));
          return std::nullopt;
        }
        // The name must be on the row before it is handed out: MAIProperty offers no way to set it
        // later, and the model requires it.
        object->setValue("name", name);
        object->setValue("maiVersion", std::string(kMAIStoreVersion));
        return MAIProperty(std::move(object));
      });
}

std::optional<std::vector<MAIProperty>> MAIDataStore::fetchProperties(MAIError* error) {
  platform::UnitOfWork* unit = contextForThread(error);
  if (!unit) return std::nullopt;
  using Result = std::optional<std::vector<MAIProperty>>;
  return guarded<Result>("Exception raised in property fetch", EntityStoreError::kOperationFailed,
                         error, std::nullopt, [&]() -> Result {
                           EntityStoreError failure;
                           // No order is asked for, so callers must not rely on one.
                           auto objects = unit->fetch({.entity = kPropertyEntity}, &failure);
                           if (!objects) {
                             MAILog::error("Failed to query properties: " + failure.message);
                             handBack(error, fromStore(failure));
                             return std::nullopt;
                           }
                           std::vector<MAIProperty> properties;
                           for (auto& o : *objects) properties.push_back(MAIProperty(std::move(o)));
                           return properties;
                         });
}

void MAIDataStore::deleteObject(const platform::EntityObjectPtr& object) {
  deleteObjects({object});
}

void MAIDataStore::deleteObjects(const std::vector<platform::EntityObjectPtr>& objects) {
  platform::UnitOfWork* unit = contextForThread();
  if (!unit) return;
  for (const auto& object : objects) {
    // Each object has its own guard, so an exception on one is logged and the rest are still
    // removed. The caller learns of it from the log alone.
    guarded<bool>("Exception raised in hit deletion", EntityStoreError::kOperationFailed, nullptr,
                  false, [&] {
                    unit->remove(object);
                    return true;
                  });
  }
}

bool MAIDataStore::deleteAll(const std::string& entity, MAIError* error) {
  platform::UnitOfWork* unit = contextForThread(error);
  if (!unit) return false;
  return guarded(
      "Exception raised in entity deletion", EntityStoreError::kOperationFailed, error, false, [&] {
        EntityStoreError failure;
        // Removes the rows in this thread's unit only; the file keeps them until save().
        if (unit->removeAll(entity, &failure)) return true;
        MAILog::error(
            fmt::format("Failed to query {} entity for deletion: {}", entity, failure.message));
        handBack(error, fromStore(failure));
        return false;
      });
}

bool MAIDataStore::hasChanges() {
  platform::UnitOfWork* unit = contextForThread();
  if (!unit) return false;
  // False also stands for a store that is not open or a check that threw, so it does not prove
  // that the work was saved.
  return guarded("Exception raised in hasChanges", EntityStoreError::kOperationFailed, nullptr,
                 false, [&] { return unit->hasChanges(); });
}

bool MAIDataStore::save(MAIError* error) {
  platform::UnitOfWork* unit = contextForThread(error);
  if (!unit) return false;
  return guarded("Exception raised in save", EntityStoreError::kSaveFailed, error, false, [&] {
    EntityStoreError failure;
    // A refused save is handed back without a log line, and the unit keeps its changes: with a hit
    // that lacks its parameters, hasChanges() is still true afterwards.
    if (unit->save(&failure)) return true;
    handBack(error, fromStore(failure));
    return false;
  });
}

}  // namespace tidora
