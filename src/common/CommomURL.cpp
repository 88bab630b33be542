/*
 * Builds endpoint addresses by joining a host role's base URL, looked up on each call, to a path
 * literal. The getters all go through at(), and the four that are not const first run
 * refreshTypes(), which only updates the two stored type numbers. Format placeholders pass through
 * as plain text, since nothing here fills them.
 */
#include "src/common/CommomURL.h"

#include "platform/net/HostRoles.h"
#include "src/common/ZNApp.h"

namespace tidora {

CommomURL& CommomURL::sharedMyURL() {
  // A function-local static is made once under the compiler's own lock.
  static CommomURL* const table = new CommomURL(platform::HostRoles::shared());
  return *table;
}

CommomURL::CommomURL(const platform::HostRoles& roles) : roles_(roles) {}

// versionType() reads 0 until this, or a getter that refreshes the types, has run.
int32_t CommomURL::getCurrentVersion() {
  versionType_.store(2);
  return 2;
}

int32_t CommomURL::getLanguageType() {
  // Read anew on each call, so a change of language shows in langugeType() only after the next
  // call here or to a refreshing getter.
  const std::string language = ZNApp::currentLanguage();
  int32_t type = 2;
  if (language == "zh-Hans") {
    type = 0;
  } else if (language == "zh-Hant") {
    type = 1;
  }
  langugeType_.store(type);
  return type;
}

void CommomURL::refreshTypes() {
  getCurrentVersion();
  getLanguageType();
}

std::string CommomURL::at(std::string_view role, std::string_view pathAndQuery) const {
  std::string base = roles_.baseUrl(role).value_or("");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + std::string(pathAndQuery);
}

std::string CommomURL::get_URL_APP_INFO() {
  refreshTypes();
  return at(kAppDataRole, "/datapellam/");
}

std::string CommomURL::get_URL_CHEK_LAST_VER() {
  refreshTypes();
  return at(kAppDataRole, "/datapellam/getplistver.json?ver=%@");
}

std::string CommomURL::get_APN_URL1() {
  refreshTypes();
  return at(kPushRole, "/rpc/report/device");
}

std::string CommomURL::get_APN_URL2() {
  refreshTypes();
  return at(kPush2Role, "/rpc/report/device");
}

std::string CommomURL::get_StrAd_Url() const {
  // The lone "@" after the timestamp is a plain character: the service gets an "@" argument
  // with no value, and has always been sent one.
  return at(kServiceRole,
            "/zudovaz/ad.php?id=0&lang=%@&locale=%@&timestamp=%lu&@&d=%@&m=%@&dv=%@&idfa=%@");
}

std::string CommomURL::get_AdConfigUrl() const {
  return at(kServiceRole, "/zudovaz/displayad.json");
}

std::string CommomURL::get_Start_Url() const {
  return at(kActivationRole, "/a?k=%@&a=%lu&d=%@&m=%@&v=%@&sm=%@&dm=%@&dv=%@&idfa=%@");
}

std::string CommomURL::get_report_accelerate_mb() const {
  return at(kAppDataRole, "/rpc/td/report");
}

std::string CommomURL::get_URL_MICROBLOG_LIRRA_APPREDIRECTURI() const {
  // With an empty path the answer is the bare base, less any trailing slash it had in the host
  // table.
  return at(kLirraRedirectRole, "");
}

std::string CommomURL::get_DEF_URL_REMOTESWITCHCONFIG() const {
  return at(kServiceRole, "/zudovaz/options/t/remoteconfig.php");
}

std::string CommomURL::get_DeviceData_Version_Url() const {
  return at(kServiceRole, "/zudovaz/checknewdevice.php");
}

std::string CommomURL::get_DeviceData_Dic_Url() const {
  return at(kServiceRole, "/zudovaz/plist/device/device.plist");
}

std::string CommomURL::get_BlackList_needUpdate_Url() const {
  return at(kServiceRole, "/zudovaz/checknewblack.php");
}

std::string CommomURL::get_BlackList_Zip_Url() const {
  return at(kServiceRole, "/zudovaz/blacklist.bundle.zip");
}

}  // namespace tidora
