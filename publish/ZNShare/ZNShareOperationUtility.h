// What the web share operations tell the compose page: the payload's texts, links and picture
// under the page's user-info keys, with the page title and the channel the operation gives.
#pragma once

#include <string>

#include "publish/ZNShare/ZNShareData.h"
#include "publish/ZNShare/kDailyAppSharePageViewController.h"

namespace tidora {

class ZNShareOperationUtility {
 public:
  ZNShareOperationUtility() = delete;

  // Fills `dict` from `data`: the title and the channel (`classType`: 1 Lirra Microblog, 2
  // Pennon Microblog, 3 Tuno Zone) as given; the image name, or "_AppSelfDefaultImage" when it
  // is empty; the image address, app name, body, site name, site address and link, each the
  // empty string when the payload has none; the picture itself only when the payload has one
  // (otherwise `dict` keeps the picture it had). Other keys of `dict` stay. Pure.
  static void assignDictForDailyAppShare(kDailyAppSharePageUserInfo& dict, const ZNShareData& data,
                                         const std::string& title, int classType);
};

}  // namespace tidora
