/*
 * Turns device readings and recorded app activity into one fixed-length text. The collector starts
 * the library if needed, writes the chosen field groups into a growing buffer and hands the bytes
 * to the encoder, which pads them, puts a digest in front, transforms the block, enciphers it when
 * there is a key and writes Base64. Notification observers and touch calls update one process-wide
 * state that the collector reads later. A single random source feeds both the activity field and
 * the padding, so the order of draws decides the output. Observer names stay enciphered in a
 * compile-time table until they are needed.
 */
#include "sdk/ads/SignalLibrary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ApplicationNotifications.h"
#include "sdk/ads/SignalReadings.h"
#include "sdk/ads/SignalTransform.h"
#include "sdk/ads/VZAGestureUtil.h"

namespace tidora {
namespace {

constexpr char kMissingVersion[] = "missing";
constexpr char kFailedEncoding[] = "7";
constexpr int kNoGroupWritten = 5;
constexpr size_t kBufferStart = 256;
constexpr int kPoisonField = 20;

// ---- RC4 ----

struct Rc4 {
  std::array<uint8_t, 256> s{};
  uint8_t i = 0;
  uint8_t j = 0;

  // The key schedule: the key is repeated over the 256 entries, so `keyLength` must not be 0 or
  // the modulo has no meaning. SignalCipher checks this before it builds a cipher.
  constexpr Rc4(const uint8_t* key, size_t keyLength) {
    for (int n = 0; n < 256; ++n) s[n] = static_cast<uint8_t>(n);
    uint8_t k = 0;
    for (int n = 0; n < 256; ++n) {
      k = static_cast<uint8_t>(k + s[n] + key[n % keyLength]);
      std::swap(s[n], s[k]);
    }
  }

  constexpr uint8_t next() {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    return s[static_cast<uint8_t>(s[i] + s[j])];
  }
};

constexpr int hexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// ---- The name table: the names our readings and observers use, kept scrambled ----

// The name table's key; the names are RC4-enciphered with it and written as hex.
constexpr char kNameKey[] = "3k9d2m6q";

template <size_t N>
struct ScrambledName {
  // N counts the literal's terminator, so a three-letter name has N = 4 and takes 7 bytes: six hex
  // digits and the closing zero that the initializer leaves in place.
  char hex[2 * (N - 1) + 1] = {};
};

// Enciphers a name while compiling, so the program holds only the scrambled text.
template <size_t N>
consteval ScrambledName<N> scramble(const char (&plain)[N]) {
  uint8_t key[sizeof kNameKey - 1] = {};
  for (size_t n = 0; n + 1 < sizeof kNameKey; ++n) key[n] = static_cast<uint8_t>(kNameKey[n]);
  // Each name gets a fresh cipher, so its keystream starts at the beginning. UnscrambleSignalName
  // relies on that, since it too begins a new stream for each entry.
  Rc4 cipher(key, sizeof key);
  ScrambledName<N> out;
  for (size_t n = 0; n + 1 < N; ++n) {
    const auto byte = static_cast<uint8_t>(static_cast<uint8_t>(plain[n]) ^ cipher.next());
    out.hex[2 * n] = kHexDigits[byte >> 4];
    out.hex[2 * n + 1] = kHexDigits[byte & 0xf];
  }
  return out;
}

// The hierarchy name of the ad web view, as VZAGestureUtil::viewInheritenceHierarchy builds it.
constexpr char kAdWebViewHierarchy[] = "VZAWebView:WebView:View:Responder";

constexpr auto kScrambledDidBecomeActive =
    scramble(platform::ui::kApplicationDidBecomeActiveNotification);
constexpr auto kScrambledWillEnterForeground =
    scramble(platform::ui::kApplicationWillEnterForegroundNotification);
constexpr auto kScrambledWillResignActive =
    scramble(platform::ui::kApplicationWillResignActiveNotification);
constexpr auto kScrambledAdWebView = scramble(kAdWebViewHierarchy);

// The order must match the kSignalName indexes in the header. The views take their length from the
// closing zero, which hex digits can't contain, so the full text is kept.
constexpr std::string_view kNameTable[] = {
    kScrambledDidBecomeActive.hex,
    kScrambledWillEnterForeground.hex,
    kScrambledWillResignActive.hex,
    kScrambledAdWebView.hex,
};

// ---- Process state ----

struct SignalState {
  bool started = false;
  bool active = false;
  // Unix seconds, -1 while unset. It is set once and then kept through later activations, so up
  // time counts from the first one.
  int32_t firstActivityTime = -1;
  // Unix seconds of the latest activation, back to -1 whenever the app resigns active.
  int32_t lastActivityTime = -1;
  std::optional<std::string> version;
  int32_t touchX = 0;
  int32_t touchY = 0;
  int32_t touchDuration = 0;
  SignalAccelerometerRecord accelerometer;
  // Kept so that the reset can unregister them; SignalLibraryStart adds up to three.
  std::vector<platform::ObserverToken> observers;
};

// The object is replaced by assignment on reset, never reallocated, so references handed out by
// SignalAccelerometer stay valid.
SignalState& state() {
  static SignalState* signalState = new SignalState;  // lives for the process
  return *signalState;
}

std::minstd_rand0& randomSource() {
  static std::minstd_rand0 source;
  return source;
}

int32_t nowSeconds() {
  return static_cast<int32_t>(platform::Clock::current().seconds());
}

void markActive() {
  SignalState& s = state();
  s.lastActivityTime = nowSeconds();
  s.active = true;
  // Copies the time stored just above, so both times are equal after the first activation.
  if (s.firstActivityTime == -1) s.firstActivityTime = s.lastActivityTime;
}

// Unlike markActive this leaves the first activity time alone; SignalLibraryStart has already set
// it by the time the observer is registered.
void markForeground() {
  state().lastActivityTime = nowSeconds();
  state().active = true;
}

void markInactive() {
  state().lastActivityTime = -1;
  state().active = false;
}

// Seconds since `since`; -1 when it is unset or lies in the future.
int32_t secondsSince(int32_t since) {
  const int32_t now = nowSeconds();
  // The test for less than 1 catches the -1 of an unset time. With `since` 100, a clock at 130
  // gives 30 and a clock set back to 90 gives -1.
  if (since < 1 || since > now) return -1;
  return now - since;
}

void observe(size_t nameIndex, void (*mark)()) {
  std::string name;
  if (!UnscrambleSignalName(nameIndex, &name)) return;
  state().observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
      name, nullptr, [mark](const platform::Notification&) { mark(); }));
  WipeSignalText(&name);
}

// The poison message, written in place of one too long for the block.
std::vector<uint8_t> poisonMessage() {
  SignalBuffer buffer;
  WriteSignalIntegerField(buffer, kPoisonField, 1);
  return {buffer.data(), buffer.data() + buffer.size()};
}

// An absent text leaves its field out of the message altogether, which differs from an empty text,
// written with length 0.
void writeText(SignalBuffer& buffer, int field, const std::optional<std::string>& text) {
  if (text) WriteSignalStringField(buffer, field, *text);
}

}  // namespace

// ---- Field names ----

std::string_view SignalFieldName(int fieldNumber) {
  switch (fieldNumber) {
    case 1:
      return "SystemInfo";
    case 2:
      return "VersionNumber";
    case 3:
      return "IsAppActive";
    case 4:
      return "AppActiveTime";
    case 5:
      return "BatteryState";
    case 6:
      return "BatteryLevel";
    case 7:
      return "AccelerometerX";
    case 8:
      return "AccelerometerY";
    case 9:
      return "AccelerometerZ";
    case 10:
      return "AccelerometerT";
    case 11:
      return "NetworkType";
    case 12:
      return "Orientation";
    case 13:
      return "Stacktrace";
    case 14:
      return "TouchX";
    case 15:
      return "TouchY";
    case 16:
      return "TouchD";
    case 17:
      return "AppUpTime";
    case 18:
      return "AdVisibility";
    case 19:
      return "OnlineProcessors";
    case 20:
      return "Poison";
    case 22:
      return "SecondsSinceBoot";
    case 23:
      return "AppUsage";
    case 24:
      return "DeviceID";
    case 25:
      return "EventTime";
    case 26:
      return "DeviceIDType";
    case 28:
      return "DeviceIDOptOut";
    default:
      return "";
  }
}

bool SignalFieldIsText(int fieldNumber) {
  // Must agree with the fields the collector writes through WriteSignalStringField.
  return fieldNumber == 1 || fieldNumber == 2 || fieldNumber == 13 || fieldNumber == 24;
}

// ---- Entry points ----

void SignalLibraryStart(std::string_view version) {
  SignalState& s = state();
  if (s.started) return;
  SeedSignalRandom(static_cast<uint32_t>(nowSeconds()));
  // The app counts as active from the start, without waiting for a notification; this also sets
  // the first activity time.
  markActive();
  observe(kSignalNameDidBecomeActive, &markActive);
  observe(kSignalNameWillEnterForeground, &markForeground);
  observe(kSignalNameWillResignActive, &markInactive);
  VZAGestureUtil::initGestures();
  s.started = true;
  s.version = std::string(version);
}

namespace {

// The collector writes into a local string because it appends text even when it counts no group.
// Then that text is dropped and "ms=5" is written; a failed encoding with a nonzero count comes
// through as "ms=7".
int appendSignal(unsigned groups, std::string_view key, std::string* out) {
  if (!out) return 0;
  std::string signal;
  const int count = SignalCollector(groups, key, &signal);
  *out += count != 0 ? "ms=" + signal : "ms=" + std::to_string(kNoGroupWritten);
  return 1;
}

}  // namespace

int AppendRequestSignal(std::string* out) {
  return appendSignal(kRequestSignalGroups, {}, out);
}

int AppendClickSignal(std::string_view key, std::string* out) {
  return appendSignal(kClickSignalGroups, key, out);
}

void RecordTouchSignal(int x, int y, int duration) {
  // -1 in one of the three marks an incomplete touch, which must not overwrite part of the last
  // complete one. Zero is a valid value.
  if (x == -1 || y == -1 || duration == -1) return;
  state().touchX = x;
  state().touchY = y;
  state().touchDuration = duration;
}

// ---- Collector ----

int SignalCollector(unsigned groups, std::string_view key, std::string* out) {
  if (!out || groups == 0) return 0;
  if (!state().started) SignalLibraryStart(kMissingVersion);
  const SignalState& s = state();
  SignalBuffer buffer;
  int count = 0;
  // Tests a group's bit and counts it in one step, so each group must be asked for once only, or
  // the returned count is too high.
  const auto group = [&](unsigned bit) {
    if ((groups & bit) == 0) return false;
    ++count;
    return true;
  };

  // Fields go out in the order of these statements, not by number, and the order of the bits in
  // `groups` has no effect.
  writeText(buffer, 1, ReadSystemInfo());
  writeText(buffer, 2, s.version);
  WriteSignalIntegerField(buffer, 25, nowSeconds());
  if (group(kSignalGroupActivity)) {
    // A draw from 1 to 64 whose bit 16 is then forced to carry the active flag; the other bits are
    // noise. A draw of 5 gives 21 when active and 5 when not; a draw of 20 gives 20 and 4.
    const auto r = static_cast<int32_t>(NextSignalRandom() % 64 + 1);
    WriteSignalIntegerField(buffer, 3, s.active ? (r | 0x10) : (r & ~0x10));
  }
  if (group(kSignalGroupBattery)) {
    WriteSignalIntegerField(buffer, 5, ReadBatteryState());
    WriteSignalIntegerField(buffer, 6, ReadBatteryLevel());
  }
  if (group(kSignalGroupActiveTime)) {
    WriteSignalIntegerField(buffer, 4, secondsSince(s.lastActivityTime));
  }
  if (group(kSignalGroupUpTime)) {
    WriteSignalIntegerField(buffer, 17, secondsSince(s.firstActivityTime));
  }
  // The start time itself, not a duration, so a clock set back later doesn't turn it into -1.
  if (group(kSignalGroupUsage)) WriteSignalIntegerField(buffer, 23, s.firstActivityTime);
  if (group(kSignalGroupNetwork)) WriteSignalIntegerField(buffer, 11, ReadNetworkType());
  if (group(kSignalGroupOrientation)) WriteSignalIntegerField(buffer, 12, ReadOrientation());
  if (group(kSignalGroupAccelerometer)) {
    const SignalAccelerometerRecord record = ReadAccelerometerRecord();
    WriteSignalIntegerField(buffer, 7, record.x);
    WriteSignalIntegerField(buffer, 8, record.y);
    WriteSignalIntegerField(buffer, 9, record.z);
    WriteSignalIntegerField(buffer, 10, record.t);
  }
  if (group(kSignalGroupStacktrace)) WriteSignalStringField(buffer, 13, ReadNavigationCaller());
  if (group(kSignalGroupTouch)) {
    WriteSignalIntegerField(buffer, 14, s.touchX);
    WriteSignalIntegerField(buffer, 15, s.touchY);
    WriteSignalIntegerField(buffer, 16, s.touchDuration);
  }
  if (group(kSignalGroupVisibility)) WriteSignalIntegerField(buffer, 18, MeasureAdVisibility());
  if (group(kSignalGroupBootTime)) WriteSignalIntegerField(buffer, 22, ReadSecondsSinceBoot());
  if (group(kSignalGroupProcessors)) WriteSignalIntegerField(buffer, 19, ReadOnlineProcessors());
  // Handled apart from the other groups because it counts 3, and only when there is an identifier.
  // Without one, a request for this group alone returns 0.
  if ((groups & kSignalGroupDeviceId) != 0) {
    const SignalDeviceIdRecord record = ReadDeviceIdRecord();
    if (record.text) {
      WriteSignalStringField(buffer, 24, *record.text);
      WriteSignalIntegerField(buffer, 26, record.type);
      WriteSignalIntegerField(buffer, 28, record.optedOut);
      count += 3;
    }
  }

  const std::optional<std::string> encoded =
      SignalEncoder(buffer.data(), static_cast<int>(buffer.size()), key);
  *out += encoded ? *encoded : std::string(kFailedEncoding);
  return count;
}

// ---- Encoder ----

std::optional<std::string> SignalEncoder(const uint8_t* message, int length, std::string_view key) {
  if (!message || length <= 0) return std::nullopt;
  // One byte of the block is the length: 239 bytes of message fill it exactly, 240 would need 241.
  // The limit also keeps the length within one byte.
  if (static_cast<size_t>(length) + 1 > kSignalBlockSize) {
    const std::vector<uint8_t> poison = poisonMessage();
    return SignalEncoder(poison.data(), static_cast<int>(poison.size()), key);
  }
  std::array<uint8_t, kSignalEncodedSize> clear{};
  // The first 16 bytes are left for the digest, which can be computed only once the block is
  // complete.
  uint8_t* block = clear.data() + 16;
  block[0] = static_cast<uint8_t>(length);
  std::memcpy(block + 1, message, static_cast<size_t>(length));
  // One draw per padding byte, so a two-byte message takes 237. This keeps the block at full size
  // and varies the text of equal messages.
  for (size_t n = static_cast<size_t>(length) + 1; n < kSignalBlockSize; ++n) {
    block[n] = static_cast<uint8_t>(NextSignalRandom() & 0xff);
  }
  // Covers the length byte and the padding as well as the message, so it must come after the fill.
  SignalMD5::digest(block, kSignalBlockSize, clear.data());

  std::array<uint8_t, kSignalEncodedSize> transformed{};
  SignalTransform(clear.data(), transformed.data());
  std::fill(clear.begin(), clear.end(), 0);
  if (key.empty()) return SignalBase64(transformed.data(), transformed.size());

  const auto* keyBytes = reinterpret_cast<const uint8_t*>(key.data());
  const std::optional<std::vector<uint8_t>> enciphered = ScrambleBytes(
      keyBytes, std::min(key.size(), kSignalKeyLimit), transformed.data(), transformed.size(), 2);
  if (!enciphered) return std::nullopt;
  // ScrambleBytes returns 257 bytes, the last a terminator that must not be encoded. The 256 bytes
  // make 85 triples, 340 characters, and the last byte adds 2.
  return SignalBase64(enciphered->data(), kSignalEncodedSize);
}

// ---- RC4 with hexadecimal conveniences ----

std::optional<std::vector<uint8_t>> ScrambleBytes(const uint8_t* key, size_t keyLength,
                                                  const uint8_t* data, size_t dataLength,
                                                  int mode) {
  if (!key || keyLength == 0 || key[0] == 0) return std::nullopt;
  if (!data || dataLength == 0 || data[0] == 0 || mode < 0 || mode > 2) return std::nullopt;
  std::vector<uint8_t> input;
  if (mode == 0) {
    // Text: any character but a hex digit refuses.
    input.resize(dataLength / 2);
    // The size was halved rounding down, so an odd last character is never looked at. A single
    // character leaves no input and the result is just the terminator.
    for (size_t n = 0; n < input.size(); ++n) {
      const int high = hexDigit(data[2 * n]);
      const int low = hexDigit(data[2 * n + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      input[n] = static_cast<uint8_t>(high << 4 | low);
    }
  } else {
    input.assign(data, data + dataLength);
  }
  SignalCipher(key, keyLength, input.data(), input.size());

  std::vector<uint8_t> result;
  if (mode == 1) {
    result.reserve(input.size() * 2 + 1);
    for (uint8_t byte : input) {
      result.push_back(static_cast<uint8_t>(kHexDigits[byte >> 4]));
      result.push_back(static_cast<uint8_t>(kHexDigits[byte & 0xf]));
    }
  } else {
    result = std::move(input);
  }
  // Added in every mode, so callers take one byte off the size to get the real length.
  result.push_back(0);
  return result;
}

// The cipher starts afresh on each call, so one enciphered block must be passed whole: a second
// call would restart the keystream. Applying it twice with the same key restores the data.
void SignalCipher(const uint8_t* key, size_t keyLength, uint8_t* data, size_t dataLength) {
  if (!key || keyLength == 0) return;
  Rc4 cipher(key, keyLength);
  for (size_t n = 0; n < dataLength; ++n) data[n] ^= cipher.next();
}

// ---- MD5 and Base64 ----

void SignalMD5::add(const uint8_t* bytes, size_t length) {
  if (length > 0) bytes_.insert(bytes_.end(), bytes, bytes + length);
}

// Hashes the collected bytes without clearing them, so more can be added afterwards and finished
// again.
std::vector<uint8_t> SignalMD5::finish() const {
  const platform::Data digest = platform::md5(std::span<const uint8_t>(bytes_));
  return {digest.begin(), digest.end()};
}

uint8_t* SignalMD5::digest(const uint8_t* bytes, size_t length, uint8_t* out) {
  SignalMD5 md5;
  md5.start();
  md5.add(bytes, length);
  const std::vector<uint8_t> digest = md5.finish();
  std::copy_n(digest.begin(), std::min<size_t>(digest.size(), 16), out);
  return out;
}

std::string SignalBase64(const uint8_t* bytes, size_t length) {
  return platform::base64Encode(std::span<const uint8_t>(bytes, length),
                                {.alphabet = platform::Base64Alphabet::WebSafe, .padding = false});
}

// ---- Message writing ----

SignalBuffer::SignalBuffer() : bytes_(kBufferStart, 0) {}

// `bytes` must not point into this buffer, because growing may move its storage. The size of
// `bytes_` is the capacity, while `used_` marks the end of the written part and never exceeds it.
void SignalBuffer::append(const uint8_t* bytes, size_t length) {
  if (bytes_.size() - used_ < length) {
    bytes_.resize(std::max(bytes_.size() * 2, used_ + length), 0);
  }
  if (length > 0) std::memcpy(bytes_.data() + used_, bytes, length);
  used_ += length;
}

void SignalBuffer::appendVarint(uint64_t value) {
  // Ten bytes are enough for 64 bits at seven per byte.
  uint8_t bytes[10];
  size_t length = 0;
  // Runs at least once, so 0 still writes one byte. For 300 the low seven bits with the
  // continuation bit give ac, then 300 >> 7 gives 02.
  do {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    bytes[length++] = byte;
  } while (value != 0);
  append(bytes, length);
}

void WriteSignalIntegerField(SignalBuffer& buffer, int fieldNumber, int32_t value) {
  buffer.appendVarint(static_cast<uint64_t>(fieldNumber) << 3);
  buffer.appendVarint(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

void WriteSignalStringField(SignalBuffer& buffer, int fieldNumber, std::string_view value) {
  buffer.appendVarint(static_cast<uint64_t>(fieldNumber) << 3 | 2);
  buffer.appendVarint(value.size());
  buffer.append(reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

// ---- Process state ----

SignalAccelerometerRecord& SignalAccelerometer() {
  return state().accelerometer;
}

void SeedSignalRandom(uint32_t seed) {
  randomSource().seed(seed);
}

uint32_t NextSignalRandom() {
  return static_cast<uint32_t>(randomSource()());
}

bool UnscrambleSignalName(size_t index, std::string* out) {
  if (index >= std::size(kNameTable) || !out) return false;
  const std::string_view hex = kNameTable[index];
  std::optional<std::vector<uint8_t>> plain =
      ScrambleBytes(reinterpret_cast<const uint8_t*>(kNameKey), sizeof kNameKey - 1,
                    reinterpret_cast<const uint8_t*>(hex.data()), hex.size(), 0);
  if (!plain) return false;
  // Leaves out the terminator that ScrambleBytes adds.
  out->assign(reinterpret_cast<const char*>(plain->data()), plain->size() - 1);
  std::fill(plain->begin(), plain->end(), 0);
  return true;
}

void WipeSignalText(std::string* text) {
  if (!text) return;
  // The volatile pointer keeps the compiler from dropping these writes as having no later reader.
  // They must come before the clear, which sets the size to 0.
  volatile char* bytes = text->data();
  for (size_t n = 0; n < text->size(); ++n) bytes[n] = 0;
  text->clear();
}

void ResetSignalLibraryForTesting() {
  SignalState& s = state();
  // Must run before the state is replaced, since that drops the tokens needed to unregister.
  for (platform::ObserverToken& token : s.observers) token.remove();
  s = SignalState{};
  VZAGestureUtil::resetForTesting();
  SeedSignalRandom(std::minstd_rand0::default_seed);
}

}  // namespace tidora
