// What the machine says it is: the maker's product name from the firmware's tables (DMI), a
// board's name from its device tree, the system's release name from os-release and the
// displays attached to it. The device screen, the result reports and the statistics describe
// the machine from these; the device profile is no reading and never stands in for one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A connected display: its preferred mode and, where its EDID tells, its visible size.
struct DisplayInfo {
  std::string connector;  // the kernel's connector name, "card0-eDP-1"
  int width = 0;          // pixels of the preferred mode
  int height = 0;
  int widthMm = 0;  // 0 when the display does not tell (projectors, some panels)
  int heightMm = 0;

  // The diagonal in inches, or 0 when the size is unknown.
  double diagonalInches() const;

  friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

struct MachineInfo {
  std::string productName;            // DMI product_name, "Quill Book 14 Gen 2"
  std::string boardName;              // DMI board_name
  std::string vendor;                 // DMI sys_vendor, else board_vendor
  std::string deviceTreeModel;        // the device tree's model, on boards without DMI tables
  std::string systemName;             // os-release's PRETTY_NAME, "Debian GNU/Linux 12 (bookworm)"
  std::vector<DisplayInfo> displays;  // connected ones, in connector name order

  // The first of productName, boardName, deviceTreeModel and vendor that is known; "" when
  // none is.
  std::string model() const;

  friend bool operator==(const MachineInfo&, const MachineInfo&) = default;
};

// A DMI text as a name: trimmed, and "" for the stand-ins that firmware writes where the maker
// left the field unset ("To Be Filled By O.E.M.", "System Product Name", "Default string", ...),
// which name nothing.
std::string dmiName(std::string_view text);

// The system's name from an os-release file: PRETTY_NAME, else NAME and VERSION; "" when the
// text has neither. Values may be quoted with " or ' and use backslash escapes.
std::string parseOsReleaseName(std::string_view text);

// "1920x1080" (the first line of a connector's "modes" file, where the preferred mode comes
// first) as width and height; nullopt for anything else.
std::optional<std::pair<int, int>> parseDisplayMode(std::string_view line);

// The visible size in millimetres from an EDID block: the first detailed timing's size, else
// the basic size in centimetres. nullopt when the block is short, has no EDID header, or gives
// no size.
std::optional<std::pair<int, int>> parseEdidSize(std::span<const uint8_t> edid);

// Reads the files below `sysRoot` (normally /sys: class/dmi/id, firmware/devicetree/base and
// class/drm) and `rootDir` (normally /: etc/os-release, else usr/lib/os-release). A file that
// is missing or unreadable leaves its field empty. Any thread.
MachineInfo readMachineInfo(const std::filesystem::path& sysRoot,
                            const std::filesystem::path& rootDir);

}  // namespace platform
