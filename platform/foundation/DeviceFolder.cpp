/*
 * Opens the device folder and folders in it, says why that fails, and takes the front lock. open()
 * reaches the named folder through the device folder it has just opened; problem() builds on
 * open() and adds a trial write, while takeFront() works in the device folder itself. Reasons are
 * passed up as fragments that each level puts its own words before.
 */
#include "platform/foundation/DeviceFolder.h"

#include <fcntl.h>

#include <string>
#include <system_error>

#include "platform/foundation/Sandbox.h"

namespace platform {
namespace {

void setProblem(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
}

// The device folder itself, opened for `use`.
std::optional<OpenFolder> openDeviceFolder(DeviceFolder::Use use, std::string* problem,
                                           bool* missing) {
  std::string why;
  bool nothing = false;
  std::optional<OpenFolder> folder =
      OpenFolder::open(Sandbox::deviceFolder(), use == DeviceFolder::Use::kWrite, &why, &nothing);
  if (missing) *missing = nothing;
  // Only a missing folder on a read stays without words; on a write, every failure gets a reason.
  if (!folder && !(nothing && use == DeviceFolder::Use::kRead)) setProblem(problem, "it " + why);
  return folder;
}

}  // namespace

std::optional<OpenFolder> DeviceFolder::open(std::string_view name, Use use, std::string* problem,
                                             bool* missing) {
  // Both outputs are cleared first, so that a value from an earlier call is not taken for this
  // one's answer.
  setProblem(problem, "");
  if (missing) *missing = false;
  std::optional<OpenFolder> device = openDeviceFolder(use, problem, missing);
  if (!device) return std::nullopt;
  std::string why;
  bool nothing = false;
  std::optional<OpenFolder> folder = device->openFolder(name, use == Use::kWrite, &why, &nothing);
  // From here on `missing` speaks of the inner folder, as the device folder was opened.
  if (missing) *missing = nothing;
  if (!folder && !(nothing && use == Use::kRead)) {
    setProblem(problem, std::string(name) + " in it " + why);
  }
  return folder;
}

std::optional<std::string> DeviceFolder::problem(Use use) {
  std::string why;
  std::optional<OpenFolder> pasteboards = open(kPasteboards, use, &why);
  // The text decides, not the empty result: a read that finds nothing there yet also gets no
  // folder, but no reason either.
  if (!why.empty()) return why;
  if (use == Use::kRead || !pasteboards) return std::nullopt;
  // An opened folder may still refuse new files, for example for lack of permission, so making one
  // is tried. The result is 0 or an error number.
  if (const int error = tryMakingFileIn(pasteboards->fd()); error != 0) {
    return std::string(kPasteboards) +
           " in it cannot be written: " + std::error_code(error, std::generic_category()).message();
  }
  return std::nullopt;
}

std::optional<LockedFile> DeviceFolder::takeFront(double limitSeconds,
                                                  const std::function<bool()>& giveUp,
                                                  std::string* error) {
  std::string why;
  std::optional<OpenFolder> device = openDeviceFolder(Use::kWrite, &why, nullptr);
  if (!device) {
    if (error) {
      *error = "the device folder " + Sandbox::deviceFolder().string() + " cannot be used: " + why;
    }
    return std::nullopt;
  }
  // A lock that is no regular file (a link, a FIFO put in its place) is set aside and a new one
  // made, so that taking the front neither follows nor waits on what was planted there.
  for (int tries = 0; tries < 2; ++tries) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting for the other
    // end of a FIFO.
    std::optional<LockedFile> front =
        openLockedFileWaiting(*device, kFrontLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK,
                              limitSeconds, giveUp, 0644, error);
    if (front) return front;
    const std::optional<struct stat> st = fileStatus(*device, kFrontLock);
    // With a regular file in place, a second try could only repeat the failure or the wait, so the
    // loop goes on only after something else was set aside.
    if (!st || S_ISREG(st->st_mode) ||
        !setDamagedFileAside(*device, kFrontLock, "device's front lock")) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace platform
