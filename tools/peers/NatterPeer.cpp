/*
 * Plays the chat app's side of an exchange carried by URLs and pasteboards. A claimed URL enters
 * at take(), which finds the app id, has read() remove the message from the pasteboard, records
 * it, and for a send calls answer() to put a reply on the same road and open the app. The data is
 * a property list under the type "content" in a board's first item, keyed by app id, and empty
 * bytes there mean that nothing waits. Boards shared with other processes are read and rewritten
 * inside one changeItems callback, so no change is based on an old look.
 */
#include "tools/peers/NatterPeer.h"

#include <fmt/format.h>

#include <charconv>

#include "platform/foundation/PropertyList.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Pasteboard.h"

namespace platform {
namespace {

constexpr std::string_view kContent = "content";
constexpr std::string_view kAppPrefix = "natter://app/";

// Missing bytes, empty bytes, an unreadable list and a list that is no dictionary all give
// nullopt, so callers treat an emptied board like one that never held a message.
std::optional<Value::Dictionary> dictionaryIn(const std::optional<Data>& bytes) {
  if (!bytes || bytes->empty()) return std::nullopt;
  auto list = parsePropertyList(std::span<const uint8_t>(bytes->data(), bytes->size()));
  if (!list || !list->isDictionary()) return std::nullopt;
  return std::move(*list->dictionaryPtr());
}

bool writeList(Pasteboard& board, const Value::Dictionary& list) {
  auto bytes = serializePropertyList(Value(list), PlistFormat::Binary);
  return bytes && board.setData(std::move(*bytes), kContent);
}

// Looks at the first item only, so a message behind another item is not found. The value may be
// stored as data or as text; text is taken byte for byte.
std::optional<Data> contentBytes(const std::vector<Pasteboard::Item>& items) {
  if (items.empty()) return std::nullopt;
  const auto it = items.front().find(kContent);
  if (it == items.front().end()) return std::nullopt;
  if (const Data* data = it->second.dataPtr()) return *data;
  if (const std::string* text = it->second.stringPtr()) return Data(text->begin(), text->end());
  return std::nullopt;
}

Pasteboard::Item contentItem(Data bytes) {
  return Pasteboard::Item{{std::string(kContent), Value(std::move(bytes))}};
}

// One type besides "content" is enough to make an item the user's, even if it also has "content".
// An item with "content" alone belongs to the exchange and may be replaced.
bool isUsersItem(const Pasteboard::Item& item) {
  for (const auto& [type, value] : item) {
    if (type != kContent) return true;
  }
  return false;
}

// Creates the board when it is absent, so it suits boards this peer writes or empties;
// registration() only looks and passes false instead. May return null.
std::shared_ptr<Pasteboard> named(std::string_view name) {
  auto board = Pasteboard::withName(name, true);
  if (board) board->setPersistent(true);
  return board;
}

}  // namespace

NatterPeer::NatterPeer(ui::AppDriver& driver, Options options)
    : driver_(driver), options_(std::move(options)) {
  if (options_.installed) {
    // The callback keeps `this`, so the peer must stay at its address while the claim holds;
    // copying is deleted for the class.
    claim_ = ui::Application::shared().claimURLScheme(
        "natter", [this](const std::string& url) { take(url); });
  }
  // Does not depend on `installed`: a version can be published even when no scheme is claimed.
  if (options_.sdkVersion) {
    if (auto board = named("natter_sdk_infomation")) {
      writeList(*board, {{"version", Value(*options_.sdkVersion)}});
    }
  }
}

bool NatterPeer::generalPasteboardRoad() {
  const std::string text = DeviceProfile::current().systemVersion;
  double version = 0;
  // Parsing stops at the second dot: "7.1.2" gives 7.1 and so true, "6.1" gives false. Text that
  // is no number leaves 0, which selects the older road.
  std::from_chars(text.data(), text.data() + text.size(), version);
  return version > 6.9;
}

std::optional<Value::Dictionary> NatterPeer::registration(const std::string& appId) const {
  const auto board = Pasteboard::withName("natter_register", false);
  if (!board) return std::nullopt;
  auto record = dictionaryIn(board->dataForPasteboardType(kContent));
  if (!record) return std::nullopt;
  const auto found = record->find(appId);
  if (found == record->end() || !found->second.isDictionary()) return std::nullopt;
  return *found->second.dictionaryPtr();
}

void NatterPeer::take(const std::string& url) {
  // "natter://app/<app id>/sendreq/?"
  std::string appId;
  if (url.starts_with(kAppPrefix)) {
    const size_t end = url.find('/', kAppPrefix.size());
    if (end != std::string::npos) appId = url.substr(kAppPrefix.size(), end - kAppPrefix.size());
  }
  // A send ("sendreq/?") waits for the chat app's answer; the app's answer to the chat app's
  // own request ("sendresp/?") ends the exchange.
  const bool request = url.ends_with("sendreq/?");
  const bool response = url.ends_with("sendresp/?");
  // read() empties what it reads, so it runs only once the URL has both an id and a known ending.
  auto message = appId.empty() || !(request || response) ? std::nullopt : read(url, appId);
  if (!message) {
    otherURLs_.push_back(url);
    return;
  }
  // Copied out because the next line moves the message away. The answer must use the road the
  // message came by.
  const bool general = message->onGeneralPasteboard;
  // Recorded before answering, since the answer opens the app and code run from there may look at
  // messages().
  messages_.push_back(std::move(*message));
  if (request && options_.answer) answer(appId, general, *options_.answer);
}

std::optional<NatterPeer::Message> NatterPeer::read(const std::string& url,
                                                    const std::string& appId) const {
  Message message;
  message.url = url;
  message.appId = appId;
  message.onGeneralPasteboard = generalPasteboardRoad();
  if (message.onGeneralPasteboard) {
    // Read and taken in one step under the pasteboard's lock, and only the message's item: the
    // user's items another process put back meanwhile stay.
    std::optional<Value::Dictionary> list;
    Pasteboard::general()->changeItems([&](const std::vector<Pasteboard::Item>& items)
                                           -> std::optional<std::vector<Pasteboard::Item>> {
      list = dictionaryIn(contentBytes(items));
      if (!list) return std::nullopt;
      // A list was found, so there is a first item and begin() + 1 is valid.
      std::vector<Pasteboard::Item> rest(items.begin() + 1, items.end());
      // When the message was the only item, an empty "content" item takes its place, and a second
      // read finds no message.
      if (rest.empty()) rest.push_back(contentItem(Data{}));
      return rest;
    });
    if (!list) return std::nullopt;
    const auto found = list->find(appId);
    if (found == list->end() || !found->second.isDictionary()) return std::nullopt;
    message.dictionary = *found->second.dictionaryPtr();
    return message;
  }
  const auto board = named("natter_data");
  if (!board) return std::nullopt;
  // Carries the outcome out of the callback, which can itself only return the new items.
  bool found = false;
  board->changeItems([&](const std::vector<Pasteboard::Item>& items)
                         -> std::optional<std::vector<Pasteboard::Item>> {
    auto list = dictionaryIn(contentBytes(items));
    if (!list) return std::nullopt;
    const auto entry = list->find(appId);
    if (entry == list->end() || !entry->second.isDictionary()) return std::nullopt;
    found = true;
    // Copied before the erase below, which destroys the entry. With entries A and B, taking A
    // writes back B alone; with only A, empty bytes are written.
    message.dictionary = *entry->second.dictionaryPtr();
    // The other apps' entries wait for their own turn.
    list->erase(entry);
    if (list->empty()) return std::vector{contentItem(Data{})};
    auto bytes = serializePropertyList(Value(std::move(*list)), PlistFormat::Binary);
    if (!bytes) return std::nullopt;
    return std::vector{contentItem(std::move(*bytes))};
  });
  if (!found) return std::nullopt;
  // This board has no app ids, so it is touched only after an entry for this app was found. It is
  // emptied in any case, but fileBytes stays nullopt if it held nothing.
  if (const auto file = named("natter_file")) {
    file->changeItems([&](const std::vector<Pasteboard::Item>& items) {
      auto bytes = contentBytes(items);
      if (bytes && !bytes->empty()) message.fileBytes = std::move(bytes);
      return std::optional(std::vector{contentItem(Data{})});
    });
  }
  return message;
}

void NatterPeer::answer(const std::string& appId, bool general, int32_t code) {
  // Every value is text, the result code too: -2 travels as "-2".
  const Value::Dictionary wire = {{"command", Value("2020")},
                                  {"returnFromApp", Value("1")},
                                  {"result", Value(fmt::format("{}", code))},
                                  {"sdkver", Value("2.7.5")}};
  if (general) {
    // The answer goes first; the user's items that are there (put back by another process
    // while this exchange went on) stay after it, so the answer displaces nothing of theirs.
    auto bytes =
        serializePropertyList(Value(Value::Dictionary{{appId, Value(wire)}}), PlistFormat::Binary);
    if (bytes) {
      Pasteboard::general()->changeItems([&](const std::vector<Pasteboard::Item>& items) {
        std::vector<Pasteboard::Item> next{contentItem(*bytes)};
        for (const auto& item : items) {
          // Drops items that hold only "content", such as the empty one read() may have left. An
          // empty item followed by the user's text becomes the answer followed by that text.
          if (isUsersItem(item)) next.push_back(item);
        }
        return std::optional(std::move(next));
      });
    }
  } else if (const auto board = named("natter_data")) {
    board->changeItems([&](const std::vector<Pasteboard::Item>& items)
                           -> std::optional<std::vector<Pasteboard::Item>> {
      // An emptied board counts as an empty dictionary. Other apps' entries are carried over, and
      // an older entry under this id is replaced.
      Value::Dictionary list = dictionaryIn(contentBytes(items)).value_or(Value::Dictionary{});
      list[appId] = Value(wire);
      auto bytes = serializePropertyList(Value(std::move(list)), PlistFormat::Binary);
      if (!bytes) return std::nullopt;
      return std::vector{contentItem(std::move(*bytes))};
    });
    // An answer has no file bytes, so none may be left here to be taken for part of it.
    if (const auto file = named("natter_file")) file->setData(Data{}, kContent);
  }
  ++answers_;
  // The user is sent back to the app, which takes the answer from its own URL.
  driver_.openURL(appId + "://platformId=natter", "natter");
}

}  // namespace platform
