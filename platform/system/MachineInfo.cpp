#include "platform/system/MachineInfo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <system_error>

#include "platform/system/ProcText.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The four-iterator form of std::equal also compares the lengths, so a mere prefix does not match.
// The casts matter because std::tolower is undefined for a negative char, which non-ASCII firmware
// text can hold.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The firmware's text of a DMI field, "" when missing or unset.
std::string readDmi(const fs::path& dmi, const char* field) {
  const auto text = proctext::readFile(dmi / field);
  return text ? dmiName(*text) : std::string();
}

// One os-release value: quoted ("..." or '...') or bare, with backslash escapes.
std::string unquote(std::string_view value) {
  const char quote = !value.empty() && (value[0] == '"' || value[0] == '\'') ? value[0] : '\0';
  if (quote) value.remove_prefix(1);
  std::string result;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Whatever follows the closing quote is dropped. A quote that is never closed takes the rest
    // of the value.
    if (quote && c == quote) break;
    if (c == '\\' && quote != '\'' && i + 1 < value.size()) {
      result += value[++i];
      continue;
    }
    result += c;
  }
  return result;
}

std::vector<DisplayInfo> readDisplays(const fs::path& drm) {
  std::vector<DisplayInfo> displays;
  std::error_code ec;
  // The error_code overloads keep a missing directory from throwing: the loop then does not run
  // and the list is empty. A failure midway ends the loop and keeps the displays found so far.
  for (fs::directory_iterator it(drm, ec), end; !ec && it != end; it.increment(ec)) {
    // Connectors are "card0-HDMI-A-1"; "card0" itself and the render nodes have no dash.
    const std::string name = it->path().filename().string();
    if (name.find('-') == std::string::npos) continue;
    const auto status = proctext::readFile(it->path() / "status");
    if (!status || proctext::trim(*status) != "connected") continue;
    const auto modes = proctext::readFile(it->path() / "modes");
    const auto mode = modes
                          ? parseDisplayMode(std::string_view(*modes).substr(0, modes->find('\n')))
                          : std::nullopt;
    // A connected display without a readable first mode is left out altogether, while one without
    // a usable EDID stays in with its size at 0.
    if (!mode) continue;
    DisplayInfo display{.connector = name, .width = mode->first, .height = mode->second};
    if (const auto edid = proctext::readFile(it->path() / "edid")) {
      const auto bytes = std::span(reinterpret_cast<const uint8_t*>(edid->data()), edid->size());
      if (const auto size = parseEdidSize(bytes)) {
        display.widthMm = size->first;
        display.heightMm = size->second;
      }
    }
    displays.push_back(std::move(display));
  }
  // Directory order is unspecified, and MachineInfo compares displays element by element, so
  // sorting keeps two readings of the same machine equal. The order is by text: "card0-DP-10"
  // comes before "card0-DP-2".
  std::sort(displays.begin(), displays.end(),
            [](const DisplayInfo& a, const DisplayInfo& b) { return a.connector < b.connector; });
  return displays;
}

}  // namespace

double DisplayInfo::diagonalInches() const {
  if (widthMm <= 0 || heightMm <= 0) return 0;
  return std::hypot(static_cast<double>(widthMm), static_cast<double>(heightMm)) / 25.4;
}

std::string MachineInfo::model() const {
  for (const std::string* name : {&productName, &boardName, &deviceTreeModel, &vendor}) {
    if (!name->empty()) return *name;
  }
  return {};
}

std::string dmiName(std::string_view text) {
  // The device tree ends its strings with a NUL byte.
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  // Trimming comes after the NULs are gone, since whitespace in front of them is not at the end of
  // the text until then.
  text = proctext::trim(text);
  static constexpr std::array<std::string_view, 14> kUnset = {"To Be Filled By O.E.M.",
                                                              "System Product Name",
                                                              "System Version",
                                                              "System manufacturer",
                                                              "Default string",
                                                              "Not Applicable",
                                                              "Not Specified",
                                                              "None",
                                                              "O.E.M.",
                                                              "OEM",
                                                              "Unknown",
                                                              "Type1ProductConfigId",
                                                              "Base Board Product Name",
                                                              "INVALID"};
  // Only a whole text matches, so a real name that merely contains "OEM" or "None" survives.
  for (std::string_view unset : kUnset) {
    if (equalsIgnoringCase(text, unset)) return {};
  }
  return std::string(text);
}

std::string parseOsReleaseName(std::string_view text) {
  std::string pretty, name, version;
  // Keys are compared whole, so VERSION_ID is not taken for VERSION. A key that occurs twice keeps
  // its last value.
  proctext::forEachLine(text, [&](std::string_view line) {
    line = proctext::trim(line);
    const size_t equals = line.find('=');
    if (line.starts_with('#') || equals == std::string_view::npos) return;
    const std::string_view key = line.substr(0, equals);
    const std::string value = unquote(line.substr(equals + 1));
    if (key == "PRETTY_NAME") pretty = value;
    if (key == "NAME") name = value;
    if (key == "VERSION") version = value;
  });
  if (!pretty.empty()) return pretty;
  // A version without a name yields "", as it would name nothing by itself.
  if (name.empty() || version.empty()) return name;
  return name + " " + version;
}

std::optional<std::pair<int, int>> parseDisplayMode(std::string_view line) {
  line = proctext::trim(line);
  const size_t x = line.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  // Interlaced modes carry a trailing "i".
  std::string_view height = line.substr(x + 1);
  if (height.ends_with('i')) height.remove_suffix(1);
  const auto w = proctext::parseUnsigned(line.substr(0, x));
  const auto h = proctext::parseUnsigned(height);
  // The upper bound is checked before the casts below, so both values fit an int.
  if (!w || !h || *w == 0 || *h == 0 || *w > 65535 || *h > 65535) return std::nullopt;
  return std::pair{static_cast<int>(*w), static_cast<int>(*h)};
}

std::optional<std::pair<int, int>> parseEdidSize(std::span<const uint8_t> edid) {
  static constexpr std::array<uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0xFF, 0x00};
  // The length test comes first: the header comparison and the fixed offsets up to 68 below rely
  // on 128 bytes being there.
  if (edid.size() < 128 || !std::equal(kHeader.begin(), kHeader.end(), edid.begin())) {
    return std::nullopt;
  }
  // The first detailed timing (at 54) is the preferred mode, with its size in millimetres; a
  // pixel clock of 0 marks a display descriptor instead.
  if (edid[54] != 0 || edid[55] != 0) {
    // Each size has 12 bits: the low 8 in its own byte, the high 4 in a half of byte 68, the upper
    // half for the width. For 344 mm, byte 66 is 0x58 (88) and the upper half is 1, which adds
    // 256.
    const int width = edid[66] | ((edid[68] & 0xF0) << 4);
    const int height = edid[67] | ((edid[68] & 0x0F) << 8);
    if (width > 0 && height > 0) return std::pair{width, height};
  }
  // Whole centimetres; one of them 0 gives an aspect ratio, not a size.
  if (edid[21] > 0 && edid[22] > 0) return std::pair{edid[21] * 10, edid[22] * 10};
  return std::nullopt;
}

MachineInfo readMachineInfo(const fs::path& sysRoot, const fs::path& rootDir) {
  MachineInfo info;
  const fs::path dmi = sysRoot / "class" / "dmi" / "id";
  info.productName = readDmi(dmi, "product_name");
  info.boardName = readDmi(dmi, "board_name");
  info.vendor = readDmi(dmi, "sys_vendor");
  if (info.vendor.empty()) info.vendor = readDmi(dmi, "board_vendor");
  if (const auto model =
          proctext::readFile(sysRoot / "firmware" / "devicetree" / "base" / "model")) {
    info.deviceTreeModel = dmiName(*model);
  }
  // The paths are relative because joining an absolute path would discard rootDir. The first file
  // that can be read decides, even when it yields no name.
  for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
    if (const auto text = proctext::readFile(rootDir / file)) {
      info.systemName = parseOsReleaseName(*text);
      break;
    }
  }
  info.displays = readDisplays(sysRoot / "class" / "drm");
  return info;
}

}  // namespace platform
