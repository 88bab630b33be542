// "Twitter": opens the web intent in the browser with the payload's body as the text. The share
// reports 0 when the address opened and 2 when it did not, on the next turn of the main loop.
//
// Main thread only. Made with create().
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/ZNShareOperation.h"

namespace tidora {

class ZNShareTwitterOperation : public ZNShareOperationBase,
                                public std::enable_shared_from_this<ZNShareTwitterOperation> {
 public:
  static constexpr const char* kName = "Twitter";
  static constexpr std::string_view kWebIntentHostRole = "webintent";

  static std::shared_ptr<ZNShareTwitterOperation> create();

  std::optional<std::string> getOperationName() const override { return kName; }
  // Opens intentURL(data.body) through the application; reports as Facebook does.
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override;

  // The "webintent" role + "/intent/tweet?text=" + `text` percent-encoded (urlEncode); nullopt
  // when the role is unknown.
  static std::optional<std::string> intentURL(const std::string& text);

 protected:
  ZNShareTwitterOperation() = default;
};

}  // namespace tidora
