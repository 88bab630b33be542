// Whether the network can be reached at all, for code that skips a request when it cannot.
#pragma once

namespace tidora {

class ZNNetwork {
 public:
  ZNNetwork() = delete;

  // True when the system's reachability status, asked anew on every call, is anything but not
  // reachable (Wi-Fi or cellular). No side effect, never fails. Any thread.
  static bool isNetEnable();
};

}  // namespace tidora
