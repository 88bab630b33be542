/*
 * Checks the playing times read from sound file headers and the events the shared sink logs for
 * system sounds. The tests write small generated files, pass them to the reader or the sink, and
 * compare durations, ids and whole log entries. The sink is one object for the process, so a test
 * that compares the complete log needs it to be empty at the start.
 */
#include "platform/ui/SoundSink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/ui/SoundFile.h"
#include "platform/ui/SoundTestSupport.h"

namespace platform::ui {
namespace {

using testing::Bytes;
using testing::cafFile;
using testing::CafOptions;
using testing::SoundTest;
using testing::wavFile;
using Kind = SoundEvent::Kind;

TEST_F(SoundTest, DurationsComeFromTheHeaders) {
  CafOptions toEnd;
  toEnd.dataToEnd = true;
  CafOptions compressed;
  compressed.sampleRate = 44100;
  // Three seconds' worth of frames at 44100 a second. The file is built with a length of 0
  // seconds, so the expected 3 can come only from the packet table's frame count.
  compressed.compressedFrames = 44100 * 3;
  CafOptions noDesc;
  noDesc.withDesc = false;
  CafOptions zeroRate;
  zeroRate.sampleRate = 0;
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<double> seconds;
  };
  // The text case is exactly 12 bytes, enough to pass the length check, so it is its content that
  // gets it refused. The four-byte "caff" has the right opening but is too short.
  const Case cases[] = {
      {"12 s wave", wavFile(12), 12},
      {"wave with an odd chunk first", wavFile(2.5, 100, true), 2.5},
      {"wave at 8000 bytes a second", wavFile(0.5, 8000), 0.5},
      {"40 s caf", cafFile(40), 40},
      {"caf whose data runs to the end", cafFile(7, toEnd), 7},
      {"compressed caf counted by its packet table", cafFile(0, compressed), 3},
      {"wave without data", wavFile(1, 100, false, false), std::nullopt},
      {"caf without a format", cafFile(1, noDesc), std::nullopt},
      {"caf at 0 Hz", cafFile(0, zeroRate), std::nullopt},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, std::nullopt},
      {"too short", Bytes{'c', 'a', 'f', 'f'}, std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh string for each case, because success leaves the error untouched; an old reason
    // would make a good file look like a failure.
    std::string error;
    const auto seconds = soundFileDuration(write("sound", c.bytes), &error);
    EXPECT_EQ(seconds, c.seconds) << c.name;
    EXPECT_EQ(error.empty(), c.seconds.has_value()) << c.name << ": " << error;
  }
  std::string error;
  EXPECT_EQ(soundFileDuration(dir_ / "missing.caf", &error), std::nullopt);
  EXPECT_FALSE(error.empty());
  // A FIFO where a sound should be is refused, never waited on.
  ASSERT_EQ(::mkfifo((dir_ / "fifo.caf").c_str(), 0644), 0);
  EXPECT_EQ(soundFileDuration(dir_ / "fifo.caf", &error), std::nullopt);
  EXPECT_NE(error.find("FIFO"), std::string::npos) << error;
}

TEST_F(SoundTest, ShortSoundsAndVibrationsAreLoggedInOrder) {
  SoundSink& sink = SoundSink::shared();
  const auto made = sink.createSystemSound(write("sound1.caf", cafFile(1)));
  ASSERT_TRUE(made);
  EXPECT_GE(*made, 4096u);
  EXPECT_TRUE(sink.playSystemSound(1007));  // a built-in sound
  // Moves the clock between the first sound and the other two, which therefore share a time and
  // are told apart by their order.
  clock_->advance(2);
  sink.vibrate();
  EXPECT_TRUE(sink.playSystemSound(*made));
  const std::vector<SoundEvent> expected = {
      {Kind::SystemSound, 1007, "", Date{kStart}},
      {Kind::Vibration, kSystemSoundVibrate, "", Date{kStart + 2}},
      {Kind::SystemSound, *made, "sound1.caf", Date{kStart + 2}},
  };
  EXPECT_EQ(sink.log(), expected);
}

TEST_F(SoundTest, OnlySoundsMadeFromReadableFilesPlay) {
  SoundSink& sink = SoundSink::shared();
  EXPECT_EQ(sink.createSystemSound(dir_ / "missing.caf"), std::nullopt);
  EXPECT_EQ(sink.createSystemSound(write("notes.txt", Bytes{'n', 'o'})), std::nullopt);
  const auto first = sink.createSystemSound(write("a.wav", wavFile(1)));
  const auto second = sink.createSystemSound(write("b.wav", wavFile(1)));
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(sink.disposeSystemSound(*first));
  // The first disposal removed the entry, so a second one finds nothing and answers false.
  EXPECT_FALSE(sink.disposeSystemSound(*first));
  EXPECT_FALSE(sink.playSystemSound(*first)) << "disposed";
  EXPECT_FALSE(sink.playSystemSound(9999)) << "never made";
  // None of the refused plays may leave an event behind, so the log is checked before the one that
  // succeeds.
  EXPECT_TRUE(sink.log().empty());
  EXPECT_TRUE(sink.playSystemSound(*second));
  sink.reset();
  EXPECT_TRUE(sink.log().empty());
  EXPECT_FALSE(sink.playSystemSound(*second)) << "reset forgets the sounds made from files";
}

}  // namespace
}  // namespace platform::ui
