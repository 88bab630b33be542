// Reading, writing and locking files where others write too (the device folder that every app
// shares) or that a setting names: nothing found there is taken to be what it should be. A link
// is not followed unless asked, a FIFO or device is never waited on, a file is read only up to a
// bound, and a wait for a lock has a limit. Like FileUtil.h, these answer failures as values and
// may be called from any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Value.h"

namespace platform {

// What a reader does with a symbolic link at the path it is given.
enum class LinkAtPath { kRefuse, kFollow };

// The whole content of the regular file at `path`: a FIFO or device is not waited on, a file
// larger than `maxBytes` is not read, and a symbolic link at `path` is not followed unless
// `links` says so. nullopt, with the reason in `error`, when `path` is anything but a regular file
// of at most `maxBytes`, or cannot be read; `missing` (when given) then tells whether nothing at
// all is at `path` (nor can be: a folder on the way is none).
std::optional<Data> readRegularFile(const std::filesystem::path& path, uint64_t maxBytes,
                                    std::string* error = nullptr, bool* missing = nullptr,
                                    LinkAtPath links = LinkAtPath::kRefuse);

// writeFileAtomically for a folder that others write in too: a symlink at `path` is not followed
// but replaced by the new file, as a regular file would be, so that a link planted there never
// leads the write out of the folder. Anything else that is no regular file is refused as
// writeFileAtomically refuses it.
bool writeFileAtomicallyNoFollow(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                 std::string* error = nullptr);

// LockedFile::open (which locks only a regular file: a FIFO, device or folder opened at `path`
// fails), waiting for another holder to let go at most `limitSeconds` (of real time), and no
// longer once `giveUp` (may be empty) answers true; it is asked between tries, a few milliseconds
// apart, on the calling thread. A holder that never lets go, or a stop of the process, then ends
// the wait: nullopt, with the reason in `error`.
std::optional<LockedFile> openLockedFileWaiting(const std::filesystem::path& path, int flags,
                                                double limitSeconds,
                                                const std::function<bool()>& giveUp,
                                                mode_t mode = 0644, std::string* error = nullptr);

}  // namespace platform
