// The phone the app's look and compatibility tests are set for: the model identifier and the
// model's name (the low-end model tests), the system's name and version (the version-6 or
// version-7 look and every version test), the advertising and vendor identifiers, whether the
// clock shows 24-hour time, the screen's height, which interface stands for the Wi-Fi one and
// whether the device is jailbroken. It is configuration, not a reading of the machine: what the
// device screen, the result reports and the statistics say the machine is comes from the machine
// (ZNApp's machineModel and machineSystemVersion). The user's name for the device, the kind of
// device (phone or tablet) and whether it runs apps in the background are read through the
// device object (platform/ui/Device.h). The bundle's "DeviceProfile.plist", or the
// property list that TIDORA_DEVICE_PROFILE names, holds it, with keys "model", "modelName",
// "systemName", "systemVersion", "advertisingIdentifier", "identifierForVendor",
// "uses24HourClock", "screenHeight", "wifiInterface", "networkIdentificationFile", "jailbroken",
// "installedURLSchemes", "pushToken", "deviceName", "userInterfaceIdiom" ("phone" or
// "pad"), "multitaskingSupported", "canSendText", "canSendMail" and "advertisingTrackingEnabled".
// Missing keys, and keys of the wrong type, keep the defaults below.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct DeviceProfile {
  // The hardware's model identifier, as the kernel's machine name gave it ("iPhone5,2").
  std::string model = "iPhone5,2";
  // The model's name as the device object gave it ("iPhone"), which does not tell generations
  // apart.
  std::string modelName = "iPhone";
  std::string systemName = "iPhone OS";
  std::string systemVersion = "7.1.2";
  // The advertising identifier as UUID text (upper-case hex in 8-4-4-4-12 groups); "" when the
  // device offers none.
  std::string advertisingIdentifier = "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58";
  // Whether the user lets apps use the advertising identifier for tracking (the system's "limit
  // ad tracking" switch, inverted). The identifier is still handed out when it is off.
  bool advertisingTrackingEnabled = true;
  // The identifier the device gives every app of one vendor, as UUID text in the same form; ""
  // when the device does not answer the query (the phone gave none for a while after a restore).
  std::string identifierForVendor = "9C1D6E2B-47A0-4B83-B5F2-0E6A3D8C51F7";
  // Whether the status bar's clock shows 24-hour time ("9:41") rather than a meridiem
  // ("9:41 AM").
  bool uses24HourClock = true;
  // The main screen's height in points: 568 for the 4-inch phones, 480 for the older ones. The
  // width is always 320. A file giving any other height keeps the default.
  double screenHeight = 568;
  // The network interface whose hardware address the app reports as the Wi-Fi MAC. Empty means
  // the first interface other than loopback that has one; a Linux machine has no "en0".
  std::string wifiInterface;
  // The property list in which the system keeps what it knows of each network it joined (the
  // cellular services' addresses and DNS servers). Empty means the machine keeps none, which is
  // the case on Linux unless a profile names such a file.
  std::string networkIdentificationFile;
  // Whether the device is jailbroken. The phone guessed it from a shell being readable, which
  // every Linux machine has, so here it is a fact the profile states.
  bool jailbroken = false;
  // URL schemes of the apps installed beside this one: the phone answered whether an app was
  // installed by whether its scheme opened. Added to the system's own schemes and those the
  // machine's desktop entries handle. Text entries of the array only.
  std::vector<std::string> installedURLSchemes;
  // The name the user gave the device in its settings ("Ann's iPhone"); the phone's own name
  // until the user changes it.
  std::string deviceName = "iPhone";
  // Whether the device is a tablet rather than a phone: the interface idiom the toolkit reports.
  bool tablet = false;
  // Whether the device lets apps run in the background (every model this app supports did).
  bool multitaskingSupported = true;
  // Whether the device can send text messages (a phone without a service, a tablet or a player
  // cannot): the short-message composer's availability.
  bool canSendText = true;
  // Whether a mail account is set up for the system's mail composer: its availability. No by
  // default, since this machine has none; an app then hands the mail to a "mailto:" address.
  bool canSendMail = false;
  // The push token the system hands the app when it registers for push, as hex text (either
  // case, two digits per byte); "" when there is none, and then registering fails, since no push
  // service exists here. A file's text that is not hex keeps the default.
  std::string pushToken;

  // The profile in force, read on first use. Any thread.
  static DeviceProfile current();
  // Replaces the profile for the whole process (tests). Any thread.
  static void setCurrent(DeviceProfile profile);
  // Reads a profile from a property list; keys it lacks (or an unreadable file) keep the
  // defaults.
  static DeviceProfile fromFile(const std::filesystem::path& path);
};

}  // namespace platform
