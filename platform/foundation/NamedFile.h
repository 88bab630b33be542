// Reading a file the user names (a script to play, a picture to show or post): whatever the name
// leads to is taken as it is, so nothing there may make the process wait for ever or claim more
// memory than a file of its kind needs. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

// The bounds fit for each kind of file a command reads: a script of taps and waits is a few KB,
// a picture a service takes a few MB.
inline constexpr uint64_t kLargestNamedScript = uint64_t{4} << 20;
inline constexpr uint64_t kLargestNamedPicture = uint64_t{64} << 20;

// The whole content of the file at `path` (links followed) when it is a regular file of at most
// `maxBytes`, or a pipe or FIFO that gives at most `maxBytes` before its end (`<(command)`); a
// FIFO that nothing writes to is refused rather than waited on. nullopt otherwise, with the
// reason in `error`, naming the file ("PATH is a character device, not a regular file or a
// pipe", "PATH holds more than 4194304 bytes", "cannot open PATH: Permission denied"). No more
// than `maxBytes` and one read's chunk is ever held, however much a pipe offers.
std::optional<Data> readNamedFile(const std::filesystem::path& path, uint64_t maxBytes,
                                  std::string* error = nullptr);

}  // namespace platform
