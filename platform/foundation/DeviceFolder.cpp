#include "platform/foundation/DeviceFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
  if (!folder && !(nothing && use == DeviceFolder::Use::kRead)) setProblem(problem, "it " + why);
  return folder;
}

// Writes and removes a probe file in `folder`: nullopt when both worked, else why not. Only a
// file the probe made itself is written and removed: whatever stands under its name is left.
std::optional<std::string> probeFolder(const OpenFolder& folder) {
  const std::string name = ".tidora-probe-" + std::to_string(::getpid());
  const int fd = ::openat(folder.fd(), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::error_code(errno, std::generic_category()).message();
  const bool written = ::write(fd, "1", 1) == 1;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  const int closeError = errno;
  ::unlinkat(folder.fd(), name.c_str(), 0);
  if (!written || !closed) {
    return std::error_code(written ? closeError : writeError, std::generic_category()).message();
  }
  return std::nullopt;
}

}  // namespace

std::optional<OpenFolder> DeviceFolder::open(std::string_view name, Use use, std::string* problem,
                                             bool* missing) {
  setProblem(problem, "");
  if (missing) *missing = false;
  std::optional<OpenFolder> device = openDeviceFolder(use, problem, missing);
  if (!device) return std::nullopt;
  std::string why;
  bool nothing = false;
  std::optional<OpenFolder> folder = device->openFolder(name, use == Use::kWrite, &why, &nothing);
  if (missing) *missing = nothing;
  if (!folder && !(nothing && use == Use::kRead)) {
    setProblem(problem, std::string(name) + " in it " + why);
  }
  return folder;
}

std::optional<std::string> DeviceFolder::problem(Use use) {
  std::string why;
  std::optional<OpenFolder> pasteboards = open(kPasteboards, use, &why);
  if (!why.empty()) return why;
  if (use == Use::kRead || !pasteboards) return std::nullopt;
  if (auto unwritable = probeFolder(*pasteboards)) {
    return std::string(kPasteboards) + " in it cannot be written: " + *unwritable;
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
    std::optional<LockedFile> front =
        openLockedFileWaiting(*device, kFrontLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK,
                              limitSeconds, giveUp, 0644, error);
    if (front) return front;
    const std::optional<struct stat> st = fileStatus(*device, kFrontLock);
    if (!st || S_ISREG(st->st_mode) ||
        !setDamagedFileAside(*device, kFrontLock, "device's front lock")) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace platform
