// The browser operations' one step: open an address through the application and tell the share
// whether it opened, on the next turn of the main loop (the share object never hears an answer
// inside its own call), as long as the operation that opened it lives.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/ZNShareOperation.h"

namespace tidora {

// Opens `url` (nothing for nullopt) and reports 0 when the application opened it, else 2, with
// `tag` to `callback` (if any) while `owner` lives. Main thread.
void openInBrowserAndReport(const std::optional<std::string>& url, std::weak_ptr<void> owner,
                            ZNShareOperationCallback callback, std::shared_ptr<void> tag);

}  // namespace tidora
