/*
 * Supplies the app-list code with its lookups, comparisons and file steps; no state is kept
 * between calls. Process and scheme queries go to the platform layer and come back as plain
 * values. extractPkg is the one long path: it reads the package, unpacks it into a temporary
 * folder, picks a property list and moves it into place, giving up at the first step that fails.
 * compareAppInfo orders two app entries by "l" and then "ph", reading both through numberOf.
 */
#include "src/common/AppInfoManagerHelper.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <system_error>
#include <vector>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "src/common/PackageInstall.h"

namespace tidora {
namespace fs = std::filesystem;

namespace {

// Removes a folder and everything in it when the extraction ends, however it ends.
class FolderRemover {
 public:
  explicit FolderRemover(fs::path path) : path_(std::move(path)) {}
  // Passing an error code selects the overload that reports failures through it, since an
  // exception leaving a destructor would end the program.
  ~FolderRemover() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would remove the folder when it died, while the original still needed it.
  FolderRemover(const FolderRemover&) = delete;
  FolderRemover& operator=(const FolderRemover&) = delete;

 private:
  fs::path path_;
};

// The first file of the folder's listing (in name order) with the extension "plist".
std::optional<fs::path> firstPropertyList(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> found;
  // A folder that cannot be opened gives an iterator already at its end, so found stays empty and
  // the answer is nullopt.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    // Only the top level is searched, and the match is case-sensitive: "a.PLIST" is passed over.
    if (entry.is_regular_file(ec) && entry.path().extension() == ".plist") {
      found.push_back(entry.path());
    }
  }
  if (found.empty()) return std::nullopt;
  // Directory order is unspecified, so the smallest path is taken to make the choice repeatable.
  return *std::min_element(found.begin(), found.end());
}

}  // namespace

platform::Value AppInfoManagerHelper::getRunningProcesses() {
  const auto processes = platform::System::source()->processes();
  platform::Value::Array records;
  std::set<std::string> taken;
  // Walking backwards lets the later entry win: with "Chat" at pid 20 and again at pid 35, the
  // record for 35 is kept.
  for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
    if (!taken.insert(it->name).second) continue;
    platform::Value::Dictionary record;
    record["ProcessID"] = fmt::format("{}", it->pid);
    // Linux gives every user process the same scheduling priority, as far as the list is told.
    record["ProcessPriority"] = std::string("0");
    record["ProcessUID"] = fmt::format("{}", static_cast<unsigned>(getuid()));
    // Repeats were judged by the raw name above, so two different names that are not valid UTF-8
    // both appear, each as "unkown".
    record["ProcessName"] =
        it->name.empty() || !platform::isValidUtf8(it->name) ? std::string("unkown") : it->name;
    record["ProcessStartTime"] = platform::Date{std::floor(it->startTime.secondsSince1970)};
    records.emplace_back(std::move(record));
  }
  return platform::Value(std::move(records));
}

std::optional<std::string> AppInfoManagerHelper::isExistApp(std::string_view schemes) {
  if (schemes.empty()) return std::nullopt;
  size_t start = 0;
  // For "chat,chat2" the first part ends at 4 and start becomes 5; the second ends at the length,
  // 10, and start becomes 11, which ends the loop.
  while (start <= schemes.size()) {
    const size_t comma = std::min(schemes.find(',', start), schemes.size());
    const std::string part(schemes.substr(start, comma - start));
    if (platform::ui::Application::shared().canOpenURL(part + "://")) return part;
    start = comma + 1;
  }
  return std::nullopt;
}

std::optional<std::string> AppInfoManagerHelper::isExistAppUsingLib(const platform::Value& entry) {
  const auto url = entry["url"].asString();
  if (!url) return std::nullopt;
  return isExistApp(*url);
}

std::string AppInfoManagerHelper::toAppKey(std::string_view name) {
  std::string key(name);
  // std::tolower is undefined for negative values, so the bytes are taken as unsigned char.
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // ".app" is cut wherever it stands, not only at the end: "Camera.app" gives "camera", but
  // "maps.apple" gives "mapsle". The search goes on from the cut, so a ".app" formed by joining
  // the text before and after it can remain.
  for (size_t at = key.find(".app"); at != std::string::npos; at = key.find(".app", at)) {
    key.erase(at, 4);
  }
  return key;
}

bool AppInfoManagerHelper::ZNNilOrEmpty(const platform::Value& value) {
  if (value.isNull()) return true;
  const auto text = value.asString();
  return value.isString() && text && text->empty();
}

std::string AppInfoManagerHelper::md5(std::string_view text, bool lowerCase) {
  // Without a zero byte, find answers npos and substr then takes the whole text.
  const std::string_view upToZero = text.substr(0, text.find('\0'));
  std::string hex = platform::md5Hex(upToZero);
  if (!lowerCase) {
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }
  return hex;
}

double AppInfoManagerHelper::diff(platform::Date a, platform::Date b) {
  return a.timeIntervalSince(b);
}

double AppInfoManagerHelper::sinceFrom(platform::Date date) {
  return platform::Clock::now().timeIntervalSince(date);
}

double AppInfoManagerHelper::daysSinceFrom(platform::Date date) {
  // Fractions are kept: 43200 seconds give 0.5.
  return sinceFrom(date) / 86400;
}

double AppInfoManagerHelper::daysSinceFromSecondsSince1970(double seconds) {
  return daysSinceFrom(platform::Date{seconds});
}

std::string AppInfoManagerHelper::tempName(std::string_view name) {
  const auto seconds = static_cast<long long>(platform::Clock::now().secondsSince1970);
  // The pid and the random number tell apart names made within the same second, by this process or
  // another.
  return fmt::format("{}_{}_{}_{}", name, seconds, static_cast<int>(getpid()), std::rand());
}

bool AppInfoManagerHelper::extractPkg(const fs::path& zipPath, const fs::path& localPath) {
  const platform::StoredFile package = platform::openStoredFile(zipPath, kPackageFileRules);
  if (!package.read()) return false;
  const auto entries = readZipPackage(package.bytes);
  if (!entries) return false;

  const fs::path folder = platform::Sandbox::tmp() / tempName("lupkg");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return false;
  // It needs a name: an unnamed object would be destroyed at the end of this statement and take
  // the folder with it before the unpacking. From here on, each return removes the folder.
  const FolderRemover removeFolder(folder);
  if (!unpackZipPackage(*entries, folder)) return false;

  const auto plist = firstPropertyList(folder);
  if (!plist) return false;

  // ec is not looked at here; if the parent folder could not be made, the replacement below fails
  // and its result is returned.
  if (localPath.has_parent_path()) fs::create_directories(localPath.parent_path(), ec);
  // One rename replaces the old file, so a failure leaves it as it was.
  return platform::replaceFileWith(localPath, *plist);
}

fs::path AppInfoManagerHelper::getCachePath(std::string_view fileName) {
  return platform::Sandbox::documents() / fileName;
}

fs::path AppInfoManagerHelper::GetDownloadDir() {
  const fs::path dir = platform::Sandbox::documents() / "urllib";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

std::optional<platform::Value> AppInfoManagerHelper::loadProc_System_Filter_lib() {
  const auto path = platform::Bundle::main().pathForResource("sysproc_filter_to_show", "plist");
  if (!path) return std::nullopt;
  auto list = platform::readShippedPropertyList(*path);
  if (!list || !list->isDictionary()) return std::nullopt;
  return list;
}

namespace {

// The number a field holds, read the way the original's intValue and floatValue read it: numbers
// as they are, text by its leading number, anything else as 0.
double numberOf(const platform::Value& value) {
  if (const auto real = value.asReal()) return *real;
  // strtod reads as far as the text is a number: "12abc" gives 12 and "abc" gives 0.
  if (const auto text = value.asString()) return std::strtod(text->c_str(), nullptr);
  return 0;
}

}  // namespace

ComparisonResult compareAppInfo(const platform::Value& a, const platform::Value& b) {
  // The cast drops the fraction, so "5.9" and 5 tie here and "ph" decides.
  const auto la = static_cast<int64_t>(numberOf(a["l"]));
  const auto lb = static_cast<int64_t>(numberOf(b["l"]));
  // The larger value answers Ascending, meaning that a goes first: l "5" against "1" puts the "5"
  // ahead.
  if (la != lb) return la > lb ? ComparisonResult::Ascending : ComparisonResult::Descending;
  const double pa = numberOf(a["ph"]);
  const double pb = numberOf(b["ph"]);
  if (pa != pb) return pa > pb ? ComparisonResult::Ascending : ComparisonResult::Descending;
  return ComparisonResult::Same;
}

}  // namespace tidora
