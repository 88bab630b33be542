// The payload of one share: the texts, links, pictures and flags that the pickers and the
// share operations read. A plain record; every field starts empty, 0 or false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace platform::ui {
class Image;
}  // namespace platform::ui

namespace tidora {

struct ZNShareData {
  // The Natter message title; the full-screen panel's title line when it has no icon.
  std::string title;
  // The share text: Natter description, SMS body, Twitter text, compose-page text.
  std::string body;
  // The link: Natter's app-extend object, the compose page.
  std::string url;
  // The compose page's picture address and picture name ("_AppSelfDefaultImage" when empty).
  std::string imageUrl;
  std::string imageName;
  // The picture: compose page; Natter's thumbnail when thumbImage is null.
  std::shared_ptr<platform::ui::Image> image;
  // The picture's bytes: Natter's image object; required when isWallpaper is set.
  platform::Data imageData;
  std::shared_ptr<platform::ui::Image> thumbImage;
  // The app's display name with its version, and its store id (the Facebook share link).
  std::string appName;
  uint64_t appId = 0;
  // The full-screen panel's headline, description and icon.
  std::string strTitle;
  std::string strDescirption;
  std::shared_ptr<platform::ui::Image> imgIcon;
  // The compose page's site name and site address.
  std::string siteName;
  std::string siteFromUrl;
  // The Natter link used in place of url when useNTOfficialWebSiteURL is set (url when empty).
  std::string urlOfficialWebSite;
  bool useNTOfficialWebSiteURL = false;
  // The payload is a picture: a share of it without imageData is refused.
  bool isWallpaper = false;

  // A payload with these three texts and nothing else.
  static ZNShareData dataWithTitle(std::string title, std::string body, std::string url);
  // A payload with only the share text.
  static ZNShareData dataWithBody(std::string body);
};

}  // namespace tidora
