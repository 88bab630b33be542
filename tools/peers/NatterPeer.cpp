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

std::shared_ptr<Pasteboard> named(std::string_view name) {
  auto board = Pasteboard::withName(name, true);
  if (board) board->setPersistent(true);
  return board;
}

}  // namespace

NatterPeer::NatterPeer(ui::AppDriver& driver, Options options)
    : driver_(driver), options_(std::move(options)) {
  if (options_.installed) {
    claim_ = ui::Application::shared().claimURLScheme(
        "natter", [this](const std::string& url) { take(url); });
  }
  if (options_.sdkVersion) {
    if (auto board = named("natter_sdk_infomation")) {
      writeList(*board, {{"version", Value(*options_.sdkVersion)}});
    }
  }
}

bool NatterPeer::generalPasteboardRoad() {
  const std::string text = DeviceProfile::current().systemVersion;
  double version = 0;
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
  auto message = appId.empty() || !(request || response) ? std::nullopt : read(url, appId);
  if (!message) {
    otherURLs_.push_back(url);
    return;
  }
  const bool general = message->onGeneralPasteboard;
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
    const auto board = Pasteboard::general();
    auto list = dictionaryIn(board->dataForPasteboardType(kContent));
    if (!list) return std::nullopt;
    board->setData(Data{}, kContent);
    const auto found = list->find(appId);
    if (found == list->end() || !found->second.isDictionary()) return std::nullopt;
    message.dictionary = *found->second.dictionaryPtr();
    return message;
  }
  const auto board = named("natter_data");
  if (!board) return std::nullopt;
  auto list = dictionaryIn(board->dataForPasteboardType(kContent));
  if (!list) return std::nullopt;
  const auto found = list->find(appId);
  if (found == list->end() || !found->second.isDictionary()) return std::nullopt;
  message.dictionary = *found->second.dictionaryPtr();
  // The other apps' entries wait for their own turn.
  list->erase(found);
  if (list->empty()) {
    board->setData(Data{}, kContent);
  } else {
    writeList(*board, *list);
  }
  if (const auto file = named("natter_file")) {
    auto bytes = file->dataForPasteboardType(kContent);
    if (bytes && !bytes->empty()) message.fileBytes = std::move(bytes);
    file->setData(Data{}, kContent);
  }
  return message;
}

void NatterPeer::answer(const std::string& appId, bool general, int32_t code) {
  const Value::Dictionary wire = {{"command", Value("2020")},
                                  {"returnFromApp", Value("1")},
                                  {"result", Value(fmt::format("{}", code))},
                                  {"sdkver", Value("2.7.5")}};
  if (general) {
    writeList(*Pasteboard::general(), {{appId, Value(wire)}});
  } else if (const auto board = named("natter_data")) {
    Value::Dictionary list =
        dictionaryIn(board->dataForPasteboardType(kContent)).value_or(Value::Dictionary{});
    list[appId] = Value(wire);
    writeList(*board, list);
    if (const auto file = named("natter_file")) file->setData(Data{}, kContent);
  }
  ++answers_;
  // The user is sent back to the app, which takes the answer from its own URL.
  driver_.openURL(appId + "://platformId=natter", "natter");
}

}  // namespace platform
