#include "platform/ui/Pasteboard.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <utility>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UntrustedFiles.h"

namespace platform {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Pasteboard>, std::less<>> open;
};

Registry& registry() {
  static Registry* r = new Registry;  // pasteboards may be used by objects destroyed at exit
  return *r;
}

std::filesystem::path folder() {
  return Sandbox::deviceFolder() / DeviceFolder::kPasteboards;
}

// What a look or change bears, and what ends a wait for a lock early.
struct Bounds {
  std::mutex mutex;
  Pasteboard::Limits limits;
  std::function<bool()> giveUp;
};

Bounds& bounds() {
  static auto* b = new Bounds;  // pasteboards may be used by objects destroyed at exit
  return *b;
}

Pasteboard::Limits limits() {
  std::lock_guard lock(bounds().mutex);
  return bounds().limits;
}

// A name as a file name: letters, digits, '-', '_' and inner dots stay, every other byte is
// written as %XX, so no name can reach outside the folder or meet another's file.
std::string escapedName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || (c == '.' && i > 0);
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

using AccessHook = std::function<void(std::string_view, Pasteboard::Access)>;

std::mutex accessHookMutex;
AccessHook& accessHook() {
  static auto* hook = new AccessHook;
  return *hook;
}

void callAccessHook(std::string_view name, Pasteboard::Access access) {
  AccessHook hook;
  {
    std::lock_guard lock(accessHookMutex);
    hook = accessHook();
  }
  if (hook) hook(name, access);
}

// Why this thread's last try for a pasteboard's lock failed; empty after one that succeeded.
thread_local std::string lastLockFailure;

std::string fileName(std::string_view name) {
  return escapedName(name) + ".plist";
}

std::string lockFileName(std::string_view name) {
  return escapedName(name) + ".lock";
}

// The pasteboards' folder for a look: nullopt when it is not there yet or cannot be used (a
// folder on the way that is a link or no folder), which reads as no pasteboard at all.
std::optional<OpenFolder> folderToRead() {
  return DeviceFolder::open(DeviceFolder::kPasteboards, DeviceFolder::Use::kRead);
}

// The pasteboards' folder, and the lock of one pasteboard in it, held together: what is read and
// written under the lock is reached from that folder's descriptor.
struct Held {
  OpenFolder folder;
  LockedFile lock;
};

// The lock of the pasteboard `name`, waited for as the limits allow. A lock file that is no
// regular file (a link, a FIFO or a folder put in its place) is set aside as damaged and a new one
// made, and a pasteboards' folder (or device folder) that is a link is refused, so that taking
// the lock never opens or creates anything outside the device folder. nullopt when the folder
// cannot be made or used, the lock cannot be had in time or the wait was given up, the reason
// kept for Pasteboard::lastFailure.
std::optional<Held> takeLock(std::string_view name) {
  std::string& why = lastLockFailure;
  why.clear();
  std::string problem;
  std::optional<OpenFolder> pasteboards =
      DeviceFolder::open(DeviceFolder::kPasteboards, DeviceFolder::Use::kWrite, &problem);
  if (!pasteboards) {
    why = fmt::format("the device folder {} cannot be used: {}", Sandbox::deviceFolder().string(),
                      problem);
    return std::nullopt;
  }
  const std::string file = lockFileName(name);
  std::function<bool()> giveUp;
  {
    std::lock_guard lock(bounds().mutex);
    giveUp = bounds().giveUp;
  }
  const double limit = limits().lockWaitSeconds;
  for (int tries = 0; tries < 2; ++tries) {
    why.clear();
    std::optional<LockedFile> locked = openLockedFileWaiting(
        *pasteboards, file, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, limit, giveUp, 0644, &why);
    if (locked) return Held{std::move(*pasteboards), std::move(*locked)};
    const std::optional<struct stat> st = fileStatus(*pasteboards, file);
    if (!st || S_ISREG(st->st_mode)) return std::nullopt;
    if (!setDamagedFileAside(*pasteboards, file, "pasteboard lock " + std::string(name))) {
      why = pasteboards->pathOf(file).string() + " is no regular file and cannot be set aside";
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// `bytes` written as the pasteboard `name`'s file in `pasteboards`, when the readers take a file
// that large (else false, the reason kept for Pasteboard::lastFailure): a change none could read
// back is lost.
bool writePasteboardFile(const OpenFolder& pasteboards, std::string_view name,
                         const std::optional<Data>& bytes) {
  if (!bytes) return false;
  if (const uint64_t largest = limits().fileBytes; bytes->size() > largest) {
    lastLockFailure = fmt::format("the pasteboard {} would hold {}, more than the {} it takes",
                                  name, formatExactByteCount(bytes->size()), largest);
    return false;
  }
  return writeFileAtomicallyNoFollow(pasteboards, fileName(name), *bytes);
}

// The bytes of the pasteboard `name`'s file in `pasteboards`; nullopt with `missing` false when
// something is there that is no pasteboard's file to read (see readRegularFile).
std::optional<Data> readPasteboardFile(const OpenFolder& pasteboards, std::string_view name,
                                       bool& missing) {
  return readRegularFile(pasteboards, fileName(name), limits().fileBytes, nullptr, &missing);
}

}  // namespace

// The file: {"changeCount": n, "items": [{type: value, ...}, ...]}. Anything else is damage.
struct PasteboardFile {
  static std::optional<Data> serialize(int64_t changeCount,
                                       const std::vector<Pasteboard::Item>& items) {
    Value::Array list;
    list.reserve(items.size());
    for (const Pasteboard::Item& item : items) list.emplace_back(item);
    Value::Dictionary file;
    file.emplace("changeCount", changeCount);
    file.emplace("items", std::move(list));
    return serializePropertyList(Value(std::move(file)), PlistFormat::Binary);
  }

  static bool parse(const Data& bytes, int64_t& changeCount, std::vector<Pasteboard::Item>& items) {
    const std::optional<Value> file = parsePropertyList(bytes);
    if (!file || !file->isDictionary()) return false;
    const Value& count = (*file)["changeCount"];
    const Value::Array* list = (*file)["items"].arrayPtr();
    if (!count.isInteger() || *count.asInteger() < 0 || !list) return false;
    items.clear();
    for (const Value& item : *list) {
      if (!item.isDictionary()) return false;
      items.push_back(*item.dictionaryPtr());
    }
    changeCount = *count.asInteger();
    return true;
  }
};

Pasteboard::Pasteboard(std::string name, bool persistent)
    : name_(std::move(name)), persistent_(persistent) {}

std::filesystem::path Pasteboard::filePath(std::string_view name) {
  return folder() / fileName(name);
}

std::filesystem::path Pasteboard::lockFilePath(std::string_view name) {
  return folder() / lockFileName(name);
}

void Pasteboard::setLimitsForTesting(Limits newLimits) {
  std::lock_guard lock(bounds().mutex);
  bounds().limits = newLimits;
}

void Pasteboard::setLockWaitGiveUp(std::function<bool()> giveUp) {
  std::lock_guard lock(bounds().mutex);
  bounds().giveUp = std::move(giveUp);
}

void Pasteboard::setAccessHookForTesting(std::function<void(std::string_view name, Access)> hook) {
  std::lock_guard lock(accessHookMutex);
  accessHook() = std::move(hook);
}

std::shared_ptr<Pasteboard> Pasteboard::general() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto& board = r.open[std::string(kGeneralName)];
  if (!board) board.reset(new Pasteboard(std::string(kGeneralName), true));
  return board;
}

std::shared_ptr<Pasteboard> Pasteboard::withName(std::string_view name, bool create) {
  if (name.empty()) return nullptr;
  if (name == kGeneralName) return general();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.open.find(name); it != r.open.end()) return it->second;
  const std::optional<OpenFolder> pasteboards = folderToRead();
  const bool persistent = pasteboards && fileStatus(*pasteboards, fileName(name));
  if (!persistent && !create) return nullptr;
  std::shared_ptr<Pasteboard> board(new Pasteboard(std::string(name), persistent));
  r.open.emplace(std::string(name), board);
  return board;
}

void Pasteboard::removeWithName(std::string_view name) {
  if (name.empty() || name == kGeneralName) return;
  std::shared_ptr<Pasteboard> board;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.open.find(name); it != r.open.end()) {
      board = it->second;
      r.open.erase(it);
    }
  }
  if (board) {
    std::lock_guard lock(board->mutex_);
    board->persistent_ = false;
    board->memory_ = {};
  }
  // The lock file stays: another process may hold it, and a new one would not exclude it.
  if (!folderToRead()) return;
  if (const std::optional<Held> held = takeLock(name)) removeFile(held->folder, fileName(name));
}

std::string Pasteboard::lastFailure() {
  return lastLockFailure;
}

void Pasteboard::resetForTesting() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.open.clear();
}

bool Pasteboard::isPersistent() const {
  std::lock_guard lock(mutex_);
  return persistent_;
}

// The caller holds mutex_.
Pasteboard::State Pasteboard::read(const OpenFolder* locked) const {
  if (!persistent_) return memory_;
  State state;
  std::optional<OpenFolder> looked;
  if (!locked) {
    looked = folderToRead();
    if (!looked) return state;  // no folder yet, or none of the device's: empty
  }
  const OpenFolder& pasteboards = locked ? *locked : *looked;
  const std::string file = fileName(name_);
  bool missing = false;
  const std::optional<Data> bytes = readPasteboardFile(pasteboards, name_, missing);
  callAccessHook(name_, Access::kRead);
  if (missing) return state;  // none yet: empty
  if (bytes && PasteboardFile::parse(*bytes, state.changeCount, state.items)) return state;
  // A regular file of a size it takes that could not be read now (another user's, no descriptor
  // left) is no damage: it reads as empty and stays as it is.
  if (const std::optional<struct stat> st = fileStatus(pasteboards, file);
      !bytes && st && S_ISREG(st->st_mode) &&
      static_cast<uint64_t>(st->st_size) <= limits().fileBytes) {
    return state;
  }
  // Torn, foreign, too large or no regular file at all: set aside under the lock, unless a writer
  // has put a good file in its place meanwhile, and start empty. A process that only reads
  // leaves it, and takes no lock for that.
  const std::string what = "pasteboard " + name_;
  if (isOnlyReading()) {
    setDamagedFileAside(pasteboards, file, what);
    return {};
  }
  std::optional<Held> held;
  if (!locked) {
    held = takeLock(name_);
    if (!held) return {};
    if (auto again = readPasteboardFile(held->folder, name_, missing);
        again && PasteboardFile::parse(*again, state.changeCount, state.items)) {
      return state;
    }
  }
  const OpenFolder& underLock = locked ? *locked : held->folder;
  setDamagedFileAside(underLock, file, what);
  writeFileAtomicallyNoFollow(underLock, file, *PasteboardFile::serialize(0, {}));
  return {};
}

// The caller holds mutex_.
bool Pasteboard::write(const Change& change) {
  if (!persistent_) {
    std::optional<std::vector<Item>> items = change(memory_.items);
    if (!items) return true;
    if (!PasteboardFile::serialize(0, *items)) return false;  // a null cannot be kept
    memory_.items = std::move(*items);
    ++memory_.changeCount;
    return true;
  }
  const std::optional<Held> held = takeLock(name_);
  if (!held) return false;
  // Read under the lock, so that a change another process made in between is counted and seen
  // by `change`.
  const State current = read(&held->folder);
  const std::optional<std::vector<Item>> items = change(current.items);
  if (!items) return true;
  return writePasteboardFile(held->folder, name_,
                             PasteboardFile::serialize(current.changeCount + 1, *items));
}

bool Pasteboard::setPersistent(bool persistent) {
  std::lock_guard lock(mutex_);
  if (persistent == persistent_) return true;
  if (name_ == kGeneralName) return false;
  const std::optional<Held> held = takeLock(name_);
  if (!held) return false;
  if (persistent) {
    if (!writePasteboardFile(held->folder, name_,
                             PasteboardFile::serialize(memory_.changeCount, memory_.items))) {
      return false;
    }
    persistent_ = true;
    memory_ = {};
    return true;
  }
  State kept = read(&held->folder);
  if (!removeFile(held->folder, fileName(name_))) return false;
  memory_ = std::move(kept);
  persistent_ = false;
  return true;
}

int64_t Pasteboard::changeCount() const {
  std::lock_guard lock(mutex_);
  return read().changeCount;
}

std::vector<Pasteboard::Item> Pasteboard::items() const {
  std::lock_guard lock(mutex_);
  return read().items;
}

size_t Pasteboard::numberOfItems() const {
  return items().size();
}

bool Pasteboard::setItems(std::vector<Item> items) {
  return changeItems([&](const std::vector<Item>&) { return std::optional(std::move(items)); });
}

bool Pasteboard::changeItems(const Change& change) {
  bool persistent = false;
  bool done = false;
  {
    std::lock_guard lock(mutex_);
    persistent = persistent_;
    done = write(change);
  }
  if (persistent) callAccessHook(name_, Access::kChanged);
  return done;
}

std::vector<std::string> Pasteboard::pasteboardTypes() const {
  std::vector<std::string> types;
  const std::vector<Item> all = items();
  if (all.empty()) return types;
  for (const auto& [type, value] : all.front()) types.push_back(type);
  return types;
}

bool Pasteboard::containsPasteboardTypes(const std::vector<std::string>& types) const {
  const std::vector<Item> all = items();
  if (all.empty()) return false;
  for (const std::string& type : types) {
    if (all.front().count(type)) return true;
  }
  return false;
}

std::optional<Value> Pasteboard::valueForPasteboardType(std::string_view type) const {
  const std::vector<Item> all = items();
  if (all.empty()) return std::nullopt;
  auto it = all.front().find(type);
  if (it == all.front().end()) return std::nullopt;
  return it->second;
}

std::optional<Data> Pasteboard::dataForPasteboardType(std::string_view type) const {
  const std::optional<Value> value = valueForPasteboardType(type);
  if (!value) return std::nullopt;
  if (const Data* data = value->dataPtr()) return *data;
  if (const std::string* text = value->stringPtr()) return Data(text->begin(), text->end());
  return std::nullopt;
}

bool Pasteboard::setValue(Value value, std::string_view type) {
  Item item;
  item.emplace(std::string(type), std::move(value));
  return setItems({std::move(item)});
}

bool Pasteboard::setData(Data data, std::string_view type) {
  return setValue(Value(std::move(data)), type);
}

std::optional<std::string> Pasteboard::string() const {
  const std::optional<Value> value = valueForPasteboardType(kPlainTextType);
  if (!value) return std::nullopt;
  if (const std::string* text = value->stringPtr()) return *text;
  if (const Data* data = value->dataPtr()) return std::string(data->begin(), data->end());
  return std::nullopt;
}

bool Pasteboard::setString(std::string text) {
  return setValue(Value(std::move(text)), kPlainTextType);
}

}  // namespace platform
