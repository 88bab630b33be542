// The URL schemes the machine's desktop applications handle, as their desktop entries declare
// them ("MimeType=x-scheme-handler/<scheme>;"). On the phone an app was known to be installed
// when its URL scheme opened; here an application that registered a scheme handler is.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The schemes, in lower case, of the "x-scheme-handler/" types in the MimeType key of the
// entry's [Desktop Entry] group. Empty for an entry without one, or text that is no entry.
// Pure; any thread.
std::vector<std::string> urlSchemesOfDesktopEntry(std::string_view text);

// The schemes of every "*.desktop" file in the "applications" folder (and its subfolders) of
// each data folder. Unreadable folders and files are skipped. Any thread.
std::set<std::string> desktopEntryUrlSchemes(const std::vector<std::filesystem::path>& dataDirs);

// The data folders the desktop looks in: XDG_DATA_HOME (else ~/.local/share), then each of
// XDG_DATA_DIRS (else /usr/local/share and /usr/share). Any thread.
std::vector<std::filesystem::path> xdgDataDirs();

}  // namespace platform
