/*
 * Gathers URL schemes in three independent steps: the environment gives a list of data folders, a
 * walk over those folders picks out entry files, and a line parser takes the schemes from each
 * file's text. The caller passes the folder list from one step to the next. Nothing is cached, so
 * a repeated call reads the disk again.
 */
#include "platform/system/DesktopEntries.h"

#include <cstdlib>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Strings.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSchemeHandler = "x-scheme-handler/";
// Entries are a few kilobytes; anything far larger is not one.
constexpr uint64_t kMaxEntryBytes = 1 << 20;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Lines are split at '\n' alone, so the '\r' of a CRLF ending is still at the back and goes
  // here.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::vector<std::string> urlSchemesOfDesktopEntry(std::string_view text) {
  std::vector<std::string> schemes;
  bool inMainGroup = false;
  while (!text.empty()) {
    // find returns npos on a last line without a newline; min turns that into the rest of the
    // text. The clamp two lines below matters as well, since removing more than the view holds is
    // undefined.
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Each group header sets the flag anew, so a group that follows the main one switches the
      // reading off again.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inMainGroup || equals == std::string_view::npos) continue;
    if (trimmed(line.substr(0, equals)) != "MimeType") continue;
    std::string_view types = line.substr(equals + 1);
    while (!types.empty()) {
      const size_t semicolon = std::min(types.find(';'), types.size());
      const std::string type = toLower(trimmed(types.substr(0, semicolon)));
      types.remove_prefix(std::min(semicolon + 1, types.size()));
      // The size must be strictly greater: the bare 17-character prefix names no scheme and would
      // add an empty string.
      if (type.size() > kSchemeHandler.size() && type.starts_with(kSchemeHandler)) {
        schemes.push_back(type.substr(kSchemeHandler.size()));
      }
    }
  }
  return schemes;
}

std::set<std::string> desktopEntryUrlSchemes(const std::vector<fs::path>& dataDirs) {
  std::set<std::string> schemes;
  for (const fs::path& dir : dataDirs) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir / "applications", ec);
    // The error code belongs to one data folder, so a missing folder gets no pass here and the
    // scan goes on to the next.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().extension() != ".desktop") continue;
      const auto size = fileSize(it->path());
      // The size is checked before the read, so an oversized file is never loaded into memory.
      if (!size || *size > kMaxEntryBytes) continue;
      const auto text = readFileString(it->path());
      if (!text) continue;
      for (std::string& scheme : urlSchemesOfDesktopEntry(*text)) schemes.insert(std::move(scheme));
    }
  }
  return schemes;
}

std::vector<fs::path> xdgDataDirs() {
  std::vector<fs::path> dirs;
  // A variable that is set but empty counts as unset.
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home) {
    dirs.emplace_back(home);
  } else if (const char* user = std::getenv("HOME"); user && *user) {
    dirs.push_back(fs::path(user) / ".local/share");
  }
  std::string_view shared = "/usr/local/share:/usr/share";
  if (const char* list = std::getenv("XDG_DATA_DIRS"); list && *list) shared = list;
  while (!shared.empty()) {
    const size_t colon = std::min(shared.find(':'), shared.size());
    // Empty list elements are dropped: "/a::/b" gives "/a" and "/b".
    if (colon > 0) dirs.emplace_back(std::string(shared.substr(0, colon)));
    shared.remove_prefix(std::min(colon + 1, shared.size()));
  }
  return dirs;
}

}  // namespace platform
