#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/ViewTestSupport.h"

namespace platform::ui {
namespace {

using testing::ViewTest;

class ImageViewTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    still_ = Image::missing("still", {10, 10});
    for (const char* name : {"a", "b", "c"}) frames_.push_back(Image::missing(name, {10, 10}));
    view_ = std::make_shared<ImageView>(still_);
  }

  // The frame shown now: "a", "b", "c", or "still".
  std::string showing() const {
    const auto image = view_->currentImage();
    for (size_t i = 0; i < frames_.size(); ++i) {
      if (image == frames_[i]) return std::string(1, static_cast<char>('a' + i));
    }
    return image == still_ ? "still" : "?";
  }

  // What shows at each tick of `tick` seconds, `ticks` times.
  std::vector<std::string> play(double tick, int ticks) {
    std::vector<std::string> shown;
    for (int i = 0; i < ticks; ++i) {
      runFor(tick);
      shown.push_back(showing());
    }
    return shown;
  }

  std::shared_ptr<Image> still_;
  std::vector<std::shared_ptr<Image>> frames_;
  std::shared_ptr<ImageView> view_;
};

using Strings = std::vector<std::string>;

TEST_F(ImageViewTest, FramesAdvanceOnTheRunLoopClockAndStopAfterTheRepeatCount) {
  EXPECT_EQ(view_->frame(), Rect::make(0, 0, 10, 10));
  view_->setAnimationImages(frames_);
  view_->setAnimationDuration(0.3);
  view_->setAnimationRepeatCount(2);
  view_->startAnimating();
  EXPECT_TRUE(view_->isAnimating());
  EXPECT_EQ(showing(), "a");
  // Ticks land halfway between frame changes, so no tick races a timer.
  runFor(0.05);
  EXPECT_EQ(play(0.1, 7), (Strings{"b", "c", "a", "b", "c", "still", "still"}));
  EXPECT_FALSE(view_->isAnimating());
}

TEST_F(ImageViewTest, PlaysUntilStoppedWithoutARepeatCount) {
  view_->setAnimationImages(frames_);  // no duration: 1/30 s a frame
  view_->startAnimating();
  runFor(1.0 / 60);
  EXPECT_EQ(play(1.0 / 30, 4), (Strings{"b", "c", "a", "b"}));
  view_->stopAnimating();
  EXPECT_EQ(showing(), "still");
  runFor(1);
  EXPECT_EQ(showing(), "still");
}

TEST_F(ImageViewTest, StartingWithoutImagesDoesNothingAndHighlightSwapsTheImage) {
  view_->startAnimating();
  EXPECT_FALSE(view_->isAnimating());
  auto lit = Image::missing("lit", {10, 10});
  view_->setHighlighted(true);
  EXPECT_EQ(view_->currentImage(), still_);  // no highlighted image yet
  view_->setHighlightedImage(lit);
  EXPECT_EQ(view_->currentImage(), lit);
  // A running flip-book wins over the highlight.
  view_->setAnimationImages(frames_);
  view_->startAnimating();
  EXPECT_EQ(view_->currentImage(), frames_[0]);
  // Emptying the images while playing stops it.
  view_->setAnimationImages({});
  EXPECT_FALSE(view_->isAnimating());
}

TEST_F(ImageViewTest, AnAnimatingViewCanGoAway) {
  view_->setAnimationImages(frames_);
  view_->startAnimating();
  std::weak_ptr<ImageView> weak = view_;
  view_.reset();
  EXPECT_TRUE(weak.expired());
  runFor(1);  // its timer must not fire into the freed view
}

}  // namespace
}  // namespace platform::ui
