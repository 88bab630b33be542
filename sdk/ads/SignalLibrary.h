// The ads library's request and click signals: a compact, opaque description of the device and of
// how the ad is being used (is the app active and for how long, battery, network, orientation,
// accelerometer, the last touch on the ad, who asked the ad view to navigate, how much of the ad
// other views cover, a hashed device identifier), attached to every ad request as "ms" and to the
// clicks that go to the ad server.
//
// A signal is a small message in the protocol-buffers wire format (tag varints, integer fields
// sign-extended to 64 bits, string fields length-prefixed), put in a 240-byte block behind its
// length byte and padded with random bytes, prefixed with the block's MD5 digest, passed through
// our fixed 256-byte transform (SignalTransform.h), enciphered with RC4 under a key taken from the
// click address when there is one, and written as web-safe Base64 without padding: always 342
// characters. The ad server undoes it (tools/peers/AdSignalDecoder.h).
//
// The readings that fill most fields are in SignalReadings.h. Every random number here (the
// padding, the activity field) comes from one source that tests seed, so signals repeat.
//
// Main thread only: the start flag, the activity state and the touch record are plain statics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidora {

// Field groups, as the collector takes them.
inline constexpr unsigned kSignalGroupActivity = 0x1;
inline constexpr unsigned kSignalGroupBattery = 0x2;
inline constexpr unsigned kSignalGroupActiveTime = 0x4;
inline constexpr unsigned kSignalGroupNetwork = 0x8;
inline constexpr unsigned kSignalGroupOrientation = 0x10;
inline constexpr unsigned kSignalGroupStacktrace = 0x20;
inline constexpr unsigned kSignalGroupTouch = 0x40;
inline constexpr unsigned kSignalGroupUpTime = 0x80;
inline constexpr unsigned kSignalGroupVisibility = 0x100;
inline constexpr unsigned kSignalGroupProcessors = 0x200;
inline constexpr unsigned kSignalGroupAccelerometer = 0x400;
inline constexpr unsigned kSignalGroupBootTime = 0x800;
inline constexpr unsigned kSignalGroupUsage = 0x1000;
inline constexpr unsigned kSignalGroupDeviceId = 0x2000;
// The request signal carries the device identifier alone; a click signal everything.
inline constexpr unsigned kRequestSignalGroups = kSignalGroupDeviceId;
inline constexpr unsigned kClickSignalGroups = 0x3fff;

// The encoded form: the digest and the padded block, 256 bytes; the block holds the length byte
// and at most 239 bytes of message.
inline constexpr size_t kSignalBlockSize = 240;
inline constexpr size_t kSignalEncodedSize = 256;
inline constexpr size_t kSignalTextLength = 342;
// Keys longer than this are cut: only their first 32 bytes encipher.
inline constexpr size_t kSignalKeyLimit = 32;

// The name the library keeps beside a field number ("EventTime"); "" for a number it never
// writes. Fields 19 and 22 are ours: "OnlineProcessors" and "SecondsSinceBoot".
std::string_view SignalFieldName(int fieldNumber);
// True for the fields written as text (1, 2, 13, 24); every other field is an integer.
bool SignalFieldIsText(int fieldNumber);

// ---- Entry points ----

// Starts the library on its first call in the process: seeds the random source with the time,
// marks the app active, registers the activity observers on the default notification centre,
// chains the accelerometer and keeps `version`. Later calls do nothing.
void SignalLibraryStart(std::string_view version);
// Appends "ms=" and the request signal to `out`, or "ms=5" when no device identifier could be
// read, or "ms=7" when encoding failed. Answers 0 (and appends nothing) for a null `out`, else 1.
int AppendRequestSignal(std::string* out);
// As AppendRequestSignal, with every field group, enciphered with `key` (empty: not enciphered).
int AppendClickSignal(std::string_view key, std::string* out);
// Keeps the last touch on the ad: when none of the three is -1 all three are stored, otherwise
// nothing changes.
void RecordTouchSignal(int x, int y, int duration);

// ---- Inner operations ----

// Builds the message of the fields of `groups` (plus the three always written), encodes it with
// `key` and appends the text to `out`, or "7" when encoding failed. Answers the number of groups
// written (the device-identifier group counts 3); nothing happens for a null `out` or no groups.
// Starts the library with the version "missing" when it has not been started.
int SignalCollector(unsigned groups, std::string_view key, std::string* out);
// The 342-character text of `message` (nullopt for none or an empty one, or when the cipher
// refuses the transformed block). A message longer than 239 bytes is replaced by the poison
// message (field 20 = 1) before encoding.
std::optional<std::string> SignalEncoder(const uint8_t* message, int length, std::string_view key);

// RC4 over `data` with `key` (the caller's key length counts, not a terminator), into a new block
// one byte longer than the result, its last byte 0. Mode 0 reads `data` as hexadecimal text
// (either case; an odd last character is ignored) and answers the raw bytes; mode 1 answers
// lower-case hexadecimal text; mode 2 the raw bytes. nullopt for a key that is empty or begins
// with a zero byte, for an empty data block or one that begins with a zero byte (in every mode),
// for a mode-0 block that is not hex text, and for any other mode. So the encoding of a keyed
// signal whose transformed block begins with 0 fails.
std::optional<std::vector<uint8_t>> ScrambleBytes(const uint8_t* key, size_t keyLength,
                                                  const uint8_t* data, size_t dataLength, int mode);
// The RC4 keystream of `key` XORed over `data` in place, whatever its bytes: a reader of keyed
// signals deciphers with it, since an enciphered block may begin with any byte. A key of no bytes
// leaves `data` as it is.
void SignalCipher(const uint8_t* key, size_t keyLength, uint8_t* data, size_t dataLength);

// The message digest (RFC 1321) the encoder checks its block with, as a small object: start,
// add bytes as often as needed, finish. Any thread.
class SignalMD5 {
 public:
  void start() { bytes_.clear(); }
  void add(const uint8_t* bytes, size_t length);
  // The 16-byte digest of everything added since the start.
  std::vector<uint8_t> finish() const;
  // The digest of one buffer, written into `out` (16 bytes), which is answered.
  static uint8_t* digest(const uint8_t* bytes, size_t length, uint8_t* out);

 private:
  std::vector<uint8_t> bytes_;
};

// Web-safe Base64 without padding, as every text of the signal library is written.
std::string SignalBase64(const uint8_t* bytes, size_t length);

// ---- Message writing (also for the poison message and for tests) ----

// A growing byte buffer: starts at 256 bytes; when fewer bytes are free than a write needs it
// grows to the larger of twice its capacity and the used length plus the bytes needed.
class SignalBuffer {
 public:
  SignalBuffer();
  void append(const uint8_t* bytes, size_t length);
  void appendVarint(uint64_t value);
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return used_; }
  size_t capacity() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

// An integer field: the tag (wire type 0), then the value sign-extended to 64 bits as a varint
// (a negative value takes 10 bytes).
void WriteSignalIntegerField(SignalBuffer& buffer, int fieldNumber, int32_t value);
// A string field: the tag (wire type 2), the byte length as a varint and the UTF-8 bytes.
void WriteSignalStringField(SignalBuffer& buffer, int fieldNumber, std::string_view value);

// ---- Process state (read by the readings and by tests) ----

// The last accelerometer reading: acceleration x 100 truncated toward zero, and the reading's
// whole seconds.
struct SignalAccelerometerRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  int32_t t = 0;
};
SignalAccelerometerRecord& SignalAccelerometer();

// The one random source of the library, as the C library's rand: a value from 0 to 2^31 - 1.
// Seeding it with the same number repeats the same values. Main thread only.
void SeedSignalRandom(uint32_t seed);
uint32_t NextSignalRandom();

// Unscrambles entry `index` of the library's name table (the activity notification names, the ad
// web view's hierarchy name) into `out`; false for an index out of range. The caller wipes the
// text (WipeSignalText) when done with it.
bool UnscrambleSignalName(size_t index, std::string* out);
// Overwrites `text` with zeros over its length, then empties it.
void WipeSignalText(std::string* text);
// Indexes of the name table.
inline constexpr size_t kSignalNameDidBecomeActive = 0;
inline constexpr size_t kSignalNameWillEnterForeground = 1;
inline constexpr size_t kSignalNameWillResignActive = 2;
inline constexpr size_t kSignalNameAdWebView = 3;

// Forgets everything the library has kept: not started, inactive, no activity times, no version,
// no touch, no accelerometer reading, observers removed, the accelerometer chain undone. For
// tests, which leave the process as they found it.
void ResetSignalLibraryForTesting();

}  // namespace tidora
