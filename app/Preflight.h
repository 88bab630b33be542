// The checks a command makes before it starts: that the app's home can keep what the command
// saves, that an output folder or file can be written, and that the app's bundle is where it is
// looked for. Each answers nullopt when all is well, else one line that says what is wrong, for
// the user to read after "tidora: ".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/CommandLine.h"

namespace tidora::app {

// Makes `folder` (and its parents) when it is missing, then writes and removes a probe file in
// it. nullopt when both worked; else why not, naming the folder.
std::optional<std::string> checkWritableFolder(const std::filesystem::path& folder);

// Whether a file can be written at `file` when the command's work is done: what is there is a
// file (or nothing) and its folder exists and takes a new file (a probe is written and removed
// there; nothing is made), and a file that is there may be replaced as the writer replaces it
// (platform::tryReplacingFile; the file is left as it was). nullopt when so; else why not,
// naming the file.
std::optional<std::string> checkWritableFile(const std::filesystem::path& file);

// The checks of a command's output places, made before it shows, sends or keeps anything, so that
// a place that cannot take the PNGs fails the run before there is anything to lose: true when
// `folder` (made when missing, as checkWritableFolder does) or `file` (checkWritableFile) can be
// written, or is empty (no output asked); else false, with one line on the error output.
bool outputFolderUsable(const std::string& folder, std::string_view what = "screenshot folder");
bool outputFileUsable(const std::string& file);

// The names of the files a run may write in a folder: true for each it may write.
using WrittenNames = std::function<bool(std::string_view name)>;

// checkWritableFolder, and then every file already in the folder that the run may write (those
// `writes` answers true for) is checked as checkWritableFile checks it: a file the run could not
// replace at its end (an immutable one, a folder in its place) fails the run before it shows,
// sends or keeps anything, rather than after. `folder` may be "" for the working folder.
std::optional<std::string> checkWritableFolderFor(const std::filesystem::path& folder,
                                                  const WrittenNames& writes);

// outputFolderUsable with checkWritableFolderFor; outputFileUsable, and then the files beside
// `file` that the run derives from its name ("b.png" and "b-browser.png") as above.
bool outputFolderUsable(const std::string& folder, const WrittenNames& writes,
                        std::string_view what = "screenshot folder");
bool outputFileUsable(const std::string& file, const WrittenNames& besideIt);

// Whether the app's home at `home` serves a command that uses it as `use` says: for kWrite the
// home and its Documents, Library, Library/Preferences, Library/Caches and tmp folders pass
// checkWritableFolder; for kRead the home is a folder or does not exist yet (nothing is kept
// then). kNone needs nothing.
std::optional<std::string> checkHome(const std::filesystem::path& home, HomeUse use);

// Whether the device folder (Sandbox::deviceFolder(), TIDORA_DEVICE_DIR) serves a command that
// uses it as `use` says (platform::DeviceFolder::problem, which opens it as every reader and
// writer of it does): for kWrite it and its Pasteboards folder are folders, not links, and take
// a file; for kRead they are folders, not links, or not there yet. kNone needs nothing. nullopt
// when so; else why not, naming the folder ("the device folder /x (TIDORA_DEVICE_DIR) cannot be
// used: it is a file").
std::optional<std::string> checkDeviceFolder(DeviceUse use);

// Whether the host table TIDORA_HOSTS names, if it names one, can be used: nullopt when it is
// unset or empty or names a property list of roles; else why not, naming the table ("the host
// table /x (TIDORA_HOSTS) cannot be used: it does not exist").
std::optional<std::string> checkHostTable();

// Whether `bundle` is the app's bundle: a folder with an Info.plist that names the bundle
// (every screen's texts and pictures come from a folder that has one).
std::optional<std::string> checkBundle(const std::filesystem::path& bundle);

}  // namespace tidora::app
