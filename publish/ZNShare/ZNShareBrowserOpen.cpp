/*
 * Tries the address at once, inside the caller's call, and carries only the outcome to the main
 * loop, where the callback is skipped if the owner has gone.
 */
#include "publish/ZNShare/ZNShareBrowserOpen.h"

#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

namespace tidora {

void openInBrowserAndReport(const std::optional<std::string>& url, std::weak_ptr<void> owner,
                            ZNShareOperationCallback callback, std::shared_ptr<void> tag) {
  constexpr int kStatusOpened = 0;
  constexpr int kStatusNotOpened = 2;
  // A nullopt address never reaches openURL and counts as not opened.
  const bool opened = url && platform::ui::Application::shared().openURL(*url);
  if (!callback) return;
  platform::runOnMain(
      [owner = std::move(owner), callback = std::move(callback), tag = std::move(tag), opened] {
        if (owner.lock()) callback(opened ? kStatusOpened : kStatusNotOpened, tag);
      });
}

}  // namespace tidora
