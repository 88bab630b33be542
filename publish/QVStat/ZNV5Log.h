// The diagnostic lines of the older upload utilities ("gzipData:...", "Response:...",
// "isConnectedToHost ..."). They go to the debug log (platform::debugLog: standard error when
// TIDORA_DEBUG asks for it) unless a handler takes them, which is how tests read what an upload
// said about itself.
#pragma once

#include <functional>
#include <string_view>

namespace tidora {

using ZNV5LogHandler = std::function<void(std::string_view line)>;

// Hands `line` to the current handler, or to the debug log when none is set. Any thread; the
// handler runs on the caller's thread.
void znv5Log(std::string_view line);

// Makes `handler` receive every later line (an empty handler restores the debug log) and
// answers the handler it replaces. Any thread.
ZNV5LogHandler znv5SetLogHandler(ZNV5LogHandler handler);

}  // namespace tidora
