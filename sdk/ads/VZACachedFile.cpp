/*
 * Keeps a copy of one web resource in the caches folder and asks the server whether it is still
 * current. A validation sends the copy's modification time; a 304 keeps the file, a 200 collects
 * the body in memory and writes it at the end, and other final statuses fail. The server's
 * Last-Modified becomes the file's time, which the next validation sends back. Whether a download
 * is running is told by connection_ alone, so it is dropped before the delegate hears of an end or
 * a failure. The connection's callbacks come back to this object, which must be owned by a
 * shared_ptr.
 */
#include "sdk/ads/VZACachedFile.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cmath>
#include <ctime>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"
#include "platform/net/UrlError.h"
#include "platform/ui/Image.h"
#include "sdk/ads/VZANetworkUtilities.h"
#include "sdk/ads/VZANumberUtilities.h"

namespace tidora {
namespace {

// Both tables follow the numbering of std::tm, with Sunday and January at 0, so a field indexes
// them directly and a found index can be stored as it is.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Seconds from 1970 to 2001, where the phone's absolute time starts.
constexpr double kAbsoluteTimeStart = 978307200;
// A write that failed, in the phone's file-error terms.
constexpr std::string_view kFileErrorDomain = "NSCocoaErrorDomain";
constexpr int64_t kFileWriteUnknownError = 512;
// The longest host name DNS allows.
constexpr size_t kMaxHostLength = 253;

std::string_view trimmed(std::string_view text) {
  // The cast matters: std::isspace is undefined for a negative char, which a byte above 127 can
  // be.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// Reads `count` digits (exactly, or 1 to `count` when `loose`) from the front of `text`.
std::optional<int> takeNumber(std::string_view& text, size_t count, bool loose = false) {
  size_t length = 0;
  int value = 0;
  while (length < count && length < text.size() &&
         std::isdigit(static_cast<unsigned char>(text[length]))) {
    value = value * 10 + (text[length] - '0');
    ++length;
  }
  // On failure the text is left as it was. With a count of 2, "6 Nov" gives 6 when loose and
  // nothing when exact.
  if (length == 0 || (!loose && length != count)) return std::nullopt;
  text.remove_prefix(length);
  return value;
}

bool take(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

template <size_t N>
std::optional<int> takeName(std::string_view& text, const std::array<std::string_view, N>& names) {
  for (size_t i = 0; i < N; ++i) {
    // The first match wins, which is enough because no name in either table is the beginning of
    // another.
    if (take(text, names[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

// A link or anything but a regular file is no copy of ours: nothing to ask the server about.
std::optional<platform::Date> modificationTimeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Whole seconds are all an HTTP date can carry, so the fraction is left out.
  return platform::Date{static_cast<double>(info.st_mtim.tv_sec)};
}

}  // namespace

std::string VZAHTTPDateFormatter::stringFromDate(platform::Date date) const {
  // Rounds down also before 1970: -0.5 becomes -1 and gives "Wed, 31 Dec 1969 23:59:59", where a
  // plain cast would give 0.
  const std::time_t seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970));
  std::tm fields{};
  // Fails when the year does not fit the field, and the text is then empty.
  if (!::gmtime_r(&seconds, &fields)) return "";
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02}", kWeekdays[fields.tm_wday],
                     fields.tm_mday, kMonths[fields.tm_mon], fields.tm_year + 1900, fields.tm_hour,
                     fields.tm_min, fields.tm_sec);
}

std::optional<platform::Date> VZAHTTPDateFormatter::dateFromString(std::string_view text) const {
  text = trimmed(text);
  // The weekday has to be a known name but is not compared with the date. Each step takes its part
  // off the front, so the first part that does not fit ends the parsing.
  if (!takeName(text, kWeekdays) || !take(text, ", ")) return std::nullopt;
  const std::optional<int> day = takeNumber(text, 2, true);
  if (!day || !take(text, " ")) return std::nullopt;
  const std::optional<int> month = takeName(text, kMonths);
  if (!month || !take(text, " ")) return std::nullopt;
  const std::optional<int> year = takeNumber(text, 4);
  if (!year || !take(text, " ")) return std::nullopt;
  const std::optional<int> hour = takeNumber(text, 2);
  if (!hour || !take(text, ":")) return std::nullopt;
  const std::optional<int> minute = takeNumber(text, 2);
  if (!minute || !take(text, ":")) return std::nullopt;
  const std::optional<int> second = takeNumber(text, 2);
  // Nothing may follow the seconds, so a zone name has to be cut off by the caller; the space
  // before it has gone with the trimming.
  if (!second || !text.empty()) return std::nullopt;
  // Digits alone cannot give a negative number, so upper bounds are enough. The day is checked
  // below, through timegm.
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  std::tm fields{};
  fields.tm_year = *year - 1900;
  fields.tm_mon = *month;
  fields.tm_mday = *day;
  fields.tm_hour = *hour;
  fields.tm_min = *minute;
  fields.tm_sec = *second;
  // Reads the fields as UTC, where mktime would apply the local zone, and normalizes them in
  // place, which the next check relies on.
  const std::time_t seconds = ::timegm(&fields);
  // timegm carries "31 Feb" over into March: such a day does not exist.
  if (fields.tm_mday != *day || fields.tm_mon != *month) return std::nullopt;
  return platform::Date{static_cast<double>(seconds)};
}

std::shared_ptr<VZACachedFile> VZACachedFile::create(std::weak_ptr<VZACachedFileDelegate> delegate,
                                                     platform::Url url) {
  return std::shared_ptr<VZACachedFile>(new VZACachedFile(std::move(delegate), std::move(url)));
}

VZACachedFile::VZACachedFile(std::weak_ptr<VZACachedFileDelegate> delegate, platform::Url url)
    : delegate_(std::move(delegate)), sourceURL_(std::move(url)) {}

VZACachedFile::~VZACachedFile() = default;

void VZACachedFile::validateWithDelegate(std::weak_ptr<VZACachedFileDelegate> delegate,
                                         platform::Url url) {
  // The order matters: the old file can be found just as long as the old address is known, and
  // clear forgets it. Given the same address again, the copy is gone and the whole resource is
  // fetched.
  invalidate();
  clear();
  receivedModificationDate_.reset();
  httpDestinationURL_.reset();
  httpStatusCode_ = 0;
  delegate_ = std::move(delegate);
  sourceURL_ = std::move(url);
  validate();
}

void VZACachedFile::validate() {
  // A running download is left to finish; a second call neither restarts it nor reports anything.
  if (connection_) return;
  beginFetchWithCacheBuster(false);
}

void VZACachedFile::validateWithCacheBuster() {
  if (connection_) return;
  beginFetchWithCacheBuster(true);
}

void VZACachedFile::cancel() {
  // Stops without telling the delegate. The last status code, headers and error stay readable.
  connection_.reset();
  receivedData_.clear();
}

void VZACachedFile::invalidate() {
  cancel();
  if (const std::optional<std::filesystem::path> path = filePath()) platform::removeItem(*path);
}

void VZACachedFile::discardContent() {
  const std::optional<std::filesystem::path> path = filePath();
  if (!path || !platform::fileExists(*path)) return;
  platform::removeItem(*path);
  // Set just when there was a file to remove, and taken back when the next fetch begins.
  contentDiscarded_ = true;
}

void VZACachedFile::clear() {
  cancel();
  sourceURL_.reset();
  // The path is worked out once and kept, so it has to go together with the address it came from.
  filePath_.reset();
  httpHeaders_.clear();
}

std::string VZACachedFile::description() const {
  const std::optional<std::filesystem::path> path = filePath();
  return fmt::format("<VZACachedFile: {}> HTTP code: {}\n\turl: {}\n\tfile: {}",
                     fmt::ptr(this), httpStatusCode_,
                     sourceURL_ ? sourceURL_->absoluteString() : "(null)",
                     path ? path->string() : "(null)");
}

std::optional<platform::Data> VZACachedFile::contentAsData() const {
  const std::optional<std::filesystem::path> path = filePath();
  if (!path) return std::nullopt;
  platform::StoredFile stored = platform::openStoredFile(*path, kFileRules);
  if (!stored.read()) return std::nullopt;
  return std::move(stored.bytes);
}

std::optional<std::string> VZACachedFile::contentAsString() const {
  const std::optional<platform::Data> data = contentAsData();
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  // Bytes that are not UTF-8 give the same empty result as a missing file.
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return text;
}

std::shared_ptr<platform::ui::Image> VZACachedFile::contentAsImage() const {
  const std::optional<platform::Data> data = contentAsData();
  if (!data) return nullptr;
  const bool retina =
      sourceURL_ && sourceURL_->lastPathComponent().find("@2x") != std::string::npos;
  return platform::ui::Image::withData(*data, retina ? 2.0 : 1.0);
}

bool VZACachedFile::fileExists() const {
  const std::optional<std::filesystem::path> path = filePath();
  return path && platform::fileExists(*path);
}

std::optional<platform::Date> VZACachedFile::fileModificationDate() const {
  const std::optional<std::filesystem::path> path = filePath();
  if (!path) return std::nullopt;
  return modificationTimeOf(*path);
}

std::optional<std::filesystem::path> VZACachedFile::filePath() const {
  // The outer optional tells whether the path has been worked out, the inner one whether the
  // address has a path at all. A refused host is therefore remembered too and not checked again.
  if (!filePath_) {
    if (!sourceURL_ || !isPlainHostName(sourceURL_->host())) {
      filePath_.emplace(std::nullopt);
    } else {
      // The whole address is hashed, so addresses that differ just in their query get files of
      // their own. The first 16 characters of the hash serve as the name, inside a folder named
      // after the host.
      const std::string name =
          VZANumberUtilities::md5OfString(sourceURL_->absoluteString()).substr(0, 16);
      filePath_.emplace(platform::Sandbox::pathOf(platform::Sandbox::Folder::kCaches) /
                        sourceURL_->host() / name);
    }
  }
  return *filePath_;
}

const VZAHTTPDateFormatter& VZACachedFile::formatterForHTTPDate() {
  static const VZAHTTPDateFormatter formatter;
  return formatter;
}

std::optional<platform::HttpHeaders> VZACachedFile::headersForResponse(
    const platform::HttpResponse& response) {
  return VZANetworkUtilities::headersFromResponse(response);
}

bool VZACachedFile::isPlainHostName(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostLength || host.front() == '.') return false;
  bool named = false;
  for (const char c : host) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      named = true;
    } else if (c != '-' && c != '_' && c != '.') {
      return false;
    }
  }
  return named;
}

void VZACachedFile::beginFetchWithCacheBuster(bool cacheBuster) {
  if (!sourceURL_) return;
  std::optional<platform::Url> url = sourceURL_;
  if (cacheBuster) {
    // At 1000000000 seconds since 1970 the value is 1000000000 - 978307200 = 21692800. It goes
    // into the requested address alone; the file's name still comes from sourceURL_, so both kinds
    // of validation share one copy.
    const double now = platform::Clock::now().secondsSince1970 - kAbsoluteTimeStart;
    url = VZANetworkUtilities::appendQueryKey("unique", fmt::format("{:.0f}", now), *sourceURL_);
  }
  const std::optional<std::filesystem::path> path = filePath();
  if (!url || !path) {
    failDownload(std::nullopt);
    return;
  }

  platform::HttpRequest request = platform::HttpRequest::get(url->absoluteString());
  request.userAgent = VZANetworkUtilities::userAgentString();
  // Without a copy the header is left out, and the server is asked for the whole resource.
  if (const std::optional<platform::Date> modified = modificationTimeOf(*path)) {
    request.headers.set("If-Modified-Since", formatterForHTTPDate().stringFromDate(*modified));
  }
  httpDestinationURL_ = url;
  receivedData_.clear();
  downloadError_.reset();
  contentDiscarded_ = false;
  connection_ =
      VZAMNSURLConnectionFactory::sharedFactory().newConnectionWithRequest(request, this, false);
  if (!connection_) {
    failDownload(std::nullopt);
    return;
  }
  // Started after it has been stored, because the redirect callback takes an empty connection_ to
  // mean that the download was stopped.
  connection_->start();
}

void VZACachedFile::failDownload(const std::optional<platform::Error>& error) {
  // Comes before the delegate is told: with connection_ still set, a delegate that calls validate
  // from its callback would be turned away.
  cancel();
  downloadError_ = error;
  if (std::shared_ptr<VZACachedFileDelegate> delegate = delegate_.lock()) {
    delegate->cachedFileDownloadDidFail(*this, error);
  }
}

bool VZACachedFile::connectionWillRedirect(VZAMConnection&, const platform::HttpResponse& redirect,
                                           const std::string& newURL) {
  const std::optional<platform::Url> target = platform::Url::parse(newURL);
  if (!target) {
    failDownload(std::nullopt);
    return false;
  }
  httpDestinationURL_ = target;
  httpHeaders_ = redirect.headers;
  // The delegate may let go of the last reference to this object while it is asked; this one keeps
  // the members valid for the lines below.
  const std::shared_ptr<VZACachedFile> self = shared_from_this();
  std::optional<platform::Error> refusal;
  if (std::shared_ptr<VZACachedFileDelegate> delegate = delegate_.lock()) {
    refusal = delegate->cachedFileShouldRedirectToURL(*this, *target);
  }
  // The delegate may have stopped or restarted the download while it was asked.
  if (!connection_) return false;
  if (!refusal) return true;
  failDownload(refusal);
  return false;
}

void VZACachedFile::connectionDidReceiveResponse(VZAMConnection&,
                                                 const platform::HttpResponse& response) {
  httpStatusCode_ = response.statusCode;
  httpHeaders_ = response.headers;
  // The copy on disk is still current, so this counts as a success: the file stays as it is and
  // the delegate hears the same end as after a download.
  if (response.statusCode == 304) {
    const std::shared_ptr<VZACachedFile> self = shared_from_this();
    cancel();
    if (std::shared_ptr<VZACachedFileDelegate> delegate = delegate_.lock()) {
      delegate->cachedFileDownloadDidEnd(*this);
    }
    return;
  }
  if (response.statusCode != 200) {
    const std::shared_ptr<VZACachedFile> self = shared_from_this();
    // No error object goes along here; the delegate can find the reason in the status code stored
    // above.
    failDownload(std::nullopt);
    return;
  }
  receivedModificationDate_.reset();
  if (const std::optional<std::string> modified = response.headers.get("Last-Modified")) {
    // "Tue, 15 Nov 1994 12:45:26 GMT" is cut to the part before the zone, as dateFromString
    // accepts nothing after the seconds. When "GMT" is missing, find returns npos and the whole
    // text is kept.
    receivedModificationDate_ = modified->substr(0, modified->find("GMT"));
  }
  receivedData_.clear();
}

void VZACachedFile::connectionDidReceiveData(VZAMConnection&, const platform::Data& data) {
  receivedData_.insert(receivedData_.end(), data.begin(), data.end());
}

void VZACachedFile::connectionDidFinishLoading(VZAMConnection&) {
  const std::shared_ptr<VZACachedFile> self = shared_from_this();
  writeReceivedData();
}

void VZACachedFile::writeReceivedData() {
  // There is a path here, since a fetch without one fails before its connection is made.
  const std::filesystem::path path = *filePath();
  // The body is moved out and the connection dropped before the delegate is called, so it can
  // start a new validation from its callback without mixing the two bodies.
  const platform::Data data = std::exchange(receivedData_, {});
  connection_.reset();
  std::string error;
  if (!platform::createDirectories(path.parent_path(), &error) ||
      !platform::writeFileAtomically(path, data, &error)) {
    failDownload(platform::Error(std::string(kFileErrorDomain), kFileWriteUnknownError,
                                 platform::Value::Dictionary{
                                     {"NSFilePath", path.string()},
                                     {"NSLocalizedDescription", error},
                                 }));
    return;
  }
  // The server's date becomes the file's before anyone hears of the end, so that a delegate
  // validating again at once already asks with that date.
  if (receivedModificationDate_) {
    // A date that cannot be read is no failure: the file then keeps the time at which it was
    // written.
    if (const std::optional<platform::Date> modified =
            formatterForHTTPDate().dateFromString(*receivedModificationDate_)) {
      const timespec seconds{static_cast<std::time_t>(modified->secondsSince1970), 0};
      // The first entry is the access time and the second the modification time;
      // modificationTimeOf reads the second.
      const std::array<timespec, 2> times = {seconds, seconds};
      ::utimensat(AT_FDCWD, path.c_str(), times.data(), 0);
    }
  }
  if (std::shared_ptr<VZACachedFileDelegate> delegate = delegate_.lock()) {
    delegate->cachedFileDownloadDidEnd(*this);
  }
}

void VZACachedFile::connectionDidFail(VZAMConnection& connection,
                                      const platform::HttpResponse& failure) {
  const std::shared_ptr<VZACachedFile> self = shared_from_this();
  // The error is built before failDownload runs and drops connection_, so the request's address is
  // read while the connection is still there.
  failDownload(platform::urlError(failure, connection.request().url));
}

}  // namespace tidora
