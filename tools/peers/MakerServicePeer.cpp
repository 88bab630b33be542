/*
 * Runs an in-memory HTTP service whose routes look up stored answers when a request arrives, so a
 * test can change what a path returns while the server runs. The setters turn their arguments into
 * JSON, property lists, zips, HTML or PNG and end in serveFixed(), which stores the answer and
 * registers a route the first time a method and path are seen. Each routed request goes through
 * answer(), which calls the observer, copies the stored answer and applies a fault to the copy.
 * Answers, faults, the timeout delay, the observer and the package names share mutex_, which is
 * not recursive, so code that holds it must not call a setter. The constructor fills in a full set
 * of defaults through the same setters.
 */
#include "tools/peers/MakerServicePeer.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "platform/crypto/Digest.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"

namespace platform {
namespace {

// Joins method and path with one space, so GET and POST on one path have separate answers: "GET
// /a" and "POST /a" are different keys. Faults are keyed by the bare path instead.
std::string keyOf(std::string_view method, std::string_view path) {
  return std::string(method) + " " + std::string(path);
}

FakeResponse withType(std::string body, std::string contentType) {
  FakeResponse response = FakeResponse::text(std::move(body));
  response.contentType = std::move(contentType);
  return response;
}

FakeResponse jsonAnswer(const Value& value) {
  return withType(toJson(value), "application/json");
}

// A value that cannot be serialized gives an empty string rather than an error, so the caller
// would serve or pack an empty file.
std::string plistText(const Value& value) {
  const auto bytes = serializePropertyList(value, PlistFormat::Xml);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

FakeResponse plistAnswer(const Value& value) {
  return withType(plistText(value), "application/x-plist");
}

// If the zip cannot be built, the answer is still a normal one of type application/zip, but with
// an empty body.
FakeResponse zipAnswer(const std::vector<ZipEntry>& files) {
  return withType(makeZip(files).value_or(std::string()), "application/zip");
}

std::string base64Of(std::string_view text) {
  return base64Encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The top level is an array of entries, and the texts inside an entry are dictionaries keyed by
// language with a "default".
Value defaultBlacklist() {
  return Value::Array{Value::Dictionary{
      {"scm", "peerflashlight://"},
      {"appname", Value::Dictionary{{"default", "Peer Flashlight"}, {"zh-Hans", "同伴手电筒"}}},
      {"dangerinfo", Value::Dictionary{{"default", "Keeps the camera light on in the background."},
                                       {"zh-Hans", "在后台保持闪光灯常亮。"}}},
      {"icon", "peerflashlight"},
  }};
}

// The nesting is model, then "DeviceInformation", then language, then section, and a section is an
// array of label and value pairs, such as "Cores" and "1".
Value defaultDeviceTable() {
  const Value facts = Value::Dictionary{
      {"CPU", Value::Array{Value::Array{"CPU", "32-bit"}, Value::Array{"Cores", "1"}}},
      {"Hardware", Value::Array{Value::Array{"Screen", "3.5 inch"}}},
  };
  return Value::Dictionary{
      {"iPhone3,1",
       Value::Dictionary{{"Name", "iPhone 4"},
                         {"DeviceInformation", Value::Dictionary{{"default", facts}}}}},
  };
}

// An entry's "url" may hold several schemes separated by commas, which setLibraryAppRecords()
// splits. Apps under "unique_appnames" have a name and no scheme, so the defaults cover both forms
// of appRecordKey().
Value defaultUrlLibrary() {
  return Value::Dictionary{
      {"list",
       Value::Array{Value::Dictionary{{"url", "peerchat"}, {"proname", "PeerChat"}},
                    Value::Dictionary{{"url", "peermaps,peermaps2"}, {"proname", "PeerMaps"}}}},
      {"unique_appnames", Value::Array{"PeerCamera"}},
  };
}

// Builds on a fresh copy of the default library, so the first library stays as it was. The pointer
// from dictionaryPtr() is used unchecked because the default is built as a dictionary with a
// "list" array; keep that shape when editing it.
Value secondUrlLibrary() {
  Value library = defaultUrlLibrary();
  library.dictionaryPtr()->at("list").append(
      Value::Dictionary{{"url", "peernotes"}, {"proname", "PeerNotes"}});
  return library;
}

// Works byte by byte. The unsigned char parameter matters because std::tolower is undefined for
// negative values other than EOF, which bytes above 127 would give where char is signed.
std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Writes one PNG chunk: a length, a four-letter type, the data and a CRC, with both numbers most
// significant byte first. The length counts the data alone, while the CRC covers type and data. An
// empty chunk such as IEND therefore has length 0 but still a CRC over its four letters.
void appendChunk(std::string& png, const char* type, const std::string& data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(length >> shift));
  const std::string body = std::string(type, 4) + data;
  png += body;
  const uint32_t crc =
      ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(crc >> shift));
}

// A square icon of one colour with a lighter band across its middle, as a PNG (8-bit RGB).
std::string iconPng(uint32_t seed) {
  constexpr uint32_t kSide = 57;
  // The remainder is taken before 60 is added, so each channel lies between 60 and 219 and fits a
  // byte. Seed 8 gives red 116 (376 % 160 = 56), green 132 and blue 148.
  const uint8_t red = static_cast<uint8_t>(60 + seed * 47 % 160);
  const uint8_t green = static_cast<uint8_t>(60 + seed * 89 % 160);
  const uint8_t blue = static_cast<uint8_t>(60 + seed * 131 % 160);
  std::string raw;
  for (uint32_t y = 0; y < kSide; ++y) {
    // PNG expects a filter byte before each row, so a row takes 1 + 57 * 3 = 172 bytes and the
    // whole image 9804 before compression.
    raw.push_back(0);  // no filter
    // With a side of 57 the band covers rows 20 to 37, since both comparisons are strict.
    const bool band = y > kSide / 3 && y < 2 * kSide / 3;
    for (uint32_t x = 0; x < kSide; ++x) {
      // Inside the band a channel moves halfway to white: red 116 becomes 255 - 139 / 2 = 186. The
      // result cannot exceed 255.
      raw.push_back(static_cast<char>(band ? 255 - (255 - red) / 2 : red));
      raw.push_back(static_cast<char>(band ? 255 - (255 - green) / 2 : green));
      raw.push_back(static_cast<char>(band ? 255 - (255 - blue) / 2 : blue));
    }
  }
  // compressBound() gives the worst-case size, so the buffer is large enough for whatever
  // compress() writes. compress() then sets packedSize to the real length, and the resize below
  // drops the unused tail, which would otherwise end up in the IDAT chunk.
  uLongf packedSize = ::compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  ::compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);

  std::string header;
  for (uint32_t value : {kSide, kSide}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<char>(value >> shift));
  }
  // The explicit length is needed because the literal holds zero bytes; without it the string
  // would end after two bytes. With the eight bytes of width and height this makes the 13 bytes an
  // IHDR chunk must have.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", "");
  return png;
}

}  // namespace

// The list is built once and lives until the program ends, so the returned reference stays valid.
// Both writeHostsPlist() and pointRoles() loop over it, so a role added here reaches the host
// table and the overrides alike.
const std::vector<std::string>& MakerServicePeer::hostRoles() {
  static const std::vector<std::string> roles = {std::string(HostRoles::kService),
                                                 "appdata",
                                                 std::string(HostRoles::kPush),
                                                 "push2",
                                                 "activation",
                                                 std::string(HostRoles::kAdConfig)};
  return roles;
}

// All members, server_ included, are constructed before this body runs, so the defaults can
// register routes and embed addresses from url().
MakerServicePeer::MakerServicePeer() {
  installDefaults();
}

MakerServicePeer::~MakerServicePeer() = default;

// The peer's own roles come first in the list and `others` follow in the order given.
bool MakerServicePeer::writeHostsPlist(const std::filesystem::path& path, std::string* error,
                                       const HostEntries& others, HostsTableFound* found) const {
  HostEntries roles;
  for (const std::string& role : hostRoles()) roles.emplace_back(role, baseUrl());
  roles.insert(roles.end(), others.begin(), others.end());
  return addRolesToHostsTable(path, roles, error, found);
}

void MakerServicePeer::pointRoles(HostRoles& roles) const {
  for (const std::string& role : hostRoles()) roles.setOverride(role, baseUrl());
}

// Setting None erases the entry instead of storing it. The path then falls back to the fault set
// for everywhere, so None does not shield a single path while setFaultEverywhere() is active. A
// fault hits the path under whichever method it is requested.
void MakerServicePeer::setFault(std::string_view path, PeerFault fault) {
  std::lock_guard lock(mutex_);
  if (fault == PeerFault::None) {
    // The map's transparent comparison lets find() take the string_view without building a string,
    // and erasing by iterator avoids a second lookup.
    if (auto it = faults_.find(path); it != faults_.end()) faults_.erase(it);
  } else {
    faults_[std::string(path)] = fault;
  }
}

void MakerServicePeer::clearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// Takes effect in answer(), so it touches only paths that have a route; a request for an unrouted
// path never gets there.
void MakerServicePeer::setFaultEverywhere(PeerFault fault) {
  std::lock_guard lock(mutex_);
  faultEverywhere_ = fault;
}

// The value is copied into a response when answer() runs, so a change applies to requests answered
// after it and not to one already being held.
void MakerServicePeer::setTimeoutDelay(double seconds) {
  std::lock_guard lock(mutex_);
  timeoutDelay_ = seconds;
}

double MakerServicePeer::timeoutDelay() const {
  std::lock_guard lock(mutex_);
  return timeoutDelay_;
}

// Stores the answer before the route exists, so answer() finds its key from the first request on.
// The check and the store happen under one lock: if two threads bring the same new key, just one
// sees it as missing and registers the route. Later calls only swap the stored answer. The route
// is registered after mutex_ is released, and its lambda keeps its own copy of the key.
void MakerServicePeer::serveFixed(const std::string& method, const std::string& path,
                                  FakeResponse response) {
  const std::string key = keyOf(method, path);
  bool routed = false;
  {
    std::lock_guard lock(mutex_);
    routed = answers_.contains(key);
    answers_[key] = std::move(response);
  }
  if (!routed) {
    server_.route(method, path, [this, key](const FakeRequest& r) { return answer(key, r); });
  }
}

// answer() calls a copy of the observer outside the lock, so a call already under way may still
// run the old observer after this returns. Whatever an observer captures must outlive that.
void MakerServicePeer::setRequestObserver(std::function<void(const FakeRequest&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

// Runs for each routed request. A fault on the request's own path wins over the one set for
// everywhere.
FakeResponse MakerServicePeer::answer(const std::string& key, const FakeRequest& request) const {
  std::function<void(const FakeRequest&)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  // Called with mutex_ released, so an observer may call the peer's setters without deadlocking.
  // The lock is taken again afterwards, so a new answer or fault set by the observer already
  // applies to this request.
  if (observer) observer(request);
  std::lock_guard lock(mutex_);
  // A copy, so the faults below change only this response and the stored answer comes back intact
  // once the fault is cleared.
  FakeResponse response = answers_.at(key);
  const auto found = faults_.find(request.path);
  const PeerFault fault = found == faults_.end() ? faultEverywhere_ : found->second;
  switch (fault) {
    case PeerFault::None:
      break;
    case PeerFault::Timeout:
      response.neverAnswer = true;
      response.delaySeconds = timeoutDelay_;
      break;
    case PeerFault::NotFoundPage:
      response = withType(
          "<html><head><title>404 Not Found</title></head><body><h1>Not Found"
          "</h1><p>The requested URL was not found on this server.</p></body>"
          "</html>",
          "text/html");
      response.status = 404;
      break;
    case PeerFault::ServerErrorJson:
      response = jsonAnswer(Value::Dictionary{{"code", 500}, {"error", "internal error"}});
      response.status = 500;
      break;
    case PeerFault::TruncatedBody:
      // Status and content type stay those of the normal answer; only the body shrinks. The
      // division rounds down, so 7 bytes become 3 and a body of one byte becomes empty.
      response.body.resize(response.body.size() / 2);
      break;
  }
  return response;
}

void MakerServicePeer::setRemoteSwitches(const Value& switches) {
  serveFixed("GET", std::string(kRemoteSwitches), jsonAnswer(switches));
}

// The body is empty, so the status is all that this answer tells the app.
void MakerServicePeer::setActivationStatus(int status) {
  serveFixed("GET", std::string(kActivation), FakeResponse::text("", status));
}

void MakerServicePeer::setBlacklistVersion(int64_t version) {
  serveFixed("GET", std::string(kBlacklistVersion), jsonAnswer(Value::Dictionary{{"v", version}}));
}

void MakerServicePeer::setBlacklistPackage(std::string zip) {
  serveFixed("GET", std::string(kBlacklistPackage), withType(std::move(zip), "application/zip"));
}

void MakerServicePeer::setAdConfig(const Value& config) {
  serveFixed("GET", std::string(kAdConfig), jsonAnswer(config));
}

void MakerServicePeer::setOwnAdPage(OwnAdPage page) {
  serveFixed("GET", std::string(kOwnAd), withType(ownAdPageHtml(page), "text/html"));
}

// Builds each variant from the same marker and the same link, and differs only in what goes into
// the head or ahead of the link. The link reads "/zudovaz/adclick.php?id=17" and has no host, so
// it resolves against the address the page came from.
std::string MakerServicePeer::ownAdPageHtml(OwnAdPage page) {
  const std::string meta = "<meta name=\"pellam-app-ad\" adid=\"" + std::string(kOwnAdId) +
                           "\" adurlscheme=\"" + std::string(kOwnAdScheme) + "\">";
  std::string head;
  std::string filler;
  switch (page) {
    case OwnAdPage::WithMeta:
      head = meta;
      break;
    case OwnAdPage::WithoutMeta:
      break;
    case OwnAdPage::BrokenMetaJson:
      // The replaced JSON.stringify returns text that stops right after "adurlscheme":, so a
      // reader that turns the marker into JSON with it gets an object with no value and no closing
      // brace.
      head = meta +
             "<script>JSON.stringify = function () { return '{\"adid\": \"17\", "
             "\"adurlscheme\": '; };</script>";
      break;
    case OwnAdPage::ScriptError:
      // The marker is still in the page, but a script that looks it up through
      // getElementsByTagName gets an exception instead.
      head = meta +
             "<script>document.getElementsByTagName = function () { throw new "
             "Error('no elements here'); };</script>";
      break;
    case OwnAdPage::ScriptNeverAnswers:
      // Busy for a while rather than for ever: the web process is shared by every page.
      head = meta +
             "<script>document.getElementsByTagName = function () { var end = Date.now() "
             "+ 4000; while (Date.now() < end) {} return []; };</script>";
      break;
    case OwnAdPage::Oversized:
      head = meta;
      // 70 * 1024 is 71680 characters, past 64 KiB (65536) even before the rest of the page. They
      // sit in an HTML comment, so the page looks the same as the normal one.
      filler = "<!--" + std::string(70 * 1024, 'x') + "-->";
      break;
  }
  return "<html><head><meta charset=\"utf-8\">" + head +
         "<style>html, body { margin: 0; width: 320px; height: 40px; overflow: hidden; }"
         " a { display: block; height: 40px; background: #ffe9a8; color: #6a3d00;"
         " font: bold 15px sans-serif; line-height: 40px; text-align: center;"
         " text-decoration: none; }</style></head><body>" +
         filler + "<a href=\"" + std::string(kOwnAdClick) + "?id=" + std::string(kOwnAdId) +
         "\">Peer Ad: try the peer's app</a></body></html>";
}

void MakerServicePeer::setDeviceTableVersion(int64_t version) {
  serveFixed("GET", std::string(kDeviceVersion), jsonAnswer(Value::Dictionary{{"d.v", version}}));
}

void MakerServicePeer::setDeviceTable(const Value& table) {
  serveFixed("GET", std::string(kDeviceTable), plistAnswer(table));
}

// Replaces the package, the version answer and the app records. Records of apps that are no longer
// in the new library stay served, because nothing here removes a route or an answer.
void MakerServicePeer::setUrlLibrary(const std::string& version, const Value& library) {
  // The version goes into a copy, so the caller's library is untouched. A value that is not a
  // dictionary is packed without a version.
  Value withVersion = library;
  if (Value::Dictionary* dict = withVersion.dictionaryPtr()) (*dict)["version"] = version;
  // The package is replaced before the version answer that announces it, so a client that sees the
  // new version does not fetch the old zip.
  serveFixed("GET", std::string(kUrlLibPackage),
             zipAnswer({{"url__proname.plist", plistText(withVersion)}}));
  serveFixed("GET", std::string(kUrlLibVersion),
             jsonAnswer(Value::Dictionary{{"version", version}, {"url", url(kUrlLibPackage)}}));
  setLibraryAppRecords(library);
}

void MakerServicePeer::offerSecondUrlLibrary() {
  setUrlLibrary(std::string(kUrlLibVersion2), secondUrlLibrary());
}

// Hashes a text made from the name and scheme. With a scheme the case is kept, so PeerChat with
// "peerchat" hashes "energyrank__PeerChat__peerchat". Without one the whole text is lowercased, so
// PeerCamera hashes "energyrank__peercamera". A difference of one character gives another key and
// so a path with no record.
std::string MakerServicePeer::appRecordKey(const std::string& proname, const std::string& scheme) {
  std::string text;
  if (scheme.empty()) {
    text = lowercase("energyrank__" + proname);
  } else {
    std::string escaped = scheme;
    for (size_t at = escaped.find("://"); at != std::string::npos; at = escaped.find("://", at)) {
      escaped.replace(at, 3, "@@");
    }
    text = "energyrank__" + proname + "__" + escaped;
  }
  return md5Hex(text) + ".json";
}

// Walks the "list" entries first and the unique names after them, with one running rank. Entries
// whose name is missing or empty are skipped, and a missing "url" counts as no scheme.
void MakerServicePeer::setLibraryAppRecords(const Value& library) {
  // Shared by all apps through the lambda's reference capture. It feeds the icon's seed and the
  // "l" field: in the default library PeerChat gets seed 8 + 0 and "100", PeerMaps 8 + 1 and "99",
  // PeerCamera 10 + 2 and "98".
  int rank = 0;
  auto serveApp = [&](const std::string& proname, const std::string& schemes) {
    const std::string id = lowercase(proname);
    const std::string iconPath = std::string(kAppIconPrefix) + id + ".png";
    serveFixed("GET", iconPath,
               withType(iconPng(static_cast<uint32_t>(id.size() + rank)), "image/png"));
    const Value record = Value::Dictionary{{"id", "peer." + id},
                                           {"en", proname},
                                           {"Cn", proname + " 中文版"},
                                           {"tw", proname + " 繁體版"},
                                           {"lo", url(iconPath)},
                                           {"ou", schemes},
                                           {"l", std::to_string(100 - rank)},
                                           {"ph", "4.5"},
                                           {"ti", proname + " by the peer"},
                                           {"p", "0"},
                                           {"u", url("/apps/" + id)},
                                           {"gn", "Utilities"}};
    ++rank;
    if (schemes.empty()) {
      setAppRecord(appRecordKey(proname, ""), record);
      return;
    }
    size_t start = 0;
    // For "peermaps,peermaps2" the pieces start at 0 and 9; the second finds no comma, so std::min
    // ends it at the length, 18, and start becomes 19, which stops the loop. Each piece gets the
    // same record, whose "ou" holds the full list. A trailing comma gives an empty last piece,
    // which appRecordKey() treats as no scheme.
    while (start <= schemes.size()) {
      const size_t comma = std::min(schemes.find(',', start), schemes.size());
      setAppRecord(appRecordKey(proname, schemes.substr(start, comma - start)), record);
      start = comma + 1;
    }
  };
  if (const Value::Array* list = library["list"].arrayPtr()) {
    for (const Value& entry : *list) {
      const auto proname = entry["proname"].asString();
      if (proname && !proname->empty()) serveApp(*proname, entry["url"].asString().value_or(""));
    }
  }
  if (const Value::Array* names = library["unique_appnames"].arrayPtr()) {
    for (const Value& name : *names) {
      if (const auto text = name.asString(); text && !text->empty()) serveApp(*text, "");
    }
  }
}

void MakerServicePeer::setAppRecord(const std::string& key, const Value& record) {
  serveFixed("GET", std::string(kAppDataPrefix) + key, jsonAnswer(record));
}

// The zip is stored before the manifest that points to it, so a client following a new manifest
// finds its package. Calling again with the same name replaces both and keeps a single entry in
// the check list.
void MakerServicePeer::setLightUpdatePackage(const std::string& name,
                                             const std::string& manifestVersion,
                                             const std::string& localPath,
                                             const std::string& predicate,
                                             const std::vector<ZipEntry>& files) {
  const std::string packagePath = std::string(kLightUpdatePrefix) + name + ".zip";
  const std::string manifestPath = std::string(kLightUpdatePrefix) + name + ".plist";
  serveFixed("GET", packagePath, zipAnswer(files));
  const Value manifest = Value::Dictionary{
      {"protocolversion", 2},
      {"version", manifestVersion},
      {"branchs",
       Value::Array{Value::Dictionary{
           {"path", localPath}, {"url", url(packagePath)}, {"filter", base64Of(predicate)}}}},
  };
  serveFixed("GET", manifestPath, plistAnswer(manifest));
  // Taken only now because serveFixed() locks mutex_ itself; holding it earlier would deadlock.
  std::lock_guard lock(mutex_);
  lightUpdateNames_[name] = manifestPath;
}

std::string MakerServicePeer::lightUpdateManifestUrl(const std::string& name) const {
  return url(std::string(kLightUpdatePrefix) + name + ".plist");
}

// Entries come out sorted by name, as the map keeps them, so "livemessage" stands before
// "remoteconfig" whatever order they were added in.
Value MakerServicePeer::lightUpdateCheckList() const {
  std::lock_guard lock(mutex_);
  Value::Array list;
  for (const auto& [name, path] : lightUpdateNames_) {
    list.push_back(Value::Dictionary{{"name", name}, {"url", url(path)}, {"mininterval", 0}});
  }
  return list;
}

void MakerServicePeer::setNewVersionManifest(const Value& manifest) {
  serveFixed("GET", std::string(kNewVersionManifest), plistAnswer(manifest));
}

void MakerServicePeer::setAnswer(const std::string& method, const std::string& path,
                                 FakeResponse response) {
  serveFixed(method, path, std::move(response));
}

// Filters the whole record on each call and compares the path alone, so requests of different
// methods to one path come back together.
std::vector<FakeRequest> MakerServicePeer::requestsFor(std::string_view path) const {
  std::vector<FakeRequest> matching;
  for (FakeRequest& request : server_.requests()) {
    if (request.path == path) matching.push_back(std::move(request));
  }
  return matching;
}

// The order of the languages is part of the contract: boostProfile() uses a path's position here
// to pick the name. A language added here needs a name at the same position there.
const std::vector<std::string>& MakerServicePeer::boostProfilePaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> all;
    for (const char* language : {"zhhans", "zhhant", "ja", "en"}) {
      all.push_back(std::string(kBoostProfilePrefix) + "now_unsigned_" + language +
                    ".mobileconfig");
    }
    return all;
  }();
  return paths;
}

Value MakerServicePeer::boostProfile(std::string_view path) {
  // The shortcut's name on the home screen, in the language of each path, in their order.
  static const char* const kNames[] = {"一键加速", "一鍵加速", "クイック解放", "Quick boost"};
  const auto& paths = boostProfilePaths();
  const auto found = std::find(paths.begin(), paths.end(), path);
  if (found == paths.end()) return Value();
  // The position is in range because the lookup succeeded: the "ja" path is at index 2 and takes
  // the third name.
  const char* name = kNames[found - paths.begin()];
  const Value shortcut = Value::Dictionary{{"PayloadType", "HomeScreenShortcut"},
                                           {"PayloadVersion", 1},
                                           {"PayloadIdentifier", "com.tidora.boostnow.shortcut"},
                                           {"Label", name},
                                           {"URL", std::string(kBoostNowUrl)},
                                           {"IsRemovable", true}};
  return Value::Dictionary{{"PayloadType", "Configuration"},
                           {"PayloadVersion", 1},
                           {"PayloadIdentifier", "com.tidora.boostnow.profile"},
                           {"PayloadDisplayName", name},
                           {"PayloadContent", Value::Array{shortcut}}};
}

// Runs once, from the constructor, and goes through the public setters, so a default and a later
// replacement take the same path.
void MakerServicePeer::installDefaults() {
  for (const std::string& path : boostProfilePaths()) {
    serveFixed("GET", path, plistAnswer(boostProfile(path)));
  }
  setRemoteSwitches(Value::Dictionary{{"i.s.a", true}, {"i.s.c", true}});
  setActivationStatus(200);
  serveFixed("POST", std::string(kCleanReport), jsonAnswer(Value::Dictionary{{"code", 0}}));
  serveFixed("POST", std::string(kPushDevice), jsonAnswer(Value::Dictionary{{"code", 0}}));
  setUrlLibrary(std::string(kUrlLibVersion1), defaultUrlLibrary());
  // Gives 2013111204, one above the version built into the app, so the peer offers a newer
  // blacklist from the start.
  setBlacklistVersion(kBuiltInBlacklistVersion + 1);
  setBlacklistPackage(
      makeZip({{"remoteblacklist.bundle/", ""},
               {"remoteblacklist.bundle/blacklistlocal.plist", plistText(defaultBlacklist())}})
          .value_or(std::string()));
  setAdConfig(Value::Dictionary{{"e", true}, {"t", 1}});
  setOwnAdPage(OwnAdPage::WithMeta);
  setDeviceTableVersion(7);
  setDeviceTable(defaultDeviceTable());
  setLightUpdatePackage(
      std::string(kRemoteConfigPackage), "1.0.0.1", "$(caches)/com.pellam.ios.remoteconfig",
      "@@{$(caches)/com.pellam.ios.remoteconfig}@@.version < '1.0.0.1'",
      {{"remoteconfig.plist",
        plistText(Value::Dictionary{
            {"options", Value::Dictionary{{"znapp.statistics.checkuploadmininterval", 600}}},
            {"userdefaults",
             Value::Dictionary{{"delete", Value::Array{std::string(kRemoteConfigRemovedKey)}},
                               {"add", Value::Dictionary{{std::string(kRemoteConfigAddedKey),
                                                          "set by the maker's peer"}}}}}})},
       {"pkgversion", plistText(Value::Dictionary{{"version", "1.0.0.1"}})}});
  const Value message = Value::Dictionary{{"title", "Peer notice"},
                                          {"text", "A message from the maker's peer."},
                                          {"button_ok_title", "OK"},
                                          {"button_ok_cancel", "Cancel"},
                                          {"button_ok_url", "http://127.0.0.1/"}};
  // Has the same layout as the package above: one content file plus "pkgversion", with the version
  // repeated in the manifest and the predicate.
  setLightUpdatePackage(std::string(kLiveMessagePackage), "1.0.0.1", "$(documents)/livemessage",
                        "@@{$(documents)/livemessage}@@.version < '1.0.0.1'",
                        {{"msg.plist", plistText(Value::Dictionary{{"default", message}})},
                         {"pkgversion", plistText(Value::Dictionary{{"version", "1.0.0.1"}})}});
  setNewVersionManifest(Value::Dictionary{
      {"protocolversion", "1"},
      {"locale",
       Value::Dictionary{{"default", Value::Dictionary{{"version", std::string(kNewestAppVersion)},
                                                       {"releasenote", "A newer peer build."},
                                                       {"updateurl", "http://127.0.0.1/"}}}}}});
}

}  // namespace platform
