#include "platform/foundation/StoredFile.h"

#include <errno.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

struct HeldStoredFiles {
  std::mutex mutex;
  std::vector<fs::path> held;  // as met, for the lines and storedFilesNotRead
  std::vector<fs::path> keys;  // the same, absolute and normal, for comparing
  std::function<int(const fs::path&)> fault;
};

HeldStoredFiles& heldStoredFiles() {
  static auto* state = new HeldStoredFiles;  // writers may run while statics are destroyed
  return *state;
}

// One spelling per file, so that "./x" and "/home/x" hold the same writes back.
fs::path keyOf(const fs::path& path) {
  std::error_code ignored;
  fs::path absolute = fs::absolute(path, ignored);
  return (absolute.empty() ? path : absolute).lexically_normal();
}

// Records `path` as refused; true when it was not yet (the line is then said).
bool holdStoredFile(const fs::path& path) {
  HeldStoredFiles& state = heldStoredFiles();
  const fs::path key = keyOf(path);
  std::lock_guard lock(state.mutex);
  if (std::find(state.keys.begin(), state.keys.end(), key) != state.keys.end()) return false;
  state.keys.push_back(key);
  state.held.push_back(path);
  return true;
}

int injectedFault(const fs::path& path) {
  HeldStoredFiles& state = heldStoredFiles();
  std::lock_guard lock(state.mutex);
  return state.fault ? state.fault(path) : 0;
}

}  // namespace

StoredFile refuseStoredFile(const fs::path& path, const StoredFileRules& rules,
                            std::string reason) {
  if (holdStoredFile(path)) {
    fmt::print(stderr, "{}: the {} file cannot be used: {}; it is left as it is\n",
               program_invocation_short_name, rules.what, reason);
  }
  StoredFile file;
  file.state = StoredFile::State::kRefused;
  file.reason = std::move(reason);
  return file;
}

StoredFile lookAtStoredFile(const fs::path& path, const StoredFileRules& rules, size_t headBytes) {
  StoredFile file;
  if (const int fault = injectedFault(path); fault != 0) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      file.state = StoredFile::State::kRefused;
      file.reason = "open " + path.string() + ": " + std::strerror(fault);
      return file;
    }
  }
  bool missing = false;
  std::optional<Data> bytes =
      readRegularFile(path, rules.maxBytes, &file.reason, &missing, rules.links, headBytes);
  if (bytes) {
    file.state = StoredFile::State::kRead;
    file.bytes = std::move(*bytes);
  } else if (missing) {
    file.reason.clear();
  } else {
    file.state = StoredFile::State::kRefused;
  }
  return file;
}

StoredFile openStoredFile(const fs::path& path, const StoredFileRules& rules) {
  StoredFile file = lookAtStoredFile(path, rules, SIZE_MAX);
  if (file.refused()) return refuseStoredFile(path, rules, std::move(file.reason));
  return file;
}

std::optional<fs::path> keepDamagedStoredFile(const fs::path& path, const StoredFileRules& rules) {
  // A store that falls back on the copy the app ships reads that one the same way; moving it
  // would take it from every later run (and the bundle is not the store's to change).
  if (isShippedPath(path)) {
    fmt::print(stderr,
               "{}: the {} file {} cannot be read; it ships with the app and is left as it is\n",
               program_invocation_short_name, rules.what, path.string());
    return std::nullopt;
  }
  return setDamagedFileAside(path, rules.what, rules.keeping);
}

std::optional<Value> readStoredPropertyList(const fs::path& path, const StoredFileRules& rules,
                                            Value::Type root) {
  return readStoredFile(path, rules, [root](std::span<const uint8_t> bytes) {
    std::optional<Value> parsed = parsePropertyList(bytes);
    if (parsed && parsed->type() != root) parsed.reset();
    return parsed;
  });
}

std::optional<Value::Dictionary> readStoredDictionary(const fs::path& path,
                                                      const StoredFileRules& rules) {
  std::optional<Value> read = readStoredPropertyList(path, rules, Value::Type::Dictionary);
  if (!read) return std::nullopt;
  return std::move(*read->dictionaryPtr());
}

std::vector<fs::path> storedFilesNotRead() {
  HeldStoredFiles& state = heldStoredFiles();
  std::lock_guard lock(state.mutex);
  return state.held;
}

bool isStoredFileHeld(const fs::path& path, std::string* reason) {
  HeldStoredFiles& state = heldStoredFiles();
  {
    std::lock_guard lock(state.mutex);
    if (state.keys.empty()) return false;  // the common case: no path to work out
  }
  const fs::path key = keyOf(path);
  {
    std::lock_guard lock(state.mutex);
    if (std::find(state.keys.begin(), state.keys.end(), key) == state.keys.end()) return false;
  }
  // Once nothing is there (the user moved it away), a new file loses nothing.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (reason) *reason = path.string() + " could not be read, and is left as it is";
  return true;
}

void forgetStoredFilesNotRead() {
  HeldStoredFiles& state = heldStoredFiles();
  std::lock_guard lock(state.mutex);
  state.held.clear();
  state.keys.clear();
}

void setStoredFileFaultForTesting(std::function<int(const fs::path&)> fault) {
  HeldStoredFiles& state = heldStoredFiles();
  std::lock_guard lock(state.mutex);
  state.fault = std::move(fault);
}

}  // namespace platform
