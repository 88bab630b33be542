/*
 * Plays sounds through SoundPlayHelper and reads from the shared sink's log what was played. The
 * sink, the main bundle path and the helper's own cache are process-wide, so the fixture points
 * the bundle at a temporary directory and empties the sink before each test, then undoes both. The
 * cache has no reset and lives on from test to test.
 */
#include "publish/ZNCommon/SoundPlayHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/SoundSink.h"
#include "platform/ui/SoundTestSupport.h"

namespace tidora {
namespace {

using platform::ui::SoundEvent;
using platform::ui::SoundSink;

// A bundle of its own holding the four sounds, and an empty sound log.
class SoundPlayHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"buttonClick.wav", "willbeend.wav", "storageFinished.wav", "memoryFinished.wav"}) {
      const auto bytes = platform::ui::testing::wavFile(0.1);
      ASSERT_TRUE(platform::writeFileAtomically(bundle_ / name, std::span<const uint8_t>(bytes)));
    }
    platform::Bundle::setMainPath(bundle_.path());
    SoundSink::shared().reset();
  }
  void TearDown() override {
    SoundSink::shared().reset();
    // Drops the path of the temporary directory, which goes away with the fixture.
    platform::Bundle::setMainPath({});
  }

  // Returns copies, so the result stays valid after a later reset of the sink; events of other
  // kinds are left out.
  static std::vector<SoundEvent> played() {
    std::vector<SoundEvent> sounds;
    for (const SoundEvent& event : SoundSink::shared().log()) {
      if (event.kind == SoundEvent::Kind::SystemSound) sounds.push_back(event);
    }
    return sounds;
  }

  const platform::testing::ScopedTempDir bundle_;
};

TEST_F(SoundPlayHelperTest, EachHelperPlaysItsFile) {
  const struct {
    void (*play)();
    const char* file;
  } cases[] = {{&SoundPlayHelper::playClickSound, "buttonClick.wav"},
               {&SoundPlayHelper::playWillBeEndSound, "willbeend.wav"},
               {&SoundPlayHelper::playStorageWillBeEndSound, "storageFinished.wav"},
               {&SoundPlayHelper::playMemoryWillBeEndSound, "memoryFinished.wav"}};
  for (const auto& c : cases) {
    // Empties the log, so that it holds the sound of this one case.
    SoundSink::shared().reset();
    c.play();
    const auto sounds = played();
    ASSERT_EQ(sounds.size(), 1u) << c.file;
    // The log holds the full path inside the temporary bundle, so just the last part is compared.
    EXPECT_EQ(std::filesystem::path(sounds[0].file).filename(), c.file);
  }
}

TEST_F(SoundPlayHelperTest, RepeatedPlaysReuseOneSystemSoundPerFile) {
  for (int i = 0; i < 5; ++i) SoundPlayHelper::playClickSound();
  SoundPlayHelper::playMemoryWillBeEndSound();
  SoundPlayHelper::playClickSound();

  const auto sounds = played();
  // Five clicks, one memory sound and one more click make seven, which puts the memory sound at
  // index 5.
  ASSERT_EQ(sounds.size(), 7u);
  std::set<platform::ui::SystemSoundID> clickIds;
  for (const SoundEvent& event : sounds) {
    if (std::filesystem::path(event.file).filename() == "buttonClick.wav") {
      clickIds.insert(event.soundId);
    }
  }
  EXPECT_EQ(clickIds.size(), 1u);
  EXPECT_NE(sounds[5].soundId, sounds[0].soundId);
}

TEST_F(SoundPlayHelperTest, PlaysAgainAfterTheSinkForgotItsSounds) {
  SoundPlayHelper::playClickSound();
  SoundSink::shared().reset();
  SoundPlayHelper::playClickSound();
  // The reset also emptied the log, so the one entry is the second click. It played although the
  // cached id was out of date: the cache dropped that id and made a new sound.
  EXPECT_EQ(played().size(), 1u);
}

TEST_F(SoundPlayHelperTest, MissingOrBrokenFilesPlayNothing) {
  ASSERT_TRUE(platform::removeItem(bundle_ / "willbeend.wav"));
  // This file is present but holds no audio, so the bundle lookup finds it and the failure comes
  // later, when the sound is made.
  ASSERT_TRUE(platform::writeFileAtomically(bundle_ / "storageFinished.wav", "not a sound"));
  SoundPlayHelper::playWillBeEndSound();
  SoundPlayHelper::playStorageWillBeEndSound();
  EXPECT_FALSE(SoundPlayHelper::playBundleSound("nothing.wav"));
  EXPECT_TRUE(played().empty());
}

// Uses no fixture, as SoundPlayHelperTest would swap the real bundle for its temporary one.
TEST(SoundPlayHelperBundleTest, TheAppBundleShipsEverySound) {
  // Run with the real bundle (TIDORA_BUNDLE points at resources/).
  SoundSink::shared().reset();
  for (const char* name :
       {"buttonClick.wav", "willbeend.wav", "storageFinished.wav", "memoryFinished.wav"}) {
    EXPECT_TRUE(SoundPlayHelper::playBundleSound(name)) << name;
  }
  SoundSink::shared().reset();
}

}  // namespace
}  // namespace tidora
