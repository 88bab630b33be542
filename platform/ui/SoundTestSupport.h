// What the sound tests share: a private temporary folder, a virtual clock, a clean sound log,
// and writers of small RIFF WAVE and Core Audio Format files of a chosen length. Header-only and
// included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/SoundSink.h"

namespace platform::ui::testing {

using Bytes = std::vector<uint8_t>;

inline void appendLittle(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void appendBig(Bytes& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void appendText(Bytes& out, const char* text) {
  out.insert(out.end(), text, text + std::char_traits<char>::length(text));
}

// 8-bit mono PCM at `rate` bytes a second; an odd-sized "LIST" chunk before the format chunk
// when `withList`, since chunks are padded to even sizes.
inline Bytes wavFile(double seconds, uint32_t rate = 100, bool withList = false,
                     bool withData = true) {
  const auto samples = static_cast<uint32_t>(seconds * rate);
  Bytes out;
  appendText(out, "RIFF");
  appendLittle(out, 0, 4);  // patched below
  appendText(out, "WAVE");
  if (withList) {
    appendText(out, "LIST");
    appendLittle(out, 3, 4);
    out.insert(out.end(), {'a', 'b', 'c', 0});
  }
  appendText(out, "fmt ");
  appendLittle(out, 16, 4);
  appendLittle(out, 1, 2);     // PCM
  appendLittle(out, 1, 2);     // mono
  appendLittle(out, rate, 4);  // sample rate
  appendLittle(out, rate, 4);  // bytes per second
  appendLittle(out, 1, 2);     // block align
  appendLittle(out, 8, 2);     // bits
  if (withData) {
    appendText(out, "data");
    appendLittle(out, samples, 4);
    out.insert(out.end(), samples, 0x80);
  }
  const auto riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  return out;
}

struct CafOptions {
  double sampleRate = 100;
  bool withDesc = true;
  bool dataToEnd = false;         // data chunk size -1
  int64_t compressedFrames = -1;  // >= 0: a compressed format with a packet table
};

inline Bytes cafFile(double seconds, const CafOptions& options = {}) {
  Bytes out;
  appendText(out, "caff");
  appendBig(out, 1, 2);
  appendBig(out, 0, 2);
  const bool compressed = options.compressedFrames >= 0;
  if (options.withDesc) {
    appendText(out, "desc");
    appendBig(out, 32, 8);
    appendBig(out, std::bit_cast<uint64_t>(options.sampleRate), 8);
    appendText(out, compressed ? "aac " : "lpcm");
    appendBig(out, 0, 4);                   // flags
    appendBig(out, compressed ? 0 : 1, 4);  // bytes per packet
    appendBig(out, compressed ? 1024 : 1, 4);
    appendBig(out, 1, 4);  // channels
    appendBig(out, compressed ? 0 : 8, 4);
  }
  if (compressed) {
    appendText(out, "pakt");
    appendBig(out, 24, 8);
    appendBig(out, 1, 8);  // packets
    appendBig(out, static_cast<uint64_t>(options.compressedFrames), 8);
    appendBig(out, 0, 4);
    appendBig(out, 0, 4);
  }
  const auto frames = static_cast<uint64_t>(seconds * options.sampleRate);
  appendText(out, "data");
  appendBig(out, options.dataToEnd ? ~uint64_t{0} : 4 + frames, 8);
  appendBig(out, 0, 4);  // edit count
  out.insert(out.end(), frames, 0x80);
  return out;
}

// A temporary folder, a virtual clock and an empty sound log for each test.
class SoundTest : public ::testing::Test {
 protected:
  static constexpr double kStart = 1717236000.0;

  void SetUp() override { SoundSink::shared().reset(); }
  void TearDown() override {
    RunLoop::main().runUntil([] { return false; }, 0);
    SoundSink::shared().reset();
  }

  std::filesystem::path write(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    EXPECT_TRUE(writeFileAtomically(path, std::span<const uint8_t>(bytes)));
    return path;
  }
  double elapsed() const { return clock_.elapsed(); }

  const platform::testing::ScopedTempDir dir_;
  const platform::testing::ScopedVirtualClock clock_{kStart};
};

}  // namespace platform::ui::testing
