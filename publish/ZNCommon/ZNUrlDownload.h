// A blocking download of one URL, for code on a worker thread that wants a file's bytes before it
// goes on (the new-version check). Only a 2xx answer counts as a download: an error page (404,
// 500) is a failure like a refused connection or a time-out, so it is never taken for the file.
//
// On the main thread the call runs the main run loop while it waits, so timers and other
// callbacks keep being served; on any other thread it blocks that thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace tidora {

class ZNUrlDownload {
 public:
  ZNUrlDownload() = delete;

  // The longest a download may take, connecting included.
  static constexpr double kTimeoutSeconds = 60;

  // GETs `url` (no cached copy is used; redirects are followed). On a 2xx answer stores its body
  // in *data (when data is not null) and answers true; otherwise stores nullopt and answers
  // false: the URL is malformed, the host cannot be reached, the time-out passed, or the server
  // answered with another status. Any thread.
  static bool url(const std::string& url, std::optional<platform::Data>* data,
                  double timeoutSeconds = kTimeoutSeconds);

  // Downloads like the above and writes the body atomically to `file`. False when the download
  // failed (nothing is written) or the file could not be written. Any thread.
  static bool url(const std::string& url, const std::filesystem::path& file,
                  double timeoutSeconds = kTimeoutSeconds);
};

}  // namespace tidora
