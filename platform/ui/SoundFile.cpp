#include "platform/ui/SoundFile.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace platform::ui {
namespace {

std::optional<double> fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

// Reads exactly n bytes; false at the end of the file.
bool readBytes(std::ifstream& in, void* into, size_t n) {
  in.read(static_cast<char*>(into), static_cast<std::streamsize>(n));
  return static_cast<size_t>(in.gcount()) == n;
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
std::optional<double> cafDuration(std::ifstream& in, uint64_t fileSize, std::string* error) {
  std::optional<double> sampleRate;
  uint32_t bytesPerPacket = 0;
  uint32_t framesPerPacket = 0;
  std::optional<int64_t> validFrames;
  std::optional<uint64_t> dataBytes;
  in.seekg(8);
  std::array<uint8_t, 12> header;
  while (readBytes(in, header.data(), header.size())) {
    const std::string type(reinterpret_cast<const char*>(header.data()), 4);
    const auto size = static_cast<int64_t>(bigEndian(header.data() + 4, 8));
    const auto bodyStart = static_cast<uint64_t>(in.tellg());
    if (type == "desc") {
      std::array<uint8_t, 32> desc;
      if (size < 32 || !readBytes(in, desc.data(), desc.size())) break;
      sampleRate = std::bit_cast<double>(bigEndian(desc.data(), 8));
      bytesPerPacket = static_cast<uint32_t>(bigEndian(desc.data() + 16, 4));
      framesPerPacket = static_cast<uint32_t>(bigEndian(desc.data() + 20, 4));
    } else if (type == "pakt") {
      std::array<uint8_t, 16> pakt;
      if (size < 24 || !readBytes(in, pakt.data(), pakt.size())) break;
      validFrames = static_cast<int64_t>(bigEndian(pakt.data() + 8, 8));
    } else if (type == "data") {
      const uint64_t body = size < 0 ? fileSize - bodyStart : static_cast<uint64_t>(size);
      dataBytes = body >= 4 ? body - 4 : 0;
      if (size < 0) break;  // the last chunk
    }
    if (size < 0 || bodyStart + static_cast<uint64_t>(size) > fileSize) break;
    in.clear();
    in.seekg(static_cast<std::streamoff>(bodyStart + static_cast<uint64_t>(size)));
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
std::optional<double> wavDuration(std::ifstream& in, std::string* error) {
  std::optional<uint32_t> byteRate;
  std::optional<uint32_t> dataBytes;
  in.seekg(12);
  std::array<uint8_t, 8> header;
  while (readBytes(in, header.data(), header.size())) {
    const std::string id(reinterpret_cast<const char*>(header.data()), 4);
    const auto size = static_cast<uint32_t>(littleEndian(header.data() + 4, 4));
    const auto bodyStart = static_cast<uint64_t>(in.tellg());
    if (id == "fmt ") {
      std::array<uint8_t, 16> fmt;
      if (size < 16 || !readBytes(in, fmt.data(), fmt.size())) break;
      byteRate = static_cast<uint32_t>(littleEndian(fmt.data() + 8, 4));
    } else if (id == "data") {
      dataBytes = size;
    }
    in.clear();
    in.seekg(static_cast<std::streamoff>(bodyStart + size + (size & 1)));
  }
  if (!byteRate || *byteRate == 0) return fail(error, "no usable format chunk");
  if (!dataBytes) return fail(error, "no data chunk");
  return static_cast<double>(*dataBytes) / *byteRate;
}

}  // namespace

std::optional<double> soundFileDuration(const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  const uint64_t fileSize = std::filesystem::file_size(file, ec);
  if (ec) return fail(error, "cannot read " + file.string() + ": " + ec.message());
  std::ifstream in(file, std::ios::binary);
  std::array<uint8_t, 12> magic{};
  if (!in || !readBytes(in, magic.data(), magic.size())) {
    return fail(error, "not a sound file: " + file.string());
  }
  if (std::memcmp(magic.data(), "caff", 4) == 0) return cafDuration(in, fileSize, error);
  if (std::memcmp(magic.data(), "RIFF", 4) == 0 && std::memcmp(magic.data() + 8, "WAVE", 4) == 0) {
    return wavDuration(in, error);
  }
  return fail(error, "not a sound file: " + file.string());
}

}  // namespace platform::ui
