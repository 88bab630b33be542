// The device's front for a command that plays an exchange between the app and the chat app on
// this machine's device folder (natter, share): on the phone one app is in front at a time, so
// two exchanges never meet; here runs on one device folder take turns, each holding the front
// (platform::DeviceFolder::takeFront) from before its first write to after the user's items
// are back. Main thread.
#pragma once

#include <optional>

#include "platform/foundation/FileUtil.h"

namespace tidora::app {

// How long a run waits for the front, and after how long it says that it waits.
struct FrontWait {
  double limitSeconds = 60;
  double noticeSeconds = 1;
};
void setFrontWaitForTesting(FrontWait wait);

// The front, waited for while another run holds it: once the wait lasts noticeSeconds, one line
// on the standard output says so and names the lock. It is let go when the answer is destroyed
// or the process ends, however it ends. nullopt when it could not be had: after the limit, with
// one line on the error output naming the lock and the limit ("tidora: another run's exchange
// with the chat app holds the device: the lock /x/Front.lock stayed with another holder for
// 60 s"), or the device folder's reason; on a stop signal, with nothing said (the caller's next
// turn of the main loop ends the run as a stop ends any command).
std::optional<platform::LockedFile> takeTheDeviceFront();

}  // namespace tidora::app
