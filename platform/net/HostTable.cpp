#include "platform/net/HostTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UntrustedFiles.h"
#include "platform/foundation/Value.h"
#include "platform/net/Url.h"

namespace platform {
namespace {

// A table of a few roles takes a few hundred bytes; anything far larger is no table of ours.
constexpr uint64_t kMaxTableBytes = 1 << 20;

// The most characters of a name or value a problem shows.
constexpr size_t kShownNameCharacters = 60;

// `text` as a problem line shows it: quoted, cut short, on one line, a URL's password cut.
std::string shown(std::string_view text) {
  return "\"" + printedText(text, kShownNameCharacters) + "\"";
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> hostUrlProblem(std::string_view url) {
  if (url.empty()) return "empty";
  const size_t schemeEnd = url.find("://");
  const std::string scheme =
      schemeEnd == std::string_view::npos ? std::string() : toLower(url.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") return "not an http or https URL";
  std::string_view authority = url.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    host = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
    if (close != std::string_view::npos && authority.substr(close + 1).starts_with(':')) {
      hasPort = true;
      port = authority.substr(close + 2);
    }
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    hasPort = true;
    port = authority.substr(colon + 1);
  }
  if (host.empty() || host == "[]") return "no host";
  if (hasPort) {
    const int number = allDigits(port) && port.size() <= 5 ? std::stoi(std::string(port)) : 0;
    if (number < 1 || number > 65535) return "port " + shown(port) + " is not from 1 to 65535";
  }
  if (!Url::parse(url)) return "not a URL";
  // The app joins its paths after a base URL: after a query or a fragment they would land in it.
  if (const size_t at = url.find_first_of("?#"); at != std::string_view::npos) {
    return url[at] == '?' ? "a query, which no path can follow"
                          : "a fragment, which no path can follow";
  }
  return std::nullopt;
}

void readHostTable(const std::filesystem::path& file, HostTableRoles& roles,
                   std::vector<std::string>& problems) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    const int error = errno;
    problems.push_back(error == ENOENT ? "it does not exist"
                                       : std::error_code(error, std::generic_category()).message());
    return;
  }
  if (std::string kind; !mayReplaceItemOfMode(st.st_mode, &kind)) {
    problems.push_back("it is " + kind + (S_ISDIR(st.st_mode) ? "" : ", not a regular file"));
    return;
  }
  std::string error;
  const std::optional<Data> bytes =
      readRegularFile(file, kMaxTableBytes, &error, nullptr, LinkAtPath::kFollow);
  if (!bytes) {
    // The reader's reason begins with the file's name, which the line names already.
    const std::string named = file.string() + " ";
    problems.push_back(error.starts_with(named) ? "it " + error.substr(named.size()) : error);
    return;
  }
  const std::optional<Value> list = parsePropertyList(*bytes, &error);
  if (!list) {
    // The reader's reason quotes what it read, a key of the file's choosing among it.
    problems.push_back("it is not a property list (" +
                       (error.empty() ? "unreadable" : printedText(error)) + ")");
    return;
  }
  const Value::Dictionary* entries = list->dictionaryPtr();
  if (!entries) {
    problems.push_back("it is not a dictionary of roles");
    return;
  }
  for (const auto& [role, value] : *entries) {
    const std::string* url = value.stringPtr();
    if (!url) {
      problems.push_back("role " + shown(role) + " is not a string");
    } else if (const auto problem = hostUrlProblem(*url)) {
      problems.push_back("role " + shown(role) + " is not a usable URL (" + shown(*url) + ": " +
                         *problem + ")");
    } else {
      roles[role] = *url;
    }
  }
}

std::optional<std::string> hostTableProblem(const std::filesystem::path& file) {
  HostTableRoles roles;
  std::vector<std::string> problems;
  readHostTable(file, roles, problems);
  if (problems.empty()) return std::nullopt;
  return problems.front();
}

}  // namespace platform
