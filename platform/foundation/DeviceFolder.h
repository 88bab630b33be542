// The device folder (Sandbox::deviceFolder(), TIDORA_DEVICE_DIR): what the phone kept for every
// app on the device, outside every app's home. Every app may write there, so every reader and
// writer of it comes in here: the device folder, and the folder in it that the reader or writer
// uses, are each opened once without following a link, and every file in them is then reached
// from that folder's descriptor (OpenFolder), so that the look that found the folders sound is the
// one that counts, and a link put in place of either later is never followed. The check a command
// makes before it uses the device folder opens them the same way. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UntrustedFiles.h"

namespace platform {

class DeviceFolder {
 public:
  // What a caller does there: reads only (nothing is made), or writes.
  enum class Use { kRead, kWrite };

  // The folder of the device's pasteboards.
  static constexpr std::string_view kPasteboards = "Pasteboards";
  // The lock of the device's front: on the phone one app is in front at a time, so an exchange
  // between two apps (the app writes a message, the other app is opened on it, reads it and
  // answers, the app comes back to the front and puts back the user's items) never meets another
  // one. A process that plays such an exchange on the device folder holds this lock for all of
  // it, and every other one waits for its turn.
  static constexpr std::string_view kFrontLock = "Front.lock";

  // The folder `name` in the device folder, opened for `use`: for kWrite the device folder and it
  // are made when missing. nullopt when either is a link, a file or anything but a folder, or
  // cannot be made or opened; `problem` then says why in words that follow "the device folder
  // cannot be used: " ("it is a file", "Pasteboards in it is a symbolic link"). For kRead,
  // nothing there yet is no problem: nullopt with `missing` set and `problem` empty.
  static std::optional<OpenFolder> open(std::string_view name, Use use,
                                        std::string* problem = nullptr, bool* missing = nullptr);

  // Why the device folder cannot serve a caller that uses it as `use`, in the words of open's
  // `problem`; nullopt when it can. For kWrite the pasteboards' folder is opened (made when
  // missing) and takes a file: a probe is written and removed there. For kRead it is opened when
  // there, or is not there yet.
  static std::optional<std::string> problem(Use use);

  // Takes the device's front (kFrontLock), waiting for another holder at most `limitSeconds`, and
  // no longer once `giveUp` (may be empty) answers true; it is asked between tries, a few
  // milliseconds apart, on the calling thread. A lock file that is no regular file is set aside
  // as damaged and a new one made. The lock is let go when the answer is destroyed or the
  // process ends, however it ends. nullopt when the device folder cannot be used or the wait
  // ended without the lock; `error` then says why, naming the lock ("the lock /x/Front.lock
  // stayed with another holder for 60 s").
  static std::optional<LockedFile> takeFront(double limitSeconds,
                                             const std::function<bool()>& giveUp,
                                             std::string* error = nullptr);
};

}  // namespace platform
