// AppInfoManagerHelper: the stateless helpers of the app-list machinery (URL-scheme library,
// installed-app detection, app-list loader): the running processes, the installed test through
// the URL schemes an app answers, the key under which app and process names are compared, MD5,
// day arithmetic, unique temporary names and the extraction of a zip package that carries one
// property list.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace tidora {

enum class ComparisonResult { Ascending = -1, Same = 0, Descending = 1 };

class AppInfoManagerHelper {
 public:
  AppInfoManagerHelper() = delete;

  // The running processes, newest table entry first, one record per process name (the entry
  // nearest the end of the pid-ordered table wins). Each record is a dictionary with the strings
  // "ProcessID", "ProcessPriority", "ProcessUID", "ProcessName" and the date "ProcessStartTime"
  // (whole seconds). An empty array when the system cannot list processes. Any thread.
  static platform::Value getRunningProcesses();

  // The first of the ","-separated URL schemes that the application can open, or nullopt when
  // none can or `schemes` is empty. Any thread.
  static std::optional<std::string> isExistApp(std::string_view schemes);
  // isExistApp of the library entry's "url"; nullopt when it has none.
  static std::optional<std::string> isExistAppUsingLib(const platform::Value& entry);

  // `name` in lower case with every ".app" removed.
  static std::string toAppKey(std::string_view name);
  // True for null and for an empty string; false for everything else.
  static bool ZNNilOrEmpty(const platform::Value& value);

  // The MD5 digest of `text` up to its first zero byte as 32 hex digits.
  static std::string md5(std::string_view text, bool lowerCase);

  // Seconds from `b` to `a`.
  static double diff(platform::Date a, platform::Date b);
  // Seconds from `date` to now (platform::Clock).
  static double sinceFrom(platform::Date date);
  static double daysSinceFrom(platform::Date date);
  static double daysSinceFromSecondsSince1970(double seconds);

  // "<name>_<seconds since 1970>_<pid>_<rand()>".
  static std::string tempName(std::string_view name);

  // Installs the property list of the zip package at `zipPath` as `localPath`. The package is
  // read and checked whole (readZipPackage) before anything is written: a damaged entry, one
  // with an absolute path, a ".." step or a symbolic link refuses it. The files are unpacked into
  // a fresh folder under the sandbox's tmp/, which is removed again on every path. The property
  // list then replaces `localPath` as platform::replaceFileWith does (only a regular file is
  // replaced; a failure leaves it as it was). Returns false for an unreadable or unsafe zip, a
  // package without a ".plist" file, or a failed move. Any thread.
  static bool extractPkg(const std::filesystem::path& zipPath,
                         const std::filesystem::path& localPath);
  // How the downloaded package is read: a zip of one list, at most a few MB.
  static constexpr platform::StoredFileRules kPackageFileRules = {"downloaded package", 64 << 20,
                                                                  platform::LinkAtPath::kFollow};

  // `fileName` in the sandbox's Documents folder.
  static std::filesystem::path getCachePath(std::string_view fileName);
  // Documents/urllib, created with its parents when missing (creation failures are left to the
  // caller's first write).
  static std::filesystem::path GetDownloadDir();

  // The dictionary of the main bundle's "sysproc_filter_to_show.plist"; nullopt when the file is
  // missing, unreadable or holds something else than a dictionary. Any thread.
  static std::optional<platform::Value> loadProc_System_Filter_lib();
};

// Orders app entries: the larger integer "l" first, then the larger real "ph"; a missing key
// counts as 0 and a number held as text by its value. Ascending when `a` goes before `b`.
ComparisonResult compareAppInfo(const platform::Value& a, const platform::Value& b);

}  // namespace tidora
