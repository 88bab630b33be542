// Pasteboards, as the phone kept them for every app on the device: the general one, and named
// ones that an app opens by name. Each holds a list of items, every item a value per type (a
// uniform type identifier such as "public.utf8-plain-text"), and counts its changes.
//
// The general pasteboard and the named ones made persistent live in the device folder
// (Sandbox::deviceFolder(), outside every app's home) as one property list each, so that other
// processes, and this one after a restart, find them. Every change is written atomically under
// a lock on the pasteboard, so two processes writing at once never tear the file or lose a
// change count; every read sees the file as the last writer left it. A file that cannot be read
// (torn, damaged, not a pasteboard) is set aside beside it and the pasteboard starts empty. The
// folder is every app's, so what stands there is not trusted: a pasteboard's file or lock that
// is a link, a FIFO or anything but a regular file, or a file too large for a pasteboard, is set
// aside the same way without being followed, waited on or read, and no wait for a lock lasts
// forever (Limits). Every look and change opens the device folder and its Pasteboards folder
// once (DeviceFolder), refusing either when it is a link, and reaches the files from there, so
// a link put in place of a folder meanwhile is never followed: such a folder reads as no
// pasteboard and takes no change. A named pasteboard that is not persistent lives in this
// process only, until it is removed or the process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

class OpenFolder;

class Pasteboard {
 public:
  // One item: its value for each type it offers.
  using Item = Value::Dictionary;

  // The general pasteboard's name; withName with it answers the general pasteboard.
  static constexpr std::string_view kGeneralName = "general";
  // The type of plain text.
  static constexpr std::string_view kPlainTextType = "public.utf8-plain-text";

  // The general pasteboard, always persistent. Any thread.
  static std::shared_ptr<Pasteboard> general();
  // The pasteboard named `name`: one this process has open, else a persistent one of the
  // device, else, with `create`, a new one that is not persistent. nullptr when there is none
  // and `create` is false, and for an empty name. One object per name in a process. Any thread.
  static std::shared_ptr<Pasteboard> withName(std::string_view name, bool create);
  // Removes the pasteboard named `name`: its file, if persistent, and this process's hold on it.
  // The general pasteboard cannot be removed. Any thread.
  static void removeWithName(std::string_view name);
  // Forgets every pasteboard this process has open, as a restart of the process would: the
  // pasteboards that are not persistent are gone. Tests.
  static void resetForTesting();

  Pasteboard(const Pasteboard&) = delete;
  Pasteboard& operator=(const Pasteboard&) = delete;

  const std::string& name() const { return name_; }
  bool isPersistent() const;
  // A persistent pasteboard is written to the device folder at once and kept there; one made
  // not persistent again has its file removed and keeps its items in this process. The general
  // pasteboard stays persistent. False when the file cannot be written or removed.
  bool setPersistent(bool persistent);

  // Goes up by one with every change of the items, whichever process made it.
  int64_t changeCount() const;

  std::vector<Item> items() const;
  size_t numberOfItems() const;
  // Replaces every item. False, changing nothing, when a value cannot be kept (a null) or a
  // persistent pasteboard's file cannot be written.
  bool setItems(std::vector<Item> items);
  // A change that depends on what the pasteboard holds, in one step: `change` is handed the
  // items as they are and answers the items to write, or nullopt to leave them. The pasteboard's
  // lock (for a persistent one, the lock file beside its file, which every process takes) is
  // held from the read to the write, so no other writer comes in between and nothing it wrote is
  // overwritten unseen. `change` must not use this pasteboard itself. True when written or left;
  // false, changing nothing, as setItems.
  using Change = std::function<std::optional<std::vector<Item>>(const std::vector<Item>&)>;
  bool changeItems(const Change& change);

  // The types the first item offers, and whether it offers any of `types`.
  std::vector<std::string> pasteboardTypes() const;
  bool containsPasteboardTypes(const std::vector<std::string>& types) const;

  // The first item's value for `type`; nullopt when it has none.
  std::optional<Value> valueForPasteboardType(std::string_view type) const;
  // The first item's bytes for `type`: its data, or the UTF-8 of its text; nullopt for none or
  // a value of another kind.
  std::optional<Data> dataForPasteboardType(std::string_view type) const;
  // Replaces every item with one that offers `value` (or `data`) as `type`; false as setItems.
  bool setValue(Value value, std::string_view type);
  bool setData(Data data, std::string_view type);

  // The plain text of the first item, and its replacement by one item of text.
  std::optional<std::string> string() const;
  bool setString(std::string text);

  // Where the persistent pasteboard named `name` is kept, and the file whose lock guards it.
  // Any thread.
  static std::filesystem::path filePath(std::string_view name);
  static std::filesystem::path lockFilePath(std::string_view name);

  // What a look at or change of a persistent pasteboard bears: the longest wait for the
  // pasteboard's lock while another holder keeps it (the look or change then fails as one that
  // cannot write), and the largest file it reads (a larger one is set aside as damaged, unread)
  // or writes (a change that would make one fails).
  struct Limits {
    double lockWaitSeconds = 10;
    // A chat message's picture (10 MiB at most) and its thumbnail, with room to spare.
    uint64_t fileBytes = 16 << 20;
  };
  static void setLimitsForTesting(Limits limits);
  // Asked between the tries of a wait for a pasteboard's lock: true ends the wait as the limit
  // would (the command line installs one that answers true once a stop signal came). nullptr
  // for none. Any thread.
  static void setLockWaitGiveUp(std::function<bool()> giveUp);
  // Why this thread's last look or change of a persistent pasteboard could not have its lock
  // (its folder cannot be made or is a link, the lock stayed with another holder past the limit,
  // the wait was given up) or whose file would be larger than the readers take, for a caller to
  // say; empty when the last one had its lock.
  static std::string lastFailure();

  // Called with the pasteboard's name after every read of a persistent pasteboard's file
  // (kRead; the reader may hold the lock) and after every change of one (kChanged; the lock is
  // released); nullptr for none. Tests, to see what a reader holds at that moment, and to play
  // another process at it.
  enum class Access { kRead, kChanged };
  static void setAccessHookForTesting(std::function<void(std::string_view name, Access)> hook);

 private:
  struct State {
    int64_t changeCount = 0;
    std::vector<Item> items;
  };

  Pasteboard(std::string name, bool persistent);
  // The items as they are now: the file's for a persistent pasteboard (`locked` the pasteboards'
  // folder when the caller holds the pasteboard's file lock, taken in it), else this process's.
  State read(const OpenFolder* locked = nullptr) const;
  // Changes the items under the pasteboard's lock to what `change` answers for the items as
  // they are; false when the file cannot be written.
  bool write(const Change& change);

  const std::string name_;
  mutable std::mutex mutex_;
  bool persistent_;
  State memory_;  // the pasteboard that is not persistent
};

}  // namespace platform
