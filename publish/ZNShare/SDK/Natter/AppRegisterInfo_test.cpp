/*
 * Checks that the chat-app client's records keep their stored format and survive a round trip.
 * Each record type has a fixture with every field set and a table that pairs each key with its
 * archived value and a way to read the field; checkArchiving takes both through writing,
 * inspection and decoding. The bytes are also looked at without the unarchiver, through libplist
 * and the property-list parser, so a mistake made alike in writer and reader still shows. The same
 * libplist route produces archives with an entry missing or replaced. A new field has to be added
 * to the fixture, the table and the expected count together.
 */
#include "publish/ZNShare/SDK/Natter/AppRegisterInfo.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "publish/ZNShare/SDK/Natter/AppSettingItem.h"

namespace tidora {
namespace {

using platform::ArchiveObject;
using platform::Data;
using platform::Value;

std::string fieldText(const std::optional<std::string>& value) {
  // The quotes keep an empty text, or the text nil, apart from an absent one.
  return value ? "\"" + *value + "\"" : "nil";
}
std::string fieldText(uint32_t value) {
  return std::to_string(value);
}
std::string fieldText(bool value) {
  return value ? "YES" : "NO";
}

// One field of a record as the test sees it: its key, the value the archive must hold under
// the key for the full record below (with its kind), and the field read back as text.
template <class Record>
struct ArchivedField {
  // The key's place in the table matters as well: the tables list keys in the order they must be
  // written.
  const char* key;
  Value archived;
  std::function<std::string(const Record&)> read;
};

// The record every field of which is set, each to a value no other field of its kind has.
std::shared_ptr<AppRegisterInfo> fullRegisterInfo() {
  auto info = std::make_shared<AppRegisterInfo>();
  // The largest 32-bit value: read as signed it would be -1, so it shows that this field is stored
  // as a plain number.
  info->appInfoVer = 4294967295u;
  // The flags are all YES, so the round trip alone cannot tell two swapped ones apart. Removing
  // the keys one by one does, as only the removed key's flag may then turn NO.
  info->needUpdateInfo = true;
  info->needUpdateIcon = true;
  info->needUpdateWatermark = true;
  info->appName = "Tidora";
  info->appName4ZhTw = "\xE6\xB8\x85\xE7\x90\x86";
  info->appName4EnUs = "Tidora (en)";
  info->appID = "nt0123456789abcdef";
  info->appIdentifier = "com.vantrel.tidora";
  info->appDescription = "boost";
  info->appDescription4ZhTw = "\xE5\x8A\xA0\xE9\x80\x9F";
  info->appDescription4EnUs = "boost (en)";
  info->appInstallUrl = "https://store.example.com/app/1";
  info->appAddedByUser = true;
  info->appIconUrl = "https://img.example.com/icon.png";
  info->appWatermarkUrl = "https://img.example.com/mark.png";
  info->lastUpdateInfoTime = 1700000001;
  // One above the largest signed 32-bit number, so a signed store would turn it negative.
  info->lastUpdateWatermarkTime = 2147483648u;
  info->lastUpdateIconTime = 3;
  info->appTypeList = "1,2";
  info->appDevInfo = "vantrel";
  // As a signed 32-bit number this is 4294967294 - 4294967296 = -2, the value that the table
  // expects.
  info->appInfoFlag = 4294967294u;
  // Likewise 2147483649 - 4294967296 = -2147483647.
  info->appUpdateVersion = 2147483649u;
  info->appCanShowNew = true;
  info->isNewApp = true;
  return info;
}

// The chat app's key order. Integers hold the number as it is, 32-bit integers its bits.
const std::vector<ArchivedField<AppRegisterInfo>>& registerInfoFields() {
  using R = AppRegisterInfo;
  // Static, so the table is built once and the returned reference stays valid.
  static const std::vector<ArchivedField<R>> fields = {
      {"added", true, [](const R& r) { return fieldText(r.appAddedByUser); }},
      {"appID", "nt0123456789abcdef", [](const R& r) { return fieldText(r.appID); }},
      {"appIdentifier", "com.vantrel.tidora",
       [](const R& r) { return fieldText(r.appIdentifier); }},
      {"appName", "Tidora", [](const R& r) { return fieldText(r.appName); }},
      {"appName4ZhTw", "\xE6\xB8\x85\xE7\x90\x86",
       [](const R& r) { return fieldText(r.appName4ZhTw); }},
      {"appName4EnUs", "Tidora (en)", [](const R& r) { return fieldText(r.appName4EnUs); }},
      {"description", "boost", [](const R& r) { return fieldText(r.appDescription); }},
      {"description4EnUs", "boost (en)",
       [](const R& r) { return fieldText(r.appDescription4EnUs); }},
      {"description4ZhTw", "\xE5\x8A\xA0\xE9\x80\x9F",
       [](const R& r) { return fieldText(r.appDescription4ZhTw); }},
      {"appurl", "https://store.example.com/app/1",
       [](const R& r) { return fieldText(r.appInstallUrl); }},
      {"needUpdateInfo", true, [](const R& r) { return fieldText(r.needUpdateInfo); }},
      {"needUpdateIcon", true, [](const R& r) { return fieldText(r.needUpdateIcon); }},
      {"needUpdateWaterMark", true, [](const R& r) { return fieldText(r.needUpdateWatermark); }},
      {"appInfoVer", int64_t{4294967295}, [](const R& r) { return fieldText(r.appInfoVer); }},
      {"appiconurl", "https://img.example.com/icon.png",
       [](const R& r) { return fieldText(r.appIconUrl); }},
      {"appwatermarkurl", "https://img.example.com/mark.png",
       [](const R& r) { return fieldText(r.appWatermarkUrl); }},
      {"lastUpdateInfoTime", int64_t{1700000001},
       [](const R& r) { return fieldText(r.lastUpdateInfoTime); }},
      {"lastUpdateWatermarkTime", int64_t{2147483648},
       [](const R& r) { return fieldText(r.lastUpdateWatermarkTime); }},
      {"lastUpdateIconTime", int64_t{3},
       [](const R& r) { return fieldText(r.lastUpdateIconTime); }},
      {"apptypelist", "1,2", [](const R& r) { return fieldText(r.appTypeList); }},
      {"appdevinfo", "vantrel", [](const R& r) { return fieldText(r.appDevInfo); }},
      {"appinfoflag", int64_t{-2}, [](const R& r) { return fieldText(r.appInfoFlag); }},
      {"appupdateversion", int64_t{-2147483647},
       [](const R& r) { return fieldText(r.appUpdateVersion); }},
      {"appcanshownew", true, [](const R& r) { return fieldText(r.appCanShowNew); }},
      {"isnewapp", true, [](const R& r) { return fieldText(r.isNewApp); }},
  };
  return fields;
}

std::shared_ptr<AppSettingItem> fullSettingItem() {
  auto item = std::make_shared<AppSettingItem>();
  item->appID = "nt0123456789abcdef";
  item->openID = "oABC";
  // All 32 bits set, which the table expects in the archive as -1.
  item->flag = 4294967295u;
  item->appAddedByUser = true;
  return item;
}

const std::vector<ArchivedField<AppSettingItem>>& settingItemFields() {
  using R = AppSettingItem;
  static const std::vector<ArchivedField<R>> fields = {
      {"appID", "nt0123456789abcdef", [](const R& r) { return fieldText(r.appID); }},
      {"openID", "oABC", [](const R& r) { return fieldText(r.openID); }},
      {"flag", int64_t{-1}, [](const R& r) { return fieldText(r.flag); }},
      {"appAddedByUser", true, [](const R& r) { return fieldText(r.appAddedByUser); }},
  };
  return fields;
}

// The archive's root record as another reader sees it, `edit` applied (given the object table
// too), written back.
Data edited(const Data& archive, const std::function<void(plist_t record, plist_t objects)>& edit) {
  plist_t root = nullptr;
  // Needs a well-formed binary archive: the result is not checked, and the steps below count on
  // its "$top" and "$objects".
  plist_from_bin(reinterpret_cast<const char*>(archive.data()),
                 static_cast<uint32_t>(archive.size()), &root);
  uint64_t uid = 0;
  // The "$top" entry holds a UID, not the record itself: the record's index in the "$objects"
  // array.
  plist_get_uid_val(plist_dict_get_item(plist_dict_get_item(root, "$top"), "root"), &uid);
  plist_t objects = plist_dict_get_item(root, "$objects");
  // The nodes belong to the tree, which is freed below, so an edit must not keep them.
  edit(plist_array_get_item(objects, static_cast<uint32_t>(uid)), objects);
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  // Copied out first, because libplist owns the buffer until it is freed on the next step.
  Data result(bytes, bytes + length);
  plist_to_bin_free(bytes);
  plist_free(root);
  return result;
}

// The keys of the archive's root record, in the order they were written.
std::vector<std::string> keysInOrder(const Data& archive) {
  std::vector<std::string> keys;
  // Used only to reach the record: nothing is changed and the bytes it returns are dropped.
  edited(archive, [&](plist_t record, plist_t) {
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(record, &iter);
    for (;;) {
      char* key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(record, iter, &key, &value);
      // A null key is the iterator's only sign that the entries are at an end.
      if (key == nullptr) break;
      // The archiver's own link to the class description, not a field of the record.
      if (std::string(key) != "$class") keys.push_back(key);
      // libplist allocates each key for the caller, so each is freed here, and the iterator after
      // the loop.
      free(key);
    }
    free(iter);
  });
  return keys;
}

// The values of the archive's root record by key, links to other entries followed.
Value::Dictionary archivedValues(const Data& archive) {
  const std::optional<Value> plist =
      platform::parsePropertyList(std::span<const uint8_t>(archive.data(), archive.size()));
  const Value& objects = (*plist)["$objects"];
  const auto entry = [&](const Value& link) {
    // Returns a copy of the entry, so replacing values below cannot disturb the object table.
    return objects[static_cast<size_t>(*link["CF$UID"].asInteger())];
  };
  Value::Dictionary values = *entry((*plist)["$top"]["root"]).dictionaryPtr();
  for (auto& [key, value] : values) {
    // Texts sit in the object table behind a link, while numbers and flags sit in the record
    // itself and stay as they are. One step is enough, since no field holds a nested record. An
    // unset text comes out as "$null".
    if (value.isDictionary() && value.contains("CF$UID")) value = entry(value);
  }
  values.erase("$class");
  return values;
}

template <class Record>
std::vector<std::string> readAll(const Record& record,
                                 const std::vector<ArchivedField<Record>>& fields) {
  std::vector<std::string> texts;
  // The texts keep the table's order, so index i means the same field in every list compared.
  for (const ArchivedField<Record>& field : fields) texts.push_back(field.read(record));
  return texts;
}

template <class Record>
std::shared_ptr<Record> unarchive(const Data& archive) {
  std::string error;
  const ArchiveObject root = platform::KeyedUnarchiver::unarchiveObject(archive, &error);
  // Does not stop the test; callers check the returned pointer, which is null when the root is no
  // such record.
  EXPECT_EQ(error, "");
  return root.objectAs<Record>();
}

// Every field is written under its key with its kind, in the record's key order, and comes
// back; an archive without one of the keys gives nil, 0 or NO for that field and only that one.
template <class Record>
void checkArchiving(const std::shared_ptr<Record>& full,
                    const std::vector<ArchivedField<Record>>& fields) {
  // Must come before archiving and decoding; repeating it for each call does no harm.
  Record::registerArchiveClass();
  const std::vector<std::string> fresh = readAll(Record(), fields);
  const std::vector<std::string> written = readAll(*full, fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    // A field left at its default would look the same whether it was stored or lost, so such a
    // fixture is refused first.
    ASSERT_NE(written[i], fresh[i]) << fields[i].key << ": the fixture sets every field";
  }
  std::string error;
  const std::optional<Data> archive = platform::KeyedArchiver::archivedData(full, &error);
  ASSERT_TRUE(archive) << error;

  std::vector<std::string> keys;
  for (const ArchivedField<Record>& field : fields) keys.push_back(field.key);
  // Compares the whole list, so a missing, extra or misplaced key fails here.
  EXPECT_EQ(keysInOrder(*archive), keys);
  const Value::Dictionary values = archivedValues(*archive);
  for (const ArchivedField<Record>& field : fields) {
    const auto found = values.find(field.key);
    ASSERT_NE(found, values.end()) << field.key;
    // The kind is checked on its own, so that a mismatch is reported as one and not just as a
    // different value.
    EXPECT_EQ(found->second.type(), field.archived.type()) << field.key;
    EXPECT_EQ(found->second, field.archived) << field.key;
  }

  const std::shared_ptr<Record> decoded = unarchive<Record>(*archive);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(readAll(*decoded, fields), written);

  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(std::string("without ") + fields[i].key);
    // Each pass starts from the full archive, so exactly one key is missing at a time.
    const Data without = edited(
        *archive, [&](plist_t record, plist_t) { plist_dict_remove_item(record, fields[i].key); });
    const std::shared_ptr<Record> partial = unarchive<Record>(without);
    ASSERT_NE(partial, nullptr);
    std::vector<std::string> expected = written;
    // For the setting item without "flag", only the third text changes, from "4294967295" to "0".
    // A reader that used another field's key would change the wrong place.
    expected[i] = fresh[i];
    EXPECT_EQ(readAll(*partial, fields), expected);
  }
}

TEST(NatterArchiveRecordTest, AppRegisterInfoKeepsAll25FieldsUnderTheChatAppsKeys) {
  // Catches a row dropped from the table, which checkArchiving would report only as a key too many
  // in the archive.
  ASSERT_EQ(registerInfoFields().size(), 25u);
  checkArchiving(fullRegisterInfo(), registerInfoFields());
}

TEST(NatterArchiveRecordTest, AppSettingItemKeepsItsFourFields) {
  checkArchiving(fullSettingItem(), settingItemFields());
}

TEST(NatterArchiveRecordTest, NewRecordsAreEmptyAndArchiveAsSuch) {
  AppRegisterInfo::registerArchiveClass();
  const std::optional<Data> archive =
      platform::KeyedArchiver::archivedData(std::make_shared<AppRegisterInfo>());
  ASSERT_TRUE(archive);
  const auto decoded = unarchive<AppRegisterInfo>(*archive);
  ASSERT_NE(decoded, nullptr);
  // Compares against a new record, so defaults must come back as defaults and not as empty texts.
  EXPECT_EQ(readAll(*decoded, registerInfoFields()),
            readAll(AppRegisterInfo(), registerInfoFields()));
  EXPECT_EQ(archivedValues(*archive).at("appName"), Value("$null")) << "nil is the archive's nil";
}

// A text key holding something else reads as nil, and the rest of the record still reads; a
// number key holding a text is a broken archive, which reads as nil as a whole.
TEST(NatterArchiveRecordTest, ValuesOfAnotherKind) {
  AppRegisterInfo::registerArchiveClass();
  const std::optional<Data> archive = platform::KeyedArchiver::archivedData(fullRegisterInfo());
  ASSERT_TRUE(archive);
  const auto numberAsName =
      unarchive<AppRegisterInfo>(edited(*archive, [](plist_t record, plist_t objects) {
        // The array's size is the index that the next appended entry will get, so it has to be
        // read before the append. The name then links to the number 7.
        plist_dict_set_item(record, "appName", plist_new_uid(plist_array_get_size(objects)));
        plist_array_append_item(objects, plist_new_uint(7));
      }));
  ASSERT_NE(numberAsName, nullptr);
  EXPECT_EQ(numberAsName->appName, std::nullopt);
  EXPECT_EQ(numberAsName->appID, "nt0123456789abcdef");

  const Data textAsVersion = edited(*archive, [](plist_t record, plist_t) {
    // Put straight into the record, where the version's number stood, and not behind a link.
    plist_dict_set_item(record, "appInfoVer", plist_new_string("3"));
  });
  // Unlike the wrong name above, this gives up the whole record: the root itself is nil, so no
  // half-read object reaches the caller.
  EXPECT_TRUE(platform::KeyedUnarchiver::unarchiveObject(textAsVersion).isNil());
}

TEST(NatterArchiveRecordTest, TheDescriptionNamesTheAppAndItsId) {
  AppRegisterInfo info;
  // Both fields start unset, so this covers the placeholder for each.
  EXPECT_EQ(info.description(), "{ name:(null) appid:(null)}");
  info.appName = "Tidora";
  info.appID = "nt0123456789abcdef";
  EXPECT_EQ(info.description(), "{ name:Tidora appid:nt0123456789abcdef}");
}

}  // namespace
}  // namespace tidora
