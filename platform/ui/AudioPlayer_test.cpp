/*
 * Checks the player's timing by running the main run loop for a number of seconds and comparing
 * SoundSink's log with the expected starts, pauses, stops and ends. A typical test opens a file of
 * known length through the fixture, plays it, and reads the log back through timeline() as short
 * strings such as "end@15". Replay is a delegate that starts the player again from inside its end
 * callback, which chains whole plays. Runs go on well past the expected end, so a stray later
 * event would show up as an extra string.
 */
#include "platform/ui/AudioPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/SoundTestSupport.h"

namespace platform::ui {
namespace {

using testing::cafFile;
using testing::SoundTest;
using Kind = SoundEvent::Kind;

// The events of the log as "kind@seconds since the start".
std::vector<std::string> timeline(double start) {
  std::vector<std::string> lines;
  for (const SoundEvent& e : SoundSink::shared().log()) {
    const char* kind = "";
    switch (e.kind) {
      case Kind::SystemSound:
        kind = "sound";
        break;
      case Kind::Vibration:
        kind = "vibrate";
        break;
      case Kind::PlayerStarted:
        kind = "start";
        break;
      case Kind::PlayerPaused:
        kind = "pause";
        break;
      case Kind::PlayerStopped:
        kind = "stop";
        break;
      case Kind::PlayerFinished:
        kind = "end";
        break;
    }
    // The cast drops the fraction, so an event 12.4 s after `start` reads as 12.
    lines.push_back(std::string(kind) + "@" +
                    std::to_string(static_cast<int>(e.at.timeIntervalSince(Date{start}))));
  }
  return lines;
}

class AudioPlayerTest : public SoundTest {
 protected:
  std::shared_ptr<AudioPlayer> open(double seconds) {
    auto player = AudioPlayer::create(write("audio0.caf", cafFile(seconds)));
    EXPECT_NE(player, nullptr);
    return player;
  }
};

// Plays the file again from the start until a play ends 30 s or more after the first began,
// the way the alarm ring keeps its sound going.
class Replay : public AudioPlayerDelegate {
 public:
  explicit Replay(Date start) : start_(start) {}
  void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override {
    ++ends;
    // Returning without play() ends the chain, as nothing else starts the player again.
    if (Clock::now().timeIntervalSince(start_) >= 30) return;
    player.setCurrentTime(0);
    player.play();
  }
  int ends = 0;

 private:
  Date start_;
};

TEST_F(AudioPlayerTest, ADelegateReplayingUntilThirtySecondsRingsWholePlays) {
  struct Case {
    double fileSeconds;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {12, {"start@0", "end@12", "start@12", "end@24", "start@24", "end@36"}},
      {40, {"start@0", "end@40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSeconds);
    // Both cases run in one test and share the sink, so the first case's events must go before the
    // second starts.
    SoundSink::shared().reset();
    // The first case leaves the clock 100 s further on, so each case measures from its own start.
    const double start = clock_->seconds();
    auto player = open(c.fileSeconds);
    // The player holds its delegate weakly; this local pointer keeps the Replay alive through the
    // run. With 12 s plays the ends fall at 12, 24 and 36, and only 36 is past the limit.
    auto replay = std::make_shared<Replay>(Clock::now());
    player->setDelegate(replay);
    player->play();
    RunLoop::main().runFor(100);
    EXPECT_EQ(timeline(start), c.expected);
    EXPECT_FALSE(player->isPlaying());
  }
}

TEST_F(AudioPlayerTest, LoopsPlayBackToBackAndEndOnce) {
  auto player = open(5);
  player->setNumberOfLoops(2);
  player->play();
  RunLoop::main().runFor(7);
  EXPECT_TRUE(player->isPlaying());
  // 7 s into a 5 s file is 2 s into the second play.
  EXPECT_DOUBLE_EQ(player->currentTime(), 2);
  RunLoop::main().runFor(100);
  // Two extra loops make 3 x 5 = 15 s, and the joins between loops log nothing.
  EXPECT_EQ(timeline(kStart), (std::vector<std::string>{"start@0", "end@15"}));
  EXPECT_EQ(player->currentTime(), 0) << "back at the start after the end";
}

TEST_F(AudioPlayerTest, ANegativeLoopCountPlaysUntilStopped) {
  auto player = open(5);
  player->setNumberOfLoops(-1);
  player->play();
  RunLoop::main().runFor(1000);
  EXPECT_TRUE(player->isPlaying());
  player->stop();
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(timeline(kStart), (std::vector<std::string>{"start@0", "stop@1000"}));
}

TEST_F(AudioPlayerTest, APauseKeepsThePlaceAndTheLoopsLeft) {
  auto player = open(5);
  player->setNumberOfLoops(1);
  player->play();
  RunLoop::main().runFor(7);  // into the second play
  player->pause();
  EXPECT_DOUBLE_EQ(player->currentTime(), 2);
  RunLoop::main().runFor(100);
  EXPECT_FALSE(player->isPlaying());
  player->play();
  RunLoop::main().runFor(100);
  // The pause came 2 s into the last play, leaving 3 s, so the end is at 107 + 3 = 110. Had play()
  // started the loop count over, another 5 s play would follow and the end would be at 115.
  EXPECT_EQ(timeline(kStart),
            (std::vector<std::string>{"start@0", "pause@7", "start@107", "end@110"}));
}

TEST_F(AudioPlayerTest, MovingThePlayPositionMovesTheEnd) {
  auto player = open(10);
  player->play();
  RunLoop::main().runFor(1);
  // 1 s has passed and 2 s of the file remain from here, which puts the end at 3 instead of 10.
  player->setCurrentTime(8);
  RunLoop::main().runFor(100);
  EXPECT_EQ(timeline(kStart), (std::vector<std::string>{"start@0", "end@3"}));
  player->setCurrentTime(99);
  EXPECT_DOUBLE_EQ(player->currentTime(), 0) << "clamped to the end, which is the start again";
}

TEST_F(AudioPlayerTest, APlayerReleasedWhilePlayingEndsItsSound) {
  auto player = open(10);
  player->play();
  RunLoop::main().runFor(4);
  // Destroys the player in the middle of its play; the run after it shows that no end event
  // follows the stop.
  player.reset();
  RunLoop::main().runFor(100);
  EXPECT_EQ(timeline(kStart), (std::vector<std::string>{"start@0", "stop@4"}));
}

TEST_F(AudioPlayerTest, AFileThatCannotBeReadGivesNoPlayer) {
  std::string error;
  EXPECT_EQ(AudioPlayer::create(dir_ / "audio0.caf", &error), nullptr);
  EXPECT_FALSE(error.empty());
  // The file exists this time but holds only eight bytes, so it is reading it as a sound that
  // fails, not opening it.
  EXPECT_EQ(AudioPlayer::create(write("bad.caf", {'c', 'a', 'f', 'f', 0, 1, 0, 0}), &error),
            nullptr);
}

TEST_F(AudioPlayerTest, AGoneDelegateIsNotCalled) {
  auto player = open(1);
  {
    // The inner scope destroys the delegate before play(). Were it still called, it would replay
    // at 1 s and add more starts to the log.
    auto replay = std::make_shared<Replay>(Clock::now());
    player->setDelegate(replay);
  }
  player->play();
  RunLoop::main().runFor(10);
  EXPECT_EQ(timeline(kStart), (std::vector<std::string>{"start@0", "end@1"}));
}

}  // namespace
}  // namespace platform::ui
