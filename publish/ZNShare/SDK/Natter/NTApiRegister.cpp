/*
 * Publishes this app's entry in a dictionary that apps share on a named pasteboard, keyed by app
 * id. registerApp parses that dictionary, has buildAppDictionary make a new entry from the bundle,
 * the icon and the clock, and writes the whole dictionary back within one changeItems call. The
 * entries of other apps pass through that step unchanged, and the old entry of this app gives only
 * its first launch time to the new one.
 */
#include "publish/ZNShare/SDK/Natter/NTApiRegister.h"

#include <fmt/format.h>

#include <cstdint>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Pasteboard.h"
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

namespace tidora {
namespace {

using platform::Value;

constexpr const char* kContentType = "content";
constexpr size_t kMaxDescriptionLength = 1024;

// Seconds since 1970 as the chat app reads them: an unsigned 32-bit count in decimal.
std::string timeNow() {
  const double seconds = platform::Clock::now().secondsSince1970;
  // Going through the 64-bit types drops the fraction and then keeps the low 32 bits: 4294967301.7
  // becomes 5. Casting an out-of-range double straight to uint32_t would be undefined.
  const auto wrapped = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(seconds)));
  return fmt::format("{}", wrapped);
}

std::optional<std::string> infoString(const Value& info, const char* key) {
  const Value& value = info[key];
  if (const std::string* text = value.stringPtr()) return *text;
  return std::nullopt;
}

}  // namespace

std::string NTApiRegister::getRegisterPasteboardName() {
  return "natter_register";
}

std::optional<Value::Dictionary> NTApiRegister::getRegisterDictionary(
    const platform::Pasteboard& pasteboard) {
  auto parsed = NatterApiUtil::propertyListFromData(pasteboard.dataForPasteboardType(kContentType));
  if (!parsed) return std::nullopt;
  // Moves the dictionary out of the local parse result. registerApp does not come through here, as
  // it has to parse the items it is handed under the lock.
  if (auto* dictionary = parsed->dictionaryPtr()) return std::move(*dictionary);
  return std::nullopt;
}

std::optional<std::string> NTApiRegister::getIconString() {
  const platform::Bundle& bundle = platform::Bundle::main();
  const Value info = bundle.infoDictionary();
  const auto* entries = info.dictionaryPtr();
  if (!entries || entries->empty()) return std::nullopt;
  const bool twice = NatterApiUtil::is2xScreen();
  std::optional<std::string> name;
  // The first name whose "@2x" mark fits the screen wins, else the last string in the list: on a
  // 2x screen "a.png", "b.png" gives "b.png". A list without strings falls to the default name
  // below; CFBundleIconFile is read only when there is no list.
  if (const auto* files = info["CFBundleIconFiles"].arrayPtr()) {
    const std::string* last = nullptr;
    for (const Value& entry : *files) {
      const std::string* file = entry.stringPtr();
      if (!file) continue;
      last = file;
      if ((file->find("@2x") != std::string::npos) == twice) {
        name = *file;
        break;
      }
    }
    if (!name && last) name = *last;
  } else {
    name = infoString(info, "CFBundleIconFile");
  }
  if (!name) name = twice ? "Icon@2x.png" : "Icon.png";
  return fmt::format("{}/{}", bundle.path().string(), *name);
}

// Builds the entry from nothing, so a description in the old entry is lost unless registerApp is
// given one again. The icon, identifier and name are left out when the bundle has none.
Value::Dictionary NTApiRegister::buildAppDictionary(const std::string& appId,
                                                    const std::optional<Value>& oldAppDictionary) {
  const platform::Bundle& bundle = platform::Bundle::main();
  const Value info = bundle.infoDictionary();
  Value::Dictionary entry;
  std::optional<platform::Data> icon;
  if (const auto path = getIconString()) icon = platform::readFile(*path);
  // List names often come without their extension and so name no file: the plain icon then.
  if (!icon) icon = platform::readFile(bundle.path() / "Icon.png");
  if (icon) entry["appIcon"] = Value(std::move(*icon));
  if (auto identifier = infoString(info, "CFBundleIdentifier")) {
    entry["appIdentifier"] = Value(std::move(*identifier));
  }
  auto name = infoString(info, "CFBundleDisplayName");
  // An empty display name counts as missing and gives way to the bundle name.
  if (!name || name->empty()) name = infoString(info, "CFBundleName");
  if (name) entry["appName"] = Value(std::move(*name));
  std::optional<std::string> firstLaunch;
  if (oldAppDictionary) firstLaunch = infoString(*oldAppDictionary, "firstLaunchTime");
  // Read once, so that both launch times are equal on a first registration.
  const std::string now = timeNow();
  entry["firstLaunchTime"] = Value(firstLaunch.value_or(now));
  entry["lastLaunchedTime"] = Value(now);
  entry["appID"] = Value(appId);
  return entry;
}

bool NTApiRegister::registerApp(const std::optional<std::string>& appId) {
  return registerApp(appId, std::nullopt);
}

bool NTApiRegister::registerApp(const std::optional<std::string>& appId,
                                const std::optional<std::string>& description) {
  if (!appId) return false;
  const auto pasteboard = platform::Pasteboard::withName(getRegisterPasteboardName(), true);
  if (!pasteboard) return false;
  pasteboard->setPersistent(true);
  // Read and written in one step under the pasteboard's lock: another app registering at the
  // same time keeps its entry.
  bool written = false;
  const bool changed =
      pasteboard->changeItems([&](const std::vector<platform::Pasteboard::Item>& items)
                                  -> std::optional<std::vector<platform::Pasteboard::Item>> {
        // Another app's record of any shape stays as it is; one that is no dictionary gives way.
        Value::Dictionary record;
        // Only the first item's content is parsed, and the list returned below holds a single item
        // of that one type, so anything else on this pasteboard is not carried over.
        if (!items.empty()) {
          const auto content = items.front().find(kContentType);
          std::optional<platform::Data> bytes;
          if (content != items.front().end()) bytes = content->second.asData();
          if (auto parsed = NatterApiUtil::propertyListFromData(bytes)) {
            if (auto* dictionary = parsed->dictionaryPtr()) record = std::move(*dictionary);
          }
        }
        std::optional<Value> old;
        // Copied out before the record's slot for this id is overwritten, since the new entry
        // needs the old first launch time.
        if (auto found = record.find(*appId); found != record.end()) old = found->second;
        Value::Dictionary entry = buildAppDictionary(*appId, old);
        if (description) {
          // Counted in UTF-16 units, so a character outside the basic plane takes two and 512 of
          // them just fit. An empty or longer description is left out, and the registration still
          // goes ahead.
          const size_t length = platform::utf16Length(*description);
          if (length >= 1 && length <= kMaxDescriptionLength) {
            entry["appDescriptionSDK"] = Value(*description);
          }
        }
        record[*appId] = Value(std::move(entry));
        auto data = NatterApiUtil::dataFromPropertyList(Value(std::move(record)));
        if (!data) return std::nullopt;
        written = true;
        return std::vector{platform::Pasteboard::Item{{kContentType, Value(std::move(*data))}}};
      });
  // Success needs both: the new dictionary was encoded, and the pasteboard reported the change.
  return changed && written;
}

}  // namespace tidora
