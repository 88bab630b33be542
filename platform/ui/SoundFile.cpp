#include "platform/ui/SoundFile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"

namespace platform::ui {
namespace {

std::optional<double> fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

// The n bytes at `offset`, or an empty span when the input ends before them.
std::span<const uint8_t> bytesAt(std::span<const uint8_t> bytes, uint64_t offset, size_t n) {
  if (offset > bytes.size() || bytes.size() - offset < n) return {};
  return bytes.subspan(static_cast<size_t>(offset), n);
}

uint64_t bigEndian(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

uint64_t littleEndian(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Core Audio Format: a "caff" header, then chunks of a four-letter type and a big-endian
// 64-bit size. "desc" describes the format, "pakt" (compressed sound) counts the frames, and
// "data" holds the sound after a 4-byte edit count; its size may be -1, meaning "to the end of
// the file".
std::optional<double> cafDuration(std::span<const uint8_t> bytes, std::string* error) {
  const uint64_t fileSize = bytes.size();
  std::optional<double> sampleRate;
  uint32_t bytesPerPacket = 0;
  uint32_t framesPerPacket = 0;
  std::optional<int64_t> validFrames;
  std::optional<uint64_t> dataBytes;
  uint64_t offset = 8;
  for (auto header = bytesAt(bytes, offset, 12); !header.empty();
       header = bytesAt(bytes, offset, 12)) {
    const std::string type(reinterpret_cast<const char*>(header.data()), 4);
    const auto size = static_cast<int64_t>(bigEndian(header.data() + 4, 8));
    const uint64_t bodyStart = offset + 12;
    if (type == "desc") {
      const auto desc = bytesAt(bytes, bodyStart, 32);
      if (size < 32 || desc.empty()) break;
      sampleRate = std::bit_cast<double>(bigEndian(desc.data(), 8));
      bytesPerPacket = static_cast<uint32_t>(bigEndian(desc.data() + 16, 4));
      framesPerPacket = static_cast<uint32_t>(bigEndian(desc.data() + 20, 4));
    } else if (type == "pakt") {
      const auto pakt = bytesAt(bytes, bodyStart, 16);
      if (size < 24 || pakt.empty()) break;
      validFrames = static_cast<int64_t>(bigEndian(pakt.data() + 8, 8));
    } else if (type == "data") {
      const uint64_t body = size < 0 ? fileSize - bodyStart : static_cast<uint64_t>(size);
      dataBytes = body >= 4 ? body - 4 : 0;
      if (size < 0) break;  // the last chunk
    }
    if (size < 0 || bodyStart + static_cast<uint64_t>(size) > fileSize) break;
    offset = bodyStart + static_cast<uint64_t>(size);
  }
  if (!sampleRate || !(*sampleRate > 0) || !std::isfinite(*sampleRate)) {
    return fail(error, "no usable format description");
  }
  if (validFrames && *validFrames >= 0) return static_cast<double>(*validFrames) / *sampleRate;
  if (dataBytes && bytesPerPacket > 0 && framesPerPacket > 0) {
    const double packets = static_cast<double>(*dataBytes / bytesPerPacket);
    return packets * framesPerPacket / *sampleRate;
  }
  return fail(error, "the file does not tell its length");
}

// RIFF WAVE: "RIFF", a size, "WAVE", then chunks of a four-letter id and a little-endian 32-bit
// size, each padded to an even length. "fmt " gives the bytes per second, "data" the sound.
std::optional<double> wavDuration(std::span<const uint8_t> bytes, std::string* error) {
  std::optional<uint32_t> byteRate;
  std::optional<uint32_t> dataBytes;
  uint64_t offset = 12;
  for (auto header = bytesAt(bytes, offset, 8); !header.empty();
       header = bytesAt(bytes, offset, 8)) {
    const std::string id(reinterpret_cast<const char*>(header.data()), 4);
    const auto size = static_cast<uint32_t>(littleEndian(header.data() + 4, 4));
    const uint64_t bodyStart = offset + 8;
    if (id == "fmt ") {
      const auto fmt = bytesAt(bytes, bodyStart, 16);
      if (size < 16 || fmt.empty()) break;
      byteRate = static_cast<uint32_t>(littleEndian(fmt.data() + 8, 4));
    } else if (id == "data") {
      dataBytes = size;
    }
    offset = bodyStart + size + (size & 1);
  }
  if (!byteRate || *byteRate == 0) return fail(error, "no usable format chunk");
  if (!dataBytes) return fail(error, "no data chunk");
  return static_cast<double>(*dataBytes) / *byteRate;
}

}  // namespace

std::optional<double> soundDuration(std::span<const uint8_t> bytes, std::string* error) {
  const auto magic = bytesAt(bytes, 0, 12);
  if (magic.empty()) return fail(error, "not a sound file");
  if (std::memcmp(magic.data(), "caff", 4) == 0) return cafDuration(bytes, error);
  if (std::memcmp(magic.data(), "RIFF", 4) == 0 && std::memcmp(magic.data() + 8, "WAVE", 4) == 0) {
    return wavDuration(bytes, error);
  }
  return fail(error, "not a sound file");
}

std::optional<double> soundFileDuration(const std::filesystem::path& file, std::string* error) {
  std::string reason;
  // A sound the app ships or copied from there: bounded, and a FIFO is never waited on.
  const auto bytes = readShippedFile(file, &reason);
  if (!bytes) return fail(error, reason);
  const auto seconds = soundDuration(*bytes, error);
  if (!seconds && error && *error == "not a sound file") *error += ": " + file.string();
  return seconds;
}

}  // namespace platform::ui
