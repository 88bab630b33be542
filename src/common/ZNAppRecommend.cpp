// The framework object's list of the maker's other apps, read from "apprecommend.plist".
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/StoredFile.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

constexpr std::string_view kListFileName = "apprecommend.plist";

// The first list found: a hot-update package's copy wins over one left in Documents, and both
// over the one shipped in the bundle.
std::optional<std::filesystem::path> findRecommendList() {
  for (const std::filesystem::path& folder :
       {ZNApp::getPackagePath("apprecommend"), ZNApp::getDocumentsPath() / "apprecommend"}) {
    if (platform::fileExists(folder / kListFileName)) return folder / kListFileName;
  }
  return platform::Bundle::main().pathForResource("apprecommend", "plist");
}

}  // namespace

const std::optional<ZNApp::RecommendAppList>& ZNApp::recommendAppList() {
  if (recommendAppListRead_) return recommendAppList_;
  recommendAppListRead_ = true;
  const auto file = findRecommendList();
  if (!file) return recommendAppList_;

  const std::filesystem::path base = file->parent_path();
  RecommendAppList list;
  const auto read = platform::readStoredPropertyList(*file, kRecommendListFileRules,
                                                     platform::Value::Type::Array);
  if (const platform::Value::Array* entries = read ? read->arrayPtr() : nullptr) {
    for (const platform::Value& value : *entries) {
      const platform::Value::Dictionary* entry = value.dictionaryPtr();
      if (!entry) continue;
      auto item = std::make_shared<ZNRecommendAppLocalItem>(*entry);
      if (item->appId() == appId_) continue;
      if (auto image = value["image"].asString()) {
        platform::Value::Dictionary withPath = *entry;
        withPath["imagepath"] = platform::Value((base / *image).string());
        item = std::make_shared<ZNRecommendAppLocalItem>(std::move(withPath));
      }
      list.push_back(std::move(item));
    }
  }
  recommendAppList_ = std::move(list);
  return recommendAppList_;
}

}  // namespace tidora
