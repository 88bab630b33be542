#include "src/common/AppSetting.h"

#include "platform/foundation/UserDefaults.h"
#include "publish/ZNCommon/Extensions/NSUserDefaults+ZNExtension.h"

namespace tidora {
namespace {

constexpr char kNoInterruptKey[] = "General.AutoDisplayNoInterrupt";

}  // namespace

CAppSetting& CAppSetting::sharedInstance() {
  static CAppSetting* instance = new CAppSetting();
  return *instance;
}

bool CAppSetting::bNoInterrupt() const {
  return boolVal(platform::UserDefaults::standard(), kNoInterruptKey);
}

void CAppSetting::setBNoInterrupt(bool value) {
  boolVal(platform::UserDefaults::standard(), kNoInterruptKey, value);
}

}  // namespace tidora
