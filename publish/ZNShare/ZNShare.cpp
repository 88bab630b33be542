#include "publish/ZNShare/ZNShare.h"

#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

ZNShare::RequestObserver& requestObserver() {
  static ZNShare::RequestObserver observer;
  return observer;
}

}  // namespace

std::string ZNShare::appNameWithVersion() {
  const platform::Bundle& bundle = platform::Bundle::main();
  const std::string name = bundle.displayName();
  const std::string version = bundle.shortVersion();
  return version.empty() ? name : name + " " + version;
}

std::shared_ptr<ZNShareShowArgs> ZNShareShowArgs::argsWithSelectView(
    const std::shared_ptr<platform::ui::View>& selectView,
    const std::shared_ptr<platform::ui::ViewController>& showController) {
  auto args = std::make_shared<ZNShareShowArgs>();
  args->selectView_ = selectView;
  args->showController_ = showController;
  return args;
}

void ZNShare::exshowWithData(ZNShareData data, std::shared_ptr<ZNShareShowArgs> args,
                             Callback callback, const void* /*tag*/, int pickerType) {
  if (data.appName.empty()) data.appName = appNameWithVersion();
  if (data.appId == 0) data.appId = ZNApp::sharedInstance().appId();
  if (requestObserver()) requestObserver()(Request{data, args, pickerType});
  // No picker yet: the user has nothing to choose, which is a cancelled share.
  platform::runOnMain([callback = std::move(callback)] {
    if (callback) callback(ZNShareResult{});
  });
}

void ZNShare::setRequestObserver(RequestObserver observer) {
  requestObserver() = std::move(observer);
}

}  // namespace tidora
