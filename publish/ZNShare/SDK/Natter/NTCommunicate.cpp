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

std::shared_ptr<Pasteboard> persistentPasteboard(const std::string& name) {
  std::shared_ptr<Pasteboard> board = Pasteboard::withName(name, true);
  if (!board || !board->setPersistent(true)) return nullptr;
  return board;
}

// The property list in the board's "content" item, of whatever kind; nullopt when the item is
// missing or is not a property list.
std::optional<Value> content(const Pasteboard& board) {
  return NatterApiUtil::propertyListFromData(
      board.dataForPasteboardType(NTCommunicate::kContentType));
}

bool empty(Pasteboard& board) {
  return board.setData(Data{}, NTCommunicate::kContentType);
}

bool store(Pasteboard& board, const Value& list) {
  const std::optional<Data> bytes = NatterApiUtil::dataFromPropertyList(list);
  return bytes && board.setData(*bytes, NTCommunicate::kContentType);
}

// True when an item offers a type the transport does not write: something the user copied.
bool holdsUserItems(const Pasteboard& board) {
  for (const Pasteboard::Item& item : board.items()) {
    for (const auto& [type, value] : item) {
      if (type != NTCommunicate::kContentType) return true;
    }
  }
  return false;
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
  std::optional<Value> list = content(*board);
  if (!list) return std::nullopt;
  empty(*board);
  if (!list->isDictionary()) return std::nullopt;
  return std::move(*list->dictionaryPtr());
}

std::optional<Value> NTCommunicate::propertyListForAppID(const std::optional<std::string>& appId) {
  if (!appId) return std::nullopt;
  std::shared_ptr<Pasteboard> board = getDataPasteboard();
  if (!board) return std::nullopt;
  std::optional<Value> list = content(*board);
  if (!list) return std::nullopt;
  Value::Dictionary* all = list->dictionaryPtr();
  if (!all) {
    empty(*board);
    return std::nullopt;
  }
  auto it = all->find(*appId);
  if (it == all->end()) return std::nullopt;
  Value taken = std::move(it->second);
  all->erase(it);
  // Only this app's entry is taken: the others wait for their own apps.
  if (all->empty()) {
    empty(*board);
  } else {
    store(*board, *list);
  }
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
  Value::Dictionary all = propertyListForAllApp().value_or(Value::Dictionary{});
  all[*appId] = dictionary;
  return store(*board, Value(std::move(all)));
}

bool NTCommunicate::setPropertyListForiOS7Plus(const Value::Dictionary& dictionary,
                                               const std::optional<std::string>& appId) {
  if (!appId) return false;
  std::shared_ptr<Pasteboard> board = getDataPasteboardForiOS7Plus();
  const std::optional<Data> bytes =
      NatterApiUtil::dataFromPropertyList(Value(Value::Dictionary{{*appId, dictionary}}));
  if (!bytes) return false;
  // The send replaces what the user copied; keep it for the put-back. A pasteboard that holds
  // only an earlier exchange has nothing of the user's, and an earlier keep still stands.
  std::optional<std::vector<Pasteboard::Item>>& kept = keptGeneralItems();
  std::optional<std::vector<Pasteboard::Item>> keep = kept;
  if (holdsUserItems(*board)) {
    keep = board->items();
  } else if (!keep) {
    keep.emplace();
  }
  if (!board->setData(*bytes, kContentType)) return false;
  kept = std::move(keep);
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
  std::optional<Data> bytes = board->dataForPasteboardType(kContentType);
  empty(*board);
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
  std::shared_ptr<Pasteboard> board = getDataPasteboardForiOS7Plus();
  if (holdsUserItems(*board)) {
    kept.reset();
    return false;
  }
  if (!board->setItems(*kept)) return false;
  kept.reset();
  return true;
}

bool NTCommunicate::hasKeptGeneralPasteboardItems() {
  return keptGeneralItems().has_value();
}

void NTCommunicate::resetForTesting() {
  keptGeneralItems().reset();
}

}  // namespace tidora
