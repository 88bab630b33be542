// For the host table's tests, the app's and the peers' alike: files a user may name as a host
// table by mistake, and tables with a role no client could reach, each with the fault that the
// one line refusing it names. Reads the bundle that TIDORA_BUNDLE names, as tests run.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"

namespace platform::testing {

struct UnusableHostTable {
  std::string name;
  std::string content;
  std::string fault;  // the end of the line's reason
};

inline std::string hostTableOf(const std::string& role, const std::string& value) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "\t<key>ads</key>\n\t<string>http://127.0.0.1:7</string>\n"
         "\t<key>" +
         role + "</key>\n\t" + value + "\n</dict>\n</plist>\n";
}

inline std::vector<UnusableHostTable> unusableHostTables() {
  const auto bundled = [](const char* name) {
    return readFileString(Bundle::main().path() / name).value_or("");
  };
  return {
      // The app's own property lists: dictionaries, but of no roles.
      {"a copy of Info.plist", bundled("Info.plist"),
       "role \"CFBundleDisplayName\" is not a usable URL (\"Tidora\": not an http or https URL)"},
      {"a copy of ShareRegistrations.plist", bundled("ShareRegistrations.plist"),
       "role \"LirraMicroblog\" is not a string"},
      {"a role that is not a URL", hostTableOf("wendle", "<string>not a url</string>"),
       "role \"wendle\" is not a usable URL (\"not a url\": not an http or https URL)"},
      {"an empty role", hostTableOf("wendle", "<string></string>"),
       "role \"wendle\" is not a usable URL (\"\": empty)"},
      {"a port past 65535", hostTableOf("wendle", "<string>http://127.0.0.1:99999</string>"),
       "role \"wendle\" is not a usable URL (\"http://127.0.0.1:99999\": port \"99999\" is not "
       "from 1 to 65535)"},
      {"a role that is no string", hostTableOf("wendle", "<integer>8080</integer>"),
       "role \"wendle\" is not a string"},
      // The password a URL carries is cut where the line shows the URL.
      {"a role that is no http URL and carries a password",
       hostTableOf("wendle", "<string>ftp://user:s3cretpass@127.0.0.1/</string>"),
       "role \"wendle\" is not a usable URL (\"ftp://user:s3cre...@127.0.0.1/\": not an http or "
       "https URL)"},
  };
}

}  // namespace platform::testing
