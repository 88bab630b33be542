/*
 * Exercises a layer's animation store and a few of its look properties through the view that owns
 * the layer. The fixture swaps the process-wide animation hook for one that logs "+key" and
 * "-key", so the store tests can check both what the layer holds and the order of its reports. The
 * last test needs no hook and runs without the fixture.
 */
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {
namespace {

// The store only keeps and hands back pointers, so stand-ins for animations will do: pointers
// that share ownership of a plain object and are never dereferenced.
std::shared_ptr<LayerAnimation> standIn() {
  auto owner = std::make_shared<int>(0);
  return std::shared_ptr<LayerAnimation>(owner, reinterpret_cast<LayerAnimation*>(owner.get()));
}

// The hook captures nothing, so it reaches the running test's log through this global; it is null
// between tests.
std::vector<std::string>* gHookLog = nullptr;

void logHook(Layer&, const std::string& key, const std::shared_ptr<LayerAnimation>&,
             LayerAnimationChange change) {
  gHookLog->push_back((change == LayerAnimationChange::Added ? "+" : "-") + key);
}

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHookLog = &hookLog_;
    // The animation engine may have installed its own hook; it gets it back afterwards.
    previousHook_ = layerAnimationHook();
    setLayerAnimationHook(&logHook);
  }
  void TearDown() override {
    // The hook goes back before the log pointer is cleared, so logHook can't be called with a null
    // log.
    setLayerAnimationHook(previousHook_);
    gHookLog = nullptr;
  }

  std::shared_ptr<View> view_ = std::make_shared<View>(Rect::make(0, 0, 10, 10));
  Layer& layer_ = view_->layer();
  std::vector<std::string> hookLog_;
  LayerAnimationHook previousHook_ = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(LayerTest, ANewAnimationUnderAKeyReplacesTheOld) {
  const auto first = standIn();
  const auto second = standIn();
  const auto spin = standIn();
  EXPECT_EQ(layer_.addAnimation(first, "progress"), "progress");
  layer_.addAnimation(spin, "spin");
  // Reusing "progress" logs the removal before the addition.
  layer_.addAnimation(second, "progress");
  EXPECT_EQ(layer_.animationForKey("progress"), second);
  EXPECT_EQ(layer_.animationForKey("spin"), spin);
  EXPECT_EQ(layer_.animationForKey("missing"), nullptr);
  // The replaced key moves behind the others.
  EXPECT_EQ(layer_.animationKeys(), (Strings{"spin", "progress"}));
  EXPECT_EQ(hookLog_, (Strings{"+progress", "+spin", "-progress", "+progress"}));
}

TEST_F(LayerTest, RemovalByKeyAndAll) {
  layer_.addAnimation(standIn(), "a");
  layer_.addAnimation(standIn(), "b");
  layer_.addAnimation(standIn(), "c");
  // Drops the three additions, leaving the removals to be compared.
  hookLog_.clear();
  EXPECT_TRUE(layer_.removeAnimationForKey("b"));
  // The second removal finds nothing: it answers false and logs nothing, so "-b" appears once
  // below.
  EXPECT_FALSE(layer_.removeAnimationForKey("b"));
  EXPECT_EQ(layer_.animationKeys(), (Strings{"a", "c"}));
  layer_.removeAllAnimations();
  EXPECT_TRUE(layer_.animationKeys().empty());
  EXPECT_EQ(hookLog_, (Strings{"-b", "-a", "-c"}));
}

TEST_F(LayerTest, UnkeyedAnimationsGetTheirOwnKeysAndNullIsRefused) {
  const std::string k1 = layer_.addAnimation(standIn(), "");
  const std::string k2 = layer_.addAnimation(standIn(), "");
  EXPECT_FALSE(k1.empty());
  EXPECT_NE(k1, k2);
  EXPECT_EQ(layer_.animationKeys().size(), 2u);
  // A refused animation is answered with an empty key, even though "x" was asked for.
  EXPECT_EQ(layer_.addAnimation(nullptr, "x"), "");
  EXPECT_EQ(layer_.animationKeys().size(), 2u);
}

TEST_F(LayerTest, AHookMayAddAFollowUpUnderTheRemovedKey) {
  // Static because a lambda passed as the hook can't capture a local.
  static std::shared_ptr<LayerAnimation> followUp;
  followUp = standIn();
  setLayerAnimationHook([](Layer& layer, const std::string& key,
                           const std::shared_ptr<LayerAnimation>& animation,
                           LayerAnimationChange change) {
    // Without the comparison with followUp, removing the follow-up itself would add it again.
    if (change == LayerAnimationChange::Removed && animation != followUp) {
      layer.addAnimation(followUp, key);
    }
  });
  layer_.addAnimation(standIn(), "step");
  layer_.removeAnimationForKey("step");
  EXPECT_EQ(layer_.animationForKey("step"), followUp);
  followUp.reset();
}

TEST(LayerLook, ClampsAndSharesClippingWithTheView) {
  auto view = std::make_shared<View>();
  Layer& layer = view->layer();
  EXPECT_EQ(layer.view(), view.get());
  layer.setCornerRadius(-3);
  layer.setShadowOpacity(1.5);
  EXPECT_EQ(layer.cornerRadius(), 0);
  EXPECT_EQ(layer.shadowOpacity(), 1);
  EXPECT_EQ(layer.borderColor(), Color::black());
  // Set on the view and read from the layer, then the reverse, to show that both use one setting.
  view->setClipsToBounds(true);
  EXPECT_TRUE(layer.masksToBounds());
  layer.setMasksToBounds(false);
  EXPECT_FALSE(view->clipsToBounds());
}

}  // namespace
}  // namespace platform::ui
