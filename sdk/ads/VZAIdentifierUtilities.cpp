/*
 * Collects facts about the running device and app and turns them into the dictionary an ad request
 * carries. parameters() is where the paths meet: it calls the single readings, converts most of
 * them to text and leaves out optional keys that do not apply. Version questions pass through
 * osVersion(), which getOSMajor() splits and isOSAtLeastMajor() compares; the identifier and the
 * opt-out answer both depend on that test. Kept readings sit in std::optional members of the one
 * shared instance, where unset means not yet read, so a kept empty string or false is not read
 * again until resetForTesting().
 */
#include "sdk/ads/VZAIdentifierUtilities.h"

#include <cstdlib>
#include <string_view>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SoundSink.h"
#include "sdk/ads/VZANumberUtilities.h"

namespace tidora {

// The instance is allocated once and never deleted, so references to it, and to the metadata it
// hands out, do not dangle during static destruction at exit.
VZAIdentifierUtilities& VZAIdentifierUtilities::sharedInstance() {
  static VZAIdentifierUtilities* instance = new VZAIdentifierUtilities();
  return *instance;
}

std::string VZAIdentifierUtilities::osVersion() const {
  return platform::ui::Device::currentDevice().systemVersion();
}

void VZAIdentifierUtilities::getOSMajor(int* major, int* minor, int* bugFix) {
  const std::string version = sharedInstance().osVersion();
  int* const targets[] = {major, minor, bugFix};
  size_t start = 0;
  // Walks the string one component at a time: "7.1.2" gives 7, 1 and 2. For "6.0" the second piece
  // ends the string and puts start at 4, past the size of 3, so the third number stays 0; the
  // guard also keeps substr from throwing on such a start.
  for (int* target : targets) {
    int number = 0;
    if (start <= version.size()) {
      const size_t dot = version.find('.', start);
      const std::string piece = version.substr(start, dot == std::string::npos ? dot : dot - start);
      number = std::atoi(piece.c_str());
      start = dot == std::string::npos ? version.size() + 1 : dot + 1;
    }
    if (target) *target = number;
  }
}

bool VZAIdentifierUtilities::isOSAtLeastMajor(long major, long minor, long bug) {
  int running[3] = {0, 0, 0};
  getOSMajor(&running[0], &running[1], &running[2]);
  const long wanted[3] = {major, minor, bug};
  for (int i = 0; i < 3; ++i) {
    // The first component that differs decides: 6.1.3 against 6.0.9 is settled by 1 > 0, and the 3
    // and 9 are not compared.
    if (running[i] != wanted[i]) return running[i] > wanted[i];
  }
  return true;
}

std::string VZAIdentifierUtilities::deviceIdentifier() {
  if (deviceIdentifier_) return *deviceIdentifier_;
  if (!isOSAtLeastMajor(6, 0, 0)) {
    // Storing an empty string, rather than leaving the optional unset, is what makes later calls
    // return at the first line.
    deviceIdentifier_ = std::string();
    return *deviceIdentifier_;
  }
  const std::string advertisingIdentifier =
      platform::DeviceProfile::current().advertisingIdentifier;
  // Returned without being stored, so an identifier that turns up later is still hashed and kept.
  if (advertisingIdentifier.empty()) return {};
  deviceIdentifier_ = VZANumberUtilities::md5OfString(advertisingIdentifier);
  return *deviceIdentifier_;
}

bool VZAIdentifierUtilities::deviceOptedOut() const {
  return isOSAtLeastMajor(6, 0, 0) &&
         !platform::DeviceProfile::current().advertisingTrackingEnabled;
}

std::string VZAIdentifierUtilities::deviceModel() const {
  return platform::ui::Device::currentDevice().model();
}

std::string VZAIdentifierUtilities::deviceSubmodel() {
  if (!deviceSubmodel_) deviceSubmodel_ = platform::DeviceProfile::current().model;
  return *deviceSubmodel_;
}

std::string VZAIdentifierUtilities::locale() {
  if (locale_) return *locale_;
  const std::vector<std::string> languages = platform::Bundle::preferredLanguages();
  if (languages.empty() || languages.front().empty()) return {};
  locale_ = platform::toLower(languages.front());
  return *locale_;
}

int VZAIdentifierUtilities::audioRoute() const {
  const std::string route = platform::ui::SoundSink::shared().audioRoute();
  if (route.empty()) return 3;
  // Names must match in full and in case: "HeadsetInOut" or "speaker" falls through to 5.
  if (route == "Headphone" || route == "Headset") return 2;
  if (route == "Speaker") return 1;
  return 5;
}

bool VZAIdentifierUtilities::isOrientationLandscape() const {
  const platform::ui::InterfaceOrientation orientation =
      platform::ui::Application::shared().statusBarOrientation();
  return orientation == platform::ui::InterfaceOrientation::LandscapeLeft ||
         orientation == platform::ui::InterfaceOrientation::LandscapeRight;
}

float VZAIdentifierUtilities::screenDensity() const {
  return static_cast<float>(platform::ui::Screen::main().scale());
}

platform::ui::Size VZAIdentifierUtilities::screenSize() const {
  return platform::ui::Screen::main().bounds().size;
}

std::map<std::string, bool> VZAIdentifierUtilities::canOpenURLs(
    const std::vector<std::string>& urls) const {
  std::map<std::string, bool> answers;
  // A URL listed twice is asked twice but has one entry. Every URL given has an entry, which lets
  // parameters() read the answers with at().
  for (const std::string& url : urls) {
    answers[url] = platform::ui::Application::shared().canOpenURL(url);
  }
  return answers;
}

bool VZAIdentifierUtilities::isPhoneIdiom() {
  if (!isPhoneIdiom_) {
    isPhoneIdiom_ = platform::ui::Device::currentDevice().userInterfaceIdiom() ==
                    platform::ui::UserInterfaceIdiom::Phone;
  }
  return *isPhoneIdiom_;
}

bool VZAIdentifierUtilities::isJailbroken() {
  if (!isJailbroken_) isJailbroken_ = isJailbrokenNow();
  return *isJailbroken_;
}

bool VZAIdentifierUtilities::isJailbrokenNow() {
  return platform::DeviceProfile::current().jailbroken;
}

const platform::Value::Dictionary& VZAIdentifierUtilities::iTunesMetadata() {
  // The file sits at the root of the app's home, beside Documents/; looking must not create
  // the home.
  if (!iTunesMetadata_) {
    iTunesMetadata_ = readITunesMetadataFileAt(platform::Sandbox::home() / "iTunesMetadata.plist");
  }
  return *iTunesMetadata_;
}

platform::Value::Dictionary VZAIdentifierUtilities::readITunesMetadataFileAt(
    const std::filesystem::path& path) {
  const platform::StoredFile stored = platform::openStoredFile(path, kMetadataFileRules);
  if (!stored.read()) return {};
  // A damaged file reads as no metadata.
  std::optional<platform::Value> list = platform::parsePropertyList(stored.bytes);
  if (list && list->isDictionary()) return std::move(*list->dictionaryPtr());
  return {};
}

std::optional<std::string> VZAIdentifierUtilities::baseSdkVersion() const { return std::nullopt; }

platform::Value::Dictionary VZAIdentifierUtilities::parameters() {
  platform::Value::Dictionary parameters;
  const std::string model = deviceModel();
  // Needs the exact name "iPad" together with the phone idiom, so "iPad mini" does not set the
  // key.
  if (model == "iPad" && isPhoneIdiom()) parameters["ios_ipadc"] = "1";
  // Set even when the metadata is empty, unlike the optional keys around it.
  parameters["ios_metadata"] = iTunesMetadata();
  if (std::optional<std::string> sdk = baseSdkVersion()) parameters["ios_base_sdk"] = *sdk;

  // Version 1.2 and identifier com.example.app give "1.2.iphone.com.example.app"; without a
  // version the text starts at "iphone.".
  std::string appName;
  const std::string version = platform::Bundle::main().version();
  if (!version.empty()) appName += version + ".";
  appName += "iphone." + platform::Bundle::main().bundleIdentifier();
  parameters["app_name"] = appName;

  if (isJailbroken()) parameters["ios_jb"] = "1";
  if (!model.empty()) parameters["platform"] = model;
  if (std::string submodel = deviceSubmodel(); !submodel.empty()) parameters["submodel"] = submodel;
  if (std::string language = locale(); !language.empty()) parameters["hl"] = language;
  parameters["u_audio"] = std::to_string(audioRoute());
  parameters["u_so"] = isOrientationLandscape() ? "l" : "p";
  const platform::ui::Size size = screenSize();
  parameters["u_sd"] = VZANumberUtilities::stringWithFloat(screenDensity());
  parameters["u_w"] = VZANumberUtilities::stringWithFloat(static_cast<float>(size.width));
  parameters["u_h"] = VZANumberUtilities::stringWithFloat(static_cast<float>(size.height));

  const std::map<std::string, bool> openable = canOpenURLs({kBookStoreURL, kBookReaderURL});
  // Each probe has its own bit, so both apps together give 1 + 2 = 3. The sum goes in as a number,
  // while the audio code goes in as text, and 0 leaves the key out.
  const long long books =
      (openable.at(kBookStoreURL) ? 1 : 0) + (openable.at(kBookReaderURL) ? 2 : 0);
  if (books != 0) parameters["cap_bs"] = books;
  return parameters;
}

void VZAIdentifierUtilities::resetForTesting() {
  deviceIdentifier_.reset();
  deviceSubmodel_.reset();
  locale_.reset();
  isPhoneIdiom_.reset();
  isJailbroken_.reset();
  iTunesMetadata_.reset();
}

}  // namespace tidora
