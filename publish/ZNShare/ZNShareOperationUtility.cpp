/*
 * Writes a payload's texts and links into the compose page's user info. Each key is written even
 * when its text is empty, so reusing the user info leaves no text of an earlier payload behind.
 */
#include "publish/ZNShare/ZNShareOperationUtility.h"

#include <string_view>

namespace tidora {

void ZNShareOperationUtility::assignDictForDailyAppShare(kDailyAppSharePageUserInfo& dict,
                                                         const ZNShareData& data,
                                                         const std::string& title, int classType) {
  using Info = kDailyAppSharePageUserInfo;
  // Keys can only be set on a dictionary, so any other kind of value is dropped first.
  if (!dict.values.isDictionary()) dict.values = platform::Value::Dictionary{};
  platform::Value& values = dict.values;
  const auto put = [&values](std::string_view key, platform::Value value) {
    values.set(std::string(key), std::move(value));
  };
  put(Info::kTitle, title);
  put(Info::kImageName,
      data.imageName.empty() ? std::string(Info::kAppSelfDefaultImage) : data.imageName);
  put(Info::kImageUrl, data.imageUrl);
  put(Info::kAppName, data.appName);
  // Stored as a 64-bit number, not as text.
  put(Info::kMicroblogClass, int64_t{classType});
  put(Info::kBodyText, data.body);
  put(Info::kSiteName, data.siteName);
  put(Info::kSiteFromUrl, data.siteFromUrl);
  put(Info::kUrl, data.url);
  if (data.image) dict.image = data.image;
}

}  // namespace tidora
