// CAppSetting: the app's settings store. Each setting is one typed property kept in the standard
// user defaults under a fixed key, with a fixed default for a key that was never written.
//
// Main thread in practice; every read and write goes through UserDefaults::standard(), which any
// thread may use.
#pragma once

namespace tidora {

class CAppSetting {
 public:
  CAppSetting() = default;
  CAppSetting(const CAppSetting&) = delete;
  CAppSetting& operator=(const CAppSetting&) = delete;

  // The process's store, made on the first call.
  static CAppSetting& sharedInstance();

  // Whether the user asked not to be interrupted: the icon badge then stays at 0. NO when never
  // set. The setter saves at once.
  bool bNoInterrupt() const;
  void setBNoInterrupt(bool value);
};

}  // namespace tidora
