/*
 * Builds share payloads by moving the given texts into a default-made record, so the fields a
 * factory does not name keep their defaults.
 */
#include "publish/ZNShare/ZNShareData.h"

#include <utility>

namespace tidora {

ZNShareData ZNShareData::dataWithTitle(std::string title, std::string body, std::string url) {
  ZNShareData data;
  data.title = std::move(title);
  data.body = std::move(body);
  data.url = std::move(url);
  return data;
}

ZNShareData ZNShareData::dataWithBody(std::string body) {
  ZNShareData data;
  data.body = std::move(body);
  return data;
}

}  // namespace tidora
