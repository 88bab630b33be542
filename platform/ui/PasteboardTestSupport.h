// Another process of the device on a persistent pasteboard, played in a test: its steps write
// the pasteboard's file under the pasteboard's lock file, as the pasteboard code of any process
// does, at the first moment a real process could. That moment is a look or a change of this
// process's pasteboard while the lock is free; while this process holds the lock the step
// waits, as a real one would block on the lock, until the lock is free again. It also counts the
// looks this process made at the pasteboard without holding its lock. Included by tests only.
#pragma once

#include <fcntl.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Pasteboard.h"

namespace platform::testing {

class OtherPasteboardProcess {
 public:
  explicit OtherPasteboardProcess(std::string name) : name_(std::move(name)) {
    createDirectories(Pasteboard::lockFilePath(name_).parent_path());
    Pasteboard::setAccessHookForTesting(
        [this](std::string_view name, Pasteboard::Access access) { onAccess(name, access); });
  }
  ~OtherPasteboardProcess() { Pasteboard::setAccessHookForTesting(nullptr); }
  OtherPasteboardProcess(const OtherPasteboardProcess&) = delete;
  OtherPasteboardProcess& operator=(const OtherPasteboardProcess&) = delete;

  using Items = std::vector<Pasteboard::Item>;
  // Queues a step: the other process changes the pasteboard's items to what `change` answers
  // for them, in one step under the lock.
  void changeItems(std::function<Items(Items)> change) {
    steps_.push_back([this, change = std::move(change)] { write(change); });
  }
  // Queues a step: the other process replaces the pasteboard's items by `items`.
  void setItems(Items items) {
    changeItems([items = std::move(items)](const Items&) { return items; });
  }
  bool done() const { return steps_.empty(); }
  // The looks at the pasteboard's file this process made without holding the lock, since the
  // last call.
  int takeLooksOutsideTheLock() { return std::exchange(looksOutsideTheLock_, 0); }

 private:
  void onAccess(std::string_view name, Pasteboard::Access access) {
    if (name != name_ || running_) return;
    // Another descriptor's lock attempt fails while this process holds the lock.
    auto free = LockedFile::open(Pasteboard::lockFilePath(name_), O_RDWR | O_CREAT);
    if (!free) return;
    if (access == Pasteboard::Access::kRead) ++looksOutsideTheLock_;
    free.reset();
    running_ = true;
    while (!steps_.empty()) {
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step();
    }
    running_ = false;
  }

  // The file as the pasteboard code reads and writes it: {"changeCount": n, "items": [...]}.
  void write(const std::function<Items(Items)>& change) {
    auto locked =
        LockedFile::open(Pasteboard::lockFilePath(name_), O_RDWR | O_CREAT, LockedFile::Wait::kYes);
    const std::filesystem::path path = Pasteboard::filePath(name_);
    int64_t count = 0;
    Items items;
    if (auto bytes = readFile(path)) {
      if (auto file = parsePropertyList(*bytes); file && (*file)["changeCount"].isInteger()) {
        count = *(*file)["changeCount"].asInteger();
        if (const Value::Array* list = (*file)["items"].arrayPtr()) {
          for (const Value& item : *list) {
            if (item.isDictionary()) items.push_back(*item.dictionaryPtr());
          }
        }
      }
    }
    items = change(std::move(items));
    Value::Array list(items.begin(), items.end());
    Value::Dictionary file{{"changeCount", count + 1}, {"items", std::move(list)}};
    writeFileAtomically(path, *serializePropertyList(Value(std::move(file)), PlistFormat::Binary));
  }

  const std::string name_;
  std::deque<std::function<void()>> steps_;
  int looksOutsideTheLock_ = 0;
  bool running_ = false;
};

}  // namespace platform::testing
