#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"

#include <utility>
#include <vector>

#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

namespace tidora {
namespace {

using platform::Data;
using platform::Pasteboard;
using platform::Value;

// What the general pasteboard held before the last send replaced it; nullopt when no send is
// waiting for its put-back.
std::optional<std::vector<Pasteboard::Item>>& keptGeneralItems() {
  static std::optional<std::vector<Pasteboard::Item>> kept;
  return kept;
}

// The user's items a send displaced, also kept in the device folder until they are put back: a
// run ended without its ending (SIGKILL, a crash, the machine stopping) leaves them there for
// the next run's exchange to put back (putBackItemsOfAnEndedRun).
constexpr char kKeptItemsPasteboardName[] = "natter_kept";

// Writes `items` to the device folder's keep, synced before it answers true.
bool keepInDeviceFolder(const std::vector<Pasteboard::Item>& items) {
  std::shared_ptr<Pasteboard> keep = Pasteboard::withName(kKeptItemsPasteboardName, true);
  if (!keep) return false;
  if (keep->isPersistent()) return keep->setItems(items);
  return keep->setItems(items) && keep->setPersistent(true);
}

void forgetDeviceFolderKeep() {
  Pasteboard::removeWithName(kKeptItemsPasteboardName);
}

std::shared_ptr<Pasteboard> persistentPasteboard(const std::string& name) {
  std::shared_ptr<Pasteboard> board = Pasteboard::withName(name, true);
  if (!board || !board->setPersistent(true)) return nullptr;
  return board;
}

// The bytes an item offers for "content": its data, or the UTF-8 of its text; nullopt for none.
std::optional<Data> contentBytes(const Pasteboard::Item& item) {
  auto it = item.find(NTCommunicate::kContentType);
  if (it == item.end()) return std::nullopt;
  if (const Data* data = it->second.dataPtr()) return *data;
  if (const std::string* text = it->second.stringPtr()) return Data(text->begin(), text->end());
  return std::nullopt;
}

// The property list in the first item's "content", of whatever kind; nullopt when the item is
// missing or is not a property list.
std::optional<Value> content(const std::vector<Pasteboard::Item>& items) {
  if (items.empty()) return std::nullopt;
  return NatterApiUtil::propertyListFromData(contentBytes(items.front()));
}

std::optional<Value> content(const Pasteboard& board) {
  return content(board.items());
}

Pasteboard::Item contentItem(Data bytes) {
  return Pasteboard::Item{{std::string(NTCommunicate::kContentType), Value(std::move(bytes))}};
}

// True when an item offers a type the transport does not write: something the user copied.
bool isUsersItem(const Pasteboard::Item& item) {
  for (const auto& [type, value] : item) {
    if (type != NTCommunicate::kContentType) return true;
  }
  return false;
}

std::vector<Pasteboard::Item> usersItems(const std::vector<Pasteboard::Item>& items) {
  std::vector<Pasteboard::Item> kept;
  for (const Pasteboard::Item& item : items) {
    if (isUsersItem(item)) kept.push_back(item);
  }
  return kept;
}

// The items once the first one, whose content was read, is taken: the items after it stay (the
// user's, put back while the exchange went on); with none after it, one empty content is left.
std::vector<Pasteboard::Item> withoutTheFirst(const std::vector<Pasteboard::Item>& items) {
  std::vector<Pasteboard::Item> rest(items.begin() + 1, items.end());
  if (rest.empty()) rest.push_back(contentItem(Data{}));
  return rest;
}

std::optional<Value> entry(const std::optional<Value::Dictionary>& all, const std::string& appId) {
  if (!all) return std::nullopt;
  auto it = all->find(appId);
  if (it == all->end()) return std::nullopt;
  return it->second;
}

// The wire object of an entry, null when the entry is none or not a dictionary.
std::shared_ptr<NTCommunicateData> wireObject(const std::optional<Value>& entry) {
  const Value::Dictionary* dictionary = entry ? entry->dictionaryPtr() : nullptr;
  if (!dictionary) return nullptr;
  return std::make_shared<NTCommunicateData>(*dictionary);
}

}  // namespace

std::shared_ptr<Pasteboard> NTCommunicate::getDataPasteboard() {
  return persistentPasteboard(getDataPasteboardName());
}

std::shared_ptr<Pasteboard> NTCommunicate::getFilePasteboard() {
  return persistentPasteboard(getFilePasteboardName());
}

std::shared_ptr<Pasteboard> NTCommunicate::getDataPasteboardForiOS7Plus() {
  return Pasteboard::general();
}

std::optional<Value::Dictionary> NTCommunicate::propertyListForAllApp() {
  std::shared_ptr<Pasteboard> board = getDataPasteboard();
  if (!board) return std::nullopt;
  std::optional<Value> list = content(*board);
  if (!list || !list->isDictionary()) return std::nullopt;
  return std::move(*list->dictionaryPtr());
}

std::optional<Value::Dictionary> NTCommunicate::propertyListForAllAppForiOS7Plus() {
  std::shared_ptr<Pasteboard> board = getDataPasteboardForiOS7Plus();
  // Read and taken in one step: an item another process puts there meanwhile (the user's
  // copied items, put back) is neither read as the exchange nor emptied.
  std::optional<Value> list;
  board->changeItems([&](const std::vector<Pasteboard::Item>& items)
                         -> std::optional<std::vector<Pasteboard::Item>> {
    list = content(items);
    if (!list) return std::nullopt;
    return withoutTheFirst(items);
  });
  if (!list || !list->isDictionary()) return std::nullopt;
  return std::move(*list->dictionaryPtr());
}

std::optional<Value> NTCommunicate::propertyListForAppID(const std::optional<std::string>& appId) {
  if (!appId) return std::nullopt;
  std::shared_ptr<Pasteboard> board = getDataPasteboard();
  if (!board) return std::nullopt;
  std::optional<Value> taken;
  // In one step, so that an entry another app's process adds meanwhile is not written over.
  board->changeItems([&](const std::vector<Pasteboard::Item>& items)
                         -> std::optional<std::vector<Pasteboard::Item>> {
    std::optional<Value> list = content(items);
    if (!list) return std::nullopt;
    Value::Dictionary* all = list->dictionaryPtr();
    if (!all) return std::vector{contentItem(Data{})};
    auto it = all->find(*appId);
    if (it == all->end()) return std::nullopt;
    taken = std::move(it->second);
    all->erase(it);
    // Only this app's entry is taken: the others wait for their own apps.
    if (all->empty()) return std::vector{contentItem(Data{})};
    std::optional<Data> bytes = NatterApiUtil::dataFromPropertyList(*list);
    if (!bytes) return std::nullopt;
    return std::vector{contentItem(std::move(*bytes))};
  });
  return taken;
}

std::optional<Value> NTCommunicate::propertyListForAppIDForiOS7Plus(
    const std::optional<std::string>& appId) {
  if (!appId) return std::nullopt;
  return entry(propertyListForAllAppForiOS7Plus(), *appId);
}

bool NTCommunicate::setPropertyList(const Value::Dictionary& dictionary,
                                    const std::optional<std::string>& appId) {
  if (!appId) return false;
  std::shared_ptr<Pasteboard> board = getDataPasteboard();
  if (!board) return false;
  bool stored = false;
  const bool written = board->changeItems([&](const std::vector<Pasteboard::Item>& items)
                                              -> std::optional<std::vector<Pasteboard::Item>> {
    std::optional<Value> list = content(items);
    Value::Dictionary all;
    if (list && list->isDictionary()) all = std::move(*list->dictionaryPtr());
    all[*appId] = dictionary;
    std::optional<Data> bytes = NatterApiUtil::dataFromPropertyList(Value(std::move(all)));
    if (!bytes) return std::nullopt;
    stored = true;
    return std::vector{contentItem(std::move(*bytes))};
  });
  return written && stored;
}

bool NTCommunicate::setPropertyListForiOS7Plus(const Value::Dictionary& dictionary,
                                               const std::optional<std::string>& appId) {
  if (!appId) return false;
  std::shared_ptr<Pasteboard> board = getDataPasteboardForiOS7Plus();
  const std::optional<Data> bytes =
      NatterApiUtil::dataFromPropertyList(Value(Value::Dictionary{{*appId, dictionary}}));
  if (!bytes) return false;
  // The send replaces what the user copied; keep it for the put-back. What is kept is what this
  // very write displaced, seen under the pasteboard's lock: another process's send or put-back
  // cannot come between the look and the write. A pasteboard that holds only an earlier
  // exchange has nothing of the user's, and an earlier keep still stands.
  // They are in the device folder before the message replaces them, so that no end of this
  // process loses them; a send that cannot keep them does not replace them.
  std::vector<Pasteboard::Item> displaced;
  bool keptOrNone = true;
  if (!board->changeItems([&](const std::vector<Pasteboard::Item>& items)
                              -> std::optional<std::vector<Pasteboard::Item>> {
        displaced = usersItems(items);
        keptOrNone = displaced.empty() || keepInDeviceFolder(displaced);
        if (!keptOrNone) return std::nullopt;
        return std::vector{contentItem(*bytes)};
      }) ||
      !keptOrNone) {
    return false;
  }
  std::optional<std::vector<Pasteboard::Item>>& kept = keptGeneralItems();
  if (!displaced.empty()) {
    kept = std::move(displaced);
  } else if (!kept) {
    kept.emplace();
  }
  return true;
}

bool NTCommunicate::setFileData(const std::optional<Data>& data,
                                const std::optional<std::string>& appId) {
  if (!appId) return false;
  std::shared_ptr<Pasteboard> board = getFilePasteboard();
  return board && board->setData(data.value_or(Data{}), kContentType);
}

std::optional<Data> NTCommunicate::fileDataForAppID(const std::optional<std::string>&) {
  std::shared_ptr<Pasteboard> board = getFilePasteboard();
  if (!board) return std::nullopt;
  std::optional<Data> bytes;
  board->changeItems([&](const std::vector<Pasteboard::Item>& items) {
    if (!items.empty()) bytes = contentBytes(items.front());
    return std::optional(std::vector{contentItem(Data{})});
  });
  return bytes;
}

bool NTCommunicate::setAppCommunicateData(const std::shared_ptr<NTCommunicateData>& data,
                                          const std::optional<std::string>& appId) {
  if (NatterApiUtil::isiOS7plus()) return setAppCommunicateDataForiOS7Plus(data, appId);
  if (!data || !appId || !data->propertList()) return false;
  return setPropertyList(*data->propertList(), appId) && setFileData(data->fileData(), appId);
}

bool NTCommunicate::setAppCommunicateDataForiOS7Plus(const std::shared_ptr<NTCommunicateData>& data,
                                                     const std::optional<std::string>& appId) {
  if (!data || !appId || !data->propertList()) return false;
  return setPropertyListForiOS7Plus(*data->propertList(), appId);
}

std::shared_ptr<NTCommunicateData> NTCommunicate::appCommunicateDataForAppID(
    const std::optional<std::string>& appId) {
  if (NatterApiUtil::isiOS7plus()) return appCommunicateDataForAppIDForiOS7Plus(appId);
  std::shared_ptr<NTCommunicateData> data = wireObject(propertyListForAppID(appId));
  if (data) data->setFileData(fileDataForAppID(appId));
  return data;
}

std::shared_ptr<NTCommunicateData> NTCommunicate::appCommunicateDataForAppIDForiOS7Plus(
    const std::optional<std::string>& appId) {
  const std::optional<Value> found = propertyListForAppIDForiOS7Plus(appId);
  std::shared_ptr<NTCommunicateData> data = wireObject(found);
  if (data) data->setFileData((*found)["fileData"].asData());
  return data;
}

bool NTCommunicate::restoreKeptGeneralPasteboardItems() {
  std::optional<std::vector<Pasteboard::Item>>& kept = keptGeneralItems();
  if (!kept) return false;
  bool copiedSince = false;
  if (!putBack(*kept, copiedSince)) return false;
  kept.reset();
  forgetDeviceFolderKeep();
  return !copiedSince;
}

bool NTCommunicate::putBack(const std::vector<Pasteboard::Item>& kept, bool& copiedSince) {
  std::shared_ptr<Pasteboard> board = getDataPasteboardForiOS7Plus();
  // Looked at and put back in one step: items of the user's that are there now (copied since,
  // or put back by another send's process) are never written over.
  copiedSince = false;
  return board->changeItems([&](const std::vector<Pasteboard::Item>& items)
                                -> std::optional<std::vector<Pasteboard::Item>> {
    copiedSince = !usersItems(items).empty();
    if (copiedSince) return std::nullopt;
    return kept;
  });
}

NTCommunicate::EndedRunKeep NTCommunicate::putBackItemsOfAnEndedRun() {
  if (keptGeneralItems()) return EndedRunKeep::kNone;  // this run's own send keeps them
  std::shared_ptr<Pasteboard> keep = Pasteboard::withName(kKeptItemsPasteboardName, false);
  if (!keep || !keep->isPersistent()) return EndedRunKeep::kNone;
  const std::vector<Pasteboard::Item> kept = keep->items();
  bool copiedSince = false;
  if (!kept.empty() && !putBack(kept, copiedSince)) return EndedRunKeep::kNotPutBack;
  forgetDeviceFolderKeep();
  if (kept.empty()) return EndedRunKeep::kNone;
  return copiedSince ? EndedRunKeep::kCopiedSince : EndedRunKeep::kPutBack;
}

bool NTCommunicate::hasKeptGeneralPasteboardItems() {
  return keptGeneralItems().has_value();
}

void NTCommunicate::resetForTesting() {
  keptGeneralItems().reset();
}

}  // namespace tidora
